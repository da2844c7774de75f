/*
 * Collects one signed stock change for one product, a reason from the controller's list and a
 * required note, then sends them to StockController::adjust_stock. The picker labels products with
 * their stock, and save runs through m_single, which is built around the apply button that
 * FormDialogFrame adds.
 */
#include "views/stock/stock_adjustment_dialog.h"

#include "controllers/stock_controller.h"
#include "platform/dialogs.h"
#include "views/common/form_dialog_frame.h"
#include "views/stock/product_picker.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

StockAdjustmentDialog::StockAdjustmentDialog(qint64 operator_id, QWidget* parent)
    : QDialog(parent), m_operator_id(operator_id)
{
    setObjectName(QStringLiteral("stockAdjustmentDialog"));
    setWindowTitle(QStringLiteral("Manual Stock Adjustment"));
    // A row taller than before: the reason has a drop-down of its own.
    setFixedSize(360, 320);
    setModal(true);

    FormDialogFrame frame(this, 12);
    QFormLayout* form = frame.form();
    m_picker = new ProductPicker(ProductLabel::NameAndStock, this);
    m_picker->setObjectName(QStringLiteral("productPicker"));
    // The picker starts on the catalogue's first product, if there is one.
    m_picker->choose_first();
    form->addRow(QStringLiteral("Select Product:"), m_picker);

    m_quantity = new QDoubleSpinBox(this);
    m_quantity->setObjectName(QStringLiteral("adjustQuantity"));
    m_quantity->setDecimals(2);
    // Negative values take stock away and positive values add it. Zero can be entered here but is
    // refused by save.
    m_quantity->setRange(-99999, 99999);
    m_quantity->setValue(1.0);
    m_quantity->setToolTip(QStringLiteral("Use negative numbers to deplete stock."));
    form->addRow(QStringLiteral("Qty Adjustment:"), m_quantity);

    m_reason = new QComboBox(this);
    m_reason->setObjectName(QStringLiteral("adjustReason"));
    // The reasons come from the controller, and the chosen one is sent as its text.
    m_reason->addItems(StockController::adjustment_reasons());
    form->addRow(QStringLiteral("Reason:"), m_reason);

    m_notes = new QLineEdit(this);
    m_notes->setObjectName(QStringLiteral("adjustNotes"));
    m_notes->setPlaceholderText(QStringLiteral("What happened..."));
    form->addRow(QStringLiteral("Notes:"), m_notes);
    m_apply = frame.finish(QStringLiteral("Apply Adjustment"));
    m_single = SingleSave(m_apply);
    connect(m_apply, &QPushButton::clicked, this, &StockAdjustmentDialog::handle_save);
}

void StockAdjustmentDialog::handle_save()
{
    m_single.run([this] { return save(); });
}

bool StockAdjustmentDialog::save()
{
    const double quantity = m_quantity->value();
    // The box keeps two decimals, so any entry that rounds to 0.00 compares equal to zero here.
    if (quantity == 0.0) {
        dialogs::warning(this, QStringLiteral("Invalid Quantity"),
                         QStringLiteral("Adjustment quantity cannot be zero."));
        return false;
    }
    const QString notes = m_notes->text().trimmed();
    // A note of whitespace alone counts as no note. The checks run in order, and only the first
    // one that fails shows a warning.
    if (notes.isEmpty()) {
        dialogs::warning(this, QStringLiteral("Validation Error"),
                         QStringLiteral("Please provide a reason/note for this stock adjustment."));
        return false;
    }
    // The trimmed note is sent, not the raw text.
    const OpResult result = StockController::adjust_stock(m_operator_id, m_picker->product_id(),
                                                          quantity, notes, m_reason->currentText());
    return report_save(this, result, QStringLiteral("Success"));
}
