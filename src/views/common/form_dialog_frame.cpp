#include "views/common/form_dialog_frame.h"

#include "platform/dialogs.h"

#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

FormDialogFrame::FormDialogFrame(QDialog* dialog, int form_spacing)
    : m_dialog(dialog), m_layout(new QVBoxLayout(dialog)), m_form(new QFormLayout())
{
    m_layout->setContentsMargins(20, 20, 20, 20);
    m_layout->setSpacing(12);
    m_form->setSpacing(form_spacing);
}

QPushButton* FormDialogFrame::finish(const QString& save_text)
{
    m_layout->addLayout(m_form);
    m_layout->addStretch(1);
    auto* buttons = new QHBoxLayout();
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), m_dialog);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setAutoDefault(false);
    auto* save = new QPushButton(save_text, m_dialog);
    save->setObjectName(QStringLiteral("primaryButton"));
    save->setProperty("role", QStringLiteral("primary"));
    save->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    m_layout->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, m_dialog, &QDialog::reject);
    return save;
}

bool report_save(QDialog* dialog, const OpResult& result, const QString& success_title)
{
    if (!result.ok) {
        dialogs::critical(dialog, QStringLiteral("Error"), result.message);
        return false;
    }
    dialogs::information(dialog, success_title, result.message);
    dialog->accept();
    return true;
}
