#include "views/settings/scale_rules_card.h"

#include "config.h"
#include "controllers/settings_changes.h"
#include "database/connection.h"
#include "platform/dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The rule's fields and their headings share these widths, so the columns
// line up and the card fits the settings column at 1280 x 800.
constexpr int kWidths[] = {60, 80, 120, 60, 92};

template <typename Widget> Widget* field_of(QWidget* row, const char* name)
{
    return row->findChild<Widget*>(QLatin1String(name));
}

} // namespace

ScaleRulesCard::ScaleRulesCard(qint64 operator_id, QWidget* parent)
    : QFrame(parent), m_operator_id(operator_id)
{
    setObjectName(QStringLiteral("card"));
    setProperty("role", QStringLiteral("card"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    auto* title = new QLabel(QStringLiteral("<h3>Scale Barcodes</h3>"), this);
    title->setTextFormat(Qt::RichText);
    layout->addWidget(title);
    auto* help = new QLabel(
        QStringLiteral("Labels printed by the shop's scales: 13 digits starting with a prefix "
                       "from 20 to 29, then the product's PLU, then its weight in grams or its "
                       "price in paise. One rule for each scale."),
        this);
    help->setWordWrap(true);
    layout->addWidget(help);

    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    const char* const captions[] = {"Prefix", "PLU digits", "Carries", "Verifier", ""};
    for (int i = 0; i < 5; ++i) {
        auto* caption = new QLabel(QLatin1String(captions[i]), this);
        caption->setProperty("role", QStringLiteral("section-title"));
        caption->setFixedWidth(kWidths[i]);
        header->addWidget(caption);
    }
    header->addStretch(1);
    layout->addLayout(header);

    m_rows = new QVBoxLayout();
    m_rows->setSpacing(6);
    layout->addLayout(m_rows);
    m_none = new QLabel(QStringLiteral("No rules: scale labels are not read."), this);
    m_none->setObjectName(QStringLiteral("noScaleRulesLabel"));
    layout->addWidget(m_none);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    auto* add = new QPushButton(QStringLiteral("Add Rule"), this);
    add->setObjectName(QStringLiteral("addScaleRuleButton"));
    connect(add, &QPushButton::clicked, this, &ScaleRulesCard::add_rule);
    auto* save = new QPushButton(QStringLiteral("Save Scale Rules"), this);
    save->setObjectName(QStringLiteral("saveScaleRulesButton"));
    save->setProperty("role", QStringLiteral("primary"));
    connect(save, &QPushButton::clicked, this, &ScaleRulesCard::save_rules);
    buttons->addWidget(add);
    buttons->addStretch(1);
    buttons->addWidget(save);
    layout->addLayout(buttons);
    show_empty_state();
}

void ScaleRulesCard::load(const SettingsMap& settings)
{
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const scale_barcode::Rule& rule : scale_barcode::rules_of(settings))
        add_row(rule);
    show_empty_state();
}

std::vector<scale_barcode::Rule> ScaleRulesCard::rules() const
{
    std::vector<scale_barcode::Rule> list;
    for (int i = 0; i < m_rows->count(); ++i) {
        QWidget* row = m_rows->itemAt(i)->widget();
        scale_barcode::Rule rule;
        rule.prefix = field_of<QSpinBox>(row, "scalePrefixInput")->value();
        rule.item_digits = field_of<QSpinBox>(row, "scaleItemDigitsInput")->value();
        rule.carries = field_of<QComboBox>(row, "scaleCarriesSelect")->currentIndex() == 0
                           ? scale_barcode::Carries::Weight
                           : scale_barcode::Carries::Price;
        rule.verifier = field_of<QCheckBox>(row, "scaleVerifierInput")->isChecked();
        list.push_back(rule);
    }
    return list;
}

void ScaleRulesCard::add_rule()
{
    // A new row starts as the usual scale at its place (weight on 21, price
    // on 22), on a prefix no other row has.
    const auto present = rules();
    const auto defaults = scale_barcode::rules_from_text(scale_barcode::default_rules_text());
    scale_barcode::Rule rule =
        present.size() < defaults.size() ? defaults[present.size()] : scale_barcode::Rule{};
    auto taken = [&](int prefix) {
        return std::any_of(present.begin(), present.end(),
                           [&](const scale_barcode::Rule& r) { return r.prefix == prefix; });
    };
    if (taken(rule.prefix)) {
        rule.prefix = 20;
        while (rule.prefix <= 29 && taken(rule.prefix))
            ++rule.prefix;
        if (rule.prefix > 29) {
            dialogs::warning(this, QStringLiteral("No Prefix Left"),
                             QStringLiteral("Every prefix from 20 to 29 has a rule already."));
            return;
        }
    }
    add_row(rule);
    show_empty_state();
    field_of<QSpinBox>(m_rows->itemAt(m_rows->count() - 1)->widget(), "scalePrefixInput")
        ->setFocus();
}

void ScaleRulesCard::add_row(const scale_barcode::Rule& rule)
{
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("scaleRuleRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // The ranges a label can have; the combinations are checked on saving.
    auto* prefix = new QSpinBox(row);
    prefix->setObjectName(QStringLiteral("scalePrefixInput"));
    prefix->setRange(20, 29);
    prefix->setValue(rule.prefix);
    auto* digits = new QSpinBox(row);
    digits->setObjectName(QStringLiteral("scaleItemDigitsInput"));
    digits->setRange(4, 6);
    digits->setValue(rule.item_digits);
    auto* carries = new QComboBox(row);
    carries->setObjectName(QStringLiteral("scaleCarriesSelect"));
    carries->addItem(QStringLiteral("Weight"));
    carries->addItem(QStringLiteral("Price"));
    carries->setCurrentIndex(rule.carries == scale_barcode::Carries::Weight ? 0 : 1);
    carries->setToolTip(QStringLiteral("What the digits after the PLU hold: the weight in grams, "
                                       "or the price in paise"));
    auto* verifier = new QCheckBox(row);
    verifier->setObjectName(QStringLiteral("scaleVerifierInput"));
    verifier->setChecked(rule.verifier);
    verifier->setToolTip(QStringLiteral("A price/weight verifier digit before the value"));
    auto* remove = new QPushButton(QStringLiteral("Remove"), row);
    remove->setObjectName(QStringLiteral("removeScaleRuleButton"));
    connect(remove, &QPushButton::clicked, this, [this, row] { remove_row(row); });
    QWidget* const fields[] = {prefix, digits, carries, verifier, remove};
    for (int i = 0; i < 5; ++i) {
        fields[i]->setFixedWidth(kWidths[i]);
        layout->addWidget(fields[i]);
    }
    layout->addStretch(1);
    m_rows->addWidget(row);
}

void ScaleRulesCard::remove_row(QWidget* row)
{
    m_rows->removeWidget(row);
    row->deleteLater();
    show_empty_state();
}

void ScaleRulesCard::show_empty_state()
{
    m_none->setVisible(m_rows->count() == 0);
}

void ScaleRulesCard::save_rules()
{
    const auto list = rules();
    const QString problem = scale_barcode::rules_problem(list);
    if (!problem.isEmpty()) {
        dialogs::warning(this, QStringLiteral("Validation Error"), problem);
        return;
    }
    const QString text = scale_barcode::rules_text(list);
    const OpResult saved = settings_changes::save(
        m_operator_id, {{QString::fromLatin1(scale_barcode::kRulesKey), text, std::nullopt}});
    if (!saved.ok) {
        dialogs::critical(this, QStringLiteral("Error"),
                          QStringLiteral("The scale rules were not saved: %1").arg(saved.message));
        return;
    }
    dialogs::information(this, QStringLiteral("Success"),
                         list.empty() ? QStringLiteral("Scale rules removed: labels are not read.")
                                      : QStringLiteral("Scale rules saved."));
}
