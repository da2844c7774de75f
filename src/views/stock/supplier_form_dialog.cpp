/*
 * Adds a supplier, or edits the one passed in. A present record fills the fields and its id goes
 * with the save; an absent one starts from a default record and saves a new supplier. Save trims
 * every field, requires a name and sends the request to StockController::save_supplier through
 * m_single.
 */
#include "views/stock/supplier_form_dialog.h"

#include "controllers/stock_controller.h"
#include "platform/dialogs.h"
#include "views/common/form_dialog_frame.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

SupplierFormDialog::SupplierFormDialog(qint64 operator_id,
                                       const std::optional<SupplierRecord>& supplier,
                                       QWidget* parent)
    : QDialog(parent), m_operator_id(operator_id), m_supplier(supplier)
{
    setObjectName(QStringLiteral("supplierFormDialog"));
    setWindowTitle(supplier ? QStringLiteral("Edit Supplier")
                            : QStringLiteral("Add Supplier Details"));
    setMinimumSize(320, 360);
    resize(460, 380);
    setModal(true);

    FormDialogFrame frame(this, 12);
    QFormLayout* form = frame.form();
    // Each field starts with its stored value and the cursor at the start, so a long value shows
    // its beginning rather than its end.
    auto field = [&](const char* name, const char* label, const QString& value) {
        auto* edit = new QLineEdit(value, this);
        edit->setObjectName(QLatin1String(name));
        edit->setCursorPosition(0);
        form->addRow(QLatin1String(label), edit);
        return edit;
    };
    // For a new supplier, a default record supplies the starting values.
    const SupplierRecord shown = supplier.value_or(SupplierRecord{});
    m_name = field("supplierName", "Supplier Name *:", shown.name);
    m_contact = field("supplierContact", "Contact Person:", shown.contact_person);
    m_phone = field("supplierPhone", "Phone Number:", shown.phone);
    m_email = field("supplierEmail", "Email Address:", shown.email);
    m_address = field("supplierAddress", "Postal Address:", shown.address);
    QPushButton* save = frame.finish(QStringLiteral("Save Supplier"));
    m_single = SingleSave(save);
    connect(save, &QPushButton::clicked, this, &SupplierFormDialog::handle_save);
}

void SupplierFormDialog::handle_save()
{
    m_single.run([this] { return save(); });
}

bool SupplierFormDialog::save()
{
    const QString name = m_name->text().trimmed();
    // A name made only of spaces is refused.
    if (name.isEmpty()) {
        dialogs::warning(this, QStringLiteral("Validation Error"),
                         QStringLiteral("Supplier Name is required."));
        return false;
    }
    SupplierSaveRequest request;
    // The id is set only when editing; a new supplier keeps the request's default id.
    if (m_supplier)
        request.id = m_supplier->id;
    request.name = name;
    request.contact_person = m_contact->text().trimmed();
    request.phone = m_phone->text().trimmed();
    request.email = m_email->text().trimmed();
    request.address = m_address->text().trimmed();
    const OpResult result = StockController::save_supplier(m_operator_id, request);
    return report_save(this, result, QStringLiteral("Success"));
}
