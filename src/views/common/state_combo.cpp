#include "views/common/state_combo.h"

#include "gstin.h"
#include "views/shell/theme.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>

QComboBox* make_state_combo(QWidget* parent, const QString& code)
{
    auto* combo = new QComboBox(parent);
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    for (const gst::State& state : gst::states())
        combo->addItem(QStringLiteral("%1 - %2").arg(state.code, state.name), state.code);
    combo->completer()->setFilterMode(Qt::MatchContains);
    combo->completer()->setCaseSensitivity(Qt::CaseInsensitive);
    combo->completer()->setCompletionMode(QCompleter::PopupCompletion);
    // The suggestions are a window of their own: styled as the pickers' are.
    combo->completer()->popup()->setProperty("role", QStringLiteral("picker-suggestions"));
    theme::apply_stylesheet(combo->completer()->popup());
    combo->setCurrentIndex(code.isEmpty() ? -1 : combo->findData(code));
    combo->lineEdit()->setPlaceholderText(QStringLiteral("Type a state's name or code"));
    return combo;
}

QString chosen_state_code(const QComboBox* combo)
{
    const QString typed = combo->currentText().trimmed();
    if (typed.isEmpty())
        return {};
    int index = combo->findText(typed, Qt::MatchFixedString);
    if (index < 0) {
        for (const gst::State& state : gst::states()) {
            if (typed == state.code || typed.compare(state.name, Qt::CaseInsensitive) == 0) {
                index = combo->findData(state.code);
                break;
            }
        }
    }
    return index >= 0 ? combo->itemData(index).toString() : QString();
}
