#pragma once

#include "controllers/stock_records.h"
#include "views/common/single_save.h"

#include <QDialog>

#include <optional>

class QLineEdit;

// Adds a supplier, or edits the one given.
class SupplierFormDialog final : public QDialog
{
    Q_OBJECT

public:
    explicit SupplierFormDialog(qint64 operator_id,
                                const std::optional<SupplierRecord>& supplier = std::nullopt,
                                QWidget* parent = nullptr);

public slots:
    void handle_save();

private:
    bool save();

    qint64 m_operator_id = 0;
    std::optional<SupplierRecord> m_supplier;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_contact = nullptr;
    QLineEdit* m_phone = nullptr;
    QLineEdit* m_email = nullptr;
    QLineEdit* m_address = nullptr;
    SingleSave m_single{nullptr};
};
