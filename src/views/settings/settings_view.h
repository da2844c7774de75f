#pragma once

#include "views/common/screen_view.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class ReceiptPrinterCard;
class ScaleRulesCard;

// The store profile printed on receipts, the receipt options, the idle lock,
// the receipt printer, and backup and restore of the store file. An operator
// without the settings right sees the settings but cannot change them; backup
// and restore follow their own rights; a key line says what is withheld.
class SettingsView final : public ScreenView
{
    Q_OBJECT

public:
    SettingsView(QWidget* parent, qint64 operator_id);

    void refresh_view() override;

    void load_settings();

signals:
    // The settings were saved: whoever reads one of them reads it again.
    void settings_saved();

public slots:
    void save_store_profile();
    void create_db_backup();
    void restore_db_backup();
    void choose_backup_folder();

private:
    QWidget* build_store_card();
    void show_gst_state();
    QWidget* build_application_card();
    // Disables and hides what the operator may not do; fills the key.
    void apply_rights();

    qint64 m_operator_id = 0;
    QLabel* m_rights_key = nullptr;
    QWidget* m_store_card = nullptr;
    QWidget* m_options = nullptr; // the application card's settings above backup
    QPushButton* m_save = nullptr;
    QPushButton* m_backup = nullptr;
    QPushButton* m_restore = nullptr;
    QPushButton* m_choose_folder = nullptr;
    QSpinBox* m_idle_lock = nullptr;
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
