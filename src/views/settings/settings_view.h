#pragma once

#include "views/common/screen_view.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class ReceiptPrinterCard;
class ScaleRulesCard;

// The store profile printed on receipts, the receipt options, the receipt
// printer, and backup and restore of the store file.
class SettingsView final : public ScreenView
{
    Q_OBJECT

public:
    explicit SettingsView(QWidget* parent);

    void refresh_view() override;

    void load_settings();

public slots:
    void save_store_profile();
    void create_db_backup();
    void restore_db_backup();
    void choose_backup_folder();

private:
    QWidget* build_store_card();
    void show_gst_state();
    QWidget* build_application_card();

    QLineEdit* m_store_name = nullptr;
    QLineEdit* m_store_address = nullptr;
    QLineEdit* m_store_phone = nullptr;
    QLineEdit* m_store_email = nullptr;
    QLineEdit* m_store_gstin = nullptr;
    QLabel* m_gst_state = nullptr;
    QComboBox* m_registration = nullptr;
    QLineEdit* m_legal_name = nullptr;
    QComboBox* m_hsn_digits = nullptr;
    QLineEdit* m_currency = nullptr;
    QLineEdit* m_instagram = nullptr;
    ReceiptPrinterCard* m_printer = nullptr;
    ScaleRulesCard* m_scale_rules = nullptr;
    QPlainTextEdit* m_footer = nullptr;
    QDoubleSpinBox* m_point_value = nullptr;
    QDoubleSpinBox* m_largest_note = nullptr;
    QLineEdit* m_backup_folder = nullptr;
    QString m_chosen_folder; // empty: the data folder's backups
};
