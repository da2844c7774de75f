#include "supplier_form_dialog.h"

#include "controllers/stock_controller.h"
#include "platform/dialogs.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

SupplierFormDialog::SupplierFormDialog(const std::optional<SupplierRecord>& supplier, QWidget* parent)
    : QDialog(parent), m_supplier(supplier)
{
    setObjectName(QStringLiteral("supplierFormDialog"));
    setWindowTitle(supplier ? QStringLiteral("Edit Supplier") : QStringLiteral("Add Supplier Details"));
    setMinimumSize(320, 360);
    resize(460, 380);
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);

    auto* form = new QFormLayout();
    form->setSpacing(12);
    auto field = [&](const char* name, const char* label, const QString& value) {
        auto* edit = new QLineEdit(value, this);
        edit->setObjectName(QLatin1String(name));
        edit->setCursorPosition(0);
        form->addRow(QLatin1String(label), edit);
        return edit;
    };
    const SupplierRecord shown = supplier.value_or(SupplierRecord{});
    m_name = field("supplierName", "Supplier Name *:", shown.name);
    m_contact = field("supplierContact", "Contact Person:", shown.contact_person);
    m_phone = field("supplierPhone", "Phone Number:", shown.phone);
    m_email = field("supplierEmail", "Email Address:", shown.email);
    m_address = field("supplierAddress", "Postal Address:", shown.address);
    layout->addLayout(form);
    layout->addStretch(1);

    auto* buttons = new QHBoxLayout();
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setAutoDefault(false);
    auto* save = new QPushButton(QStringLiteral("Save Supplier"), this);
    save->setObjectName(QStringLiteral("primaryButton"));
    save->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    layout->addLayout(buttons);
    m_single = SingleSave(save);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(save, &QPushButton::clicked, this, &SupplierFormDialog::handle_save);
}

void SupplierFormDialog::handle_save()
{
    m_single.run([this] { return save(); });
}

bool SupplierFormDialog::save()
{
    const QString name = m_name->text().trimmed();
    if (name.isEmpty()) {
        dialogs::warning(this, QStringLiteral("Validation Error"), QStringLiteral("Supplier Name is required."));
        return false;
    }
    SupplierSaveRequest request;
    if (m_supplier)
        request.id = m_supplier->id;
    request.name = name;
    request.contact_person = m_contact->text().trimmed();
    request.phone = m_phone->text().trimmed();
    request.email = m_email->text().trimmed();
    request.address = m_address->text().trimmed();
    const OpResult result = StockController::save_supplier(request);
    if (!result.ok) {
        dialogs::critical(this, QStringLiteral("Error"), result.message);
        return false;
    }
    dialogs::information(this, QStringLiteral("Success"), result.message);
    accept();
    return true;
}
