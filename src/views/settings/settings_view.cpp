#include "views/settings/settings_view.h"

#include "config.h"
#include "controllers/gst.h"
#include "controllers/loyalty.h"
#include "controllers/rights.h"
#include "controllers/settings_changes.h"
#include "database/connection.h"
#include "number_format.h"
#include "platform/dialogs.h"
#include "services/backup_service.h"
#include "views/common/rights_key.h"
#include "views/settings/backup_progress.h"
#include "views/settings/receipt_printer_card.h"
#include "views/settings/scale_rules_card.h"

#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QVBoxLayout>

#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace {

QString default_setting(const char* key)
{
    for (const auto& [name, value] : config::DEFAULT_SETTINGS()) {
        if (name == QLatin1String(key))
            return value;
    }
    return QString();
}

QLabel* heading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(QStringLiteral("<h3>%1</h3>").arg(text), parent);
    label->setTextFormat(Qt::RichText);
    return label;
}

QFrame* card(QWidget* parent)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("card"));
    frame->setProperty("role", QStringLiteral("card"));
    return frame;
}

QLineEdit* text_field(const char* object_name, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(QLatin1String(object_name));
    return field;
}

} // namespace

SettingsView::SettingsView(QWidget* parent, qint64 operator_id)
    : ScreenView(parent), m_operator_id(operator_id)
{
    setObjectName(QStringLiteral("settingsView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(20);
    m_rights_key = make_rights_key(QString(), this);
    layout->addWidget(m_rights_key);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    m_store_card = build_store_card();
    splitter->addWidget(m_store_card);
    // The options and the printer share a column that scrolls on a short
    // screen rather than squeezing its fields.
    auto* scroller = new QScrollArea(splitter);
    scroller->setObjectName(QStringLiteral("settingsColumn"));
    scroller->setWidgetResizable(true);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* right = new QWidget(scroller);
    auto* column = new QVBoxLayout(right);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    column->addWidget(build_application_card());
    m_printer = new ReceiptPrinterCard(right);
    column->addWidget(m_printer);
    m_scale_rules = new ScaleRulesCard(m_operator_id, right);
    column->addWidget(m_scale_rules);
    scroller->setWidget(right);
    splitter->addWidget(scroller);
    layout->addWidget(splitter, 1);
    apply_rights();
    load_settings();
}

void SettingsView::apply_rights()
{
    const bool settings = rights::allowed(m_operator_id, Right::Settings);
    const bool backup = rights::allowed(m_operator_id, Right::Backup);
    const bool restore = rights::allowed(m_operator_id, Right::Restore);
    // The settings stay readable; what would change them is off.
    for (QWidget* part : {m_store_card, m_options, static_cast<QWidget*>(m_printer),
                          static_cast<QWidget*>(m_scale_rules)})
        part->setEnabled(settings);
    m_save->setVisible(settings);
    m_backup->setEnabled(backup);
    m_choose_folder->setEnabled(backup);
    m_restore->setEnabled(restore);
    m_backup->setToolTip(backup ? QString() : rights::refusal(Right::Backup));
    m_restore->setToolTip(restore ? QString() : rights::refusal(Right::Restore));
    QStringList key;
    if (!settings)
        key << rights::refusal(Right::Settings) +
                   QStringLiteral(" The settings are shown as they are and cannot be saved.");
    if (!backup)
        key << rights::refusal(Right::Backup);
    if (!restore)
        key << rights::refusal(Right::Restore) +
                   QStringLiteral(" Restore Database is not available.");
    m_rights_key->setText(key.join(QLatin1Char('\n')));
    m_rights_key->setVisible(!key.isEmpty());
}

QWidget* SettingsView::build_store_card()
{
    QFrame* frame = card(this);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    layout->addWidget(heading(QStringLiteral("Store Settings"), frame));

    auto* form = new QFormLayout();
    form->setSpacing(10);
    m_store_name = text_field("storeNameInput", frame);
    m_store_address = text_field("storeAddressInput", frame);
    m_store_phone = text_field("storePhoneInput", frame);
    m_store_email = text_field("storeEmailInput", frame);
    m_store_gstin = text_field("storeGstinInput", frame);
    m_currency = text_field("currencyInput", frame);
    m_instagram = text_field("instagramInput", frame);
    form->addRow(QStringLiteral("Store Name:"), m_store_name);
    form->addRow(QStringLiteral("Store Address:"), m_store_address);
    form->addRow(QStringLiteral("Store Telephone:"), m_store_phone);
    form->addRow(QStringLiteral("Store Email:"), m_store_email);
    form->addRow(QStringLiteral("TAX / GSTIN Number:"), m_store_gstin);
    m_gst_state = new QLabel(frame);
    m_gst_state->setObjectName(QStringLiteral("gstStateValue"));
    m_gst_state->setTextFormat(Qt::PlainText);
    form->addRow(QStringLiteral("GST State:"), m_gst_state);
    connect(m_store_gstin, &QLineEdit::textChanged, this, &SettingsView::show_gst_state);
    m_registration = new QComboBox(frame);
    m_registration->setObjectName(QStringLiteral("gstRegistrationSelect"));
    for (const gst::Registration r : {gst::Registration::Unregistered, gst::Registration::Regular,
                                      gst::Registration::Composition})
        m_registration->addItem(gst::registration_name(r), static_cast<int>(r));
    m_registration->setToolTip(
        QStringLiteral("Regular: tax invoices with GST. Composition: bills of supply, no tax "
                       "collected. Unregistered: no GST at all."));
    form->addRow(QStringLiteral("GST Registration:"), m_registration);
    m_legal_name = text_field("gstLegalNameInput", frame);
    m_legal_name->setPlaceholderText(QStringLiteral("As on the GST registration certificate"));
    form->addRow(QStringLiteral("Legal Name:"), m_legal_name);
    m_hsn_digits = new QComboBox(frame);
    m_hsn_digits->setObjectName(QStringLiteral("hsnDigitsSelect"));
    m_hsn_digits->addItem(QStringLiteral("4 digits (turnover up to Rs 5 crore)"), 4);
    m_hsn_digits->addItem(QStringLiteral("6 digits (turnover over Rs 5 crore)"), 6);
    form->addRow(QStringLiteral("HSN Code Digits:"), m_hsn_digits);
    form->addRow(QStringLiteral("Currency Code / Sign:"), m_currency);
    form->addRow(QStringLiteral("Instagram ID / Username:"), m_instagram);
    layout->addLayout(form);

    m_save = new QPushButton(QStringLiteral("Save Store Configuration"), frame);
    m_save->setObjectName(QStringLiteral("primaryButton"));
    m_save->setProperty("role", QStringLiteral("primary"));
    connect(m_save, &QPushButton::clicked, this, &SettingsView::save_store_profile);
    layout->addWidget(m_save);
    layout->addStretch(1);
    return frame;
}

QWidget* SettingsView::build_application_card()
{
    QFrame* frame = card(this);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(15);
    layout->addWidget(heading(QStringLiteral("Application Configuration"), frame));

    // The options, apart from backup and restore below them.
    m_options = new QWidget(frame);
    auto* form = new QFormLayout(m_options);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(10);
    // One receipt line per line of the field.
    m_footer = new QPlainTextEdit(frame);
    m_footer->setObjectName(QStringLiteral("footerInput"));
    m_footer->setTabChangesFocus(true);
    m_footer->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_footer->setFixedHeight(m_footer->fontMetrics().lineSpacing() * 5 + 16);
    form->addRow(QStringLiteral("Receipt Footer Msg:"), m_footer);
    m_point_value = new QDoubleSpinBox(frame);
    m_point_value->setObjectName(QStringLiteral("pointValueInput"));
    m_point_value->setRange(0.01, 100000.0);
    m_point_value->setDecimals(2);
    m_point_value->setToolTip(QStringLiteral("What one loyalty point pays at the till"));
    m_largest_note = new QDoubleSpinBox(frame);
    m_largest_note->setObjectName(QStringLiteral("largestNoteInput"));
    m_largest_note->setRange(1.0, 1000000.0);
    m_largest_note->setDecimals(0);
    m_largest_note->setToolTip(
        QStringLiteral("Cash received above the payable plus this is confirmed first"));
    form->addRow(QStringLiteral("Loyalty Point Value:"), m_point_value);
    form->addRow(QStringLiteral("Largest Note:"), m_largest_note);
    // The till locks itself after this many minutes without a key or a
    // click; 0 leaves it open until somebody locks it.
    m_idle_lock = new QSpinBox(frame);
    m_idle_lock->setObjectName(QStringLiteral("idleLockInput"));
    m_idle_lock->setRange(0, 24 * 60);
    m_idle_lock->setSuffix(QStringLiteral(" min"));
    m_idle_lock->setSpecialValueText(QStringLiteral("Off"));
    m_idle_lock->setToolTip(QStringLiteral(
        "Minutes without a key or a click before the till locks to the PIN pad; Off: never"));
    form->addRow(QStringLiteral("Lock When Idle:"), m_idle_lock);
    layout->addWidget(m_options);

    auto* line = new QFrame(frame);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);

    layout->addWidget(heading(QStringLiteral("Database Backup & Restore"), frame));
    auto* row = new QHBoxLayout();
    row->setSpacing(10);
    m_backup = new QPushButton(QStringLiteral("Create Database Backup"), frame);
    m_backup->setObjectName(QStringLiteral("createBackupButton"));
    connect(m_backup, &QPushButton::clicked, this, &SettingsView::create_db_backup);
    m_restore = new QPushButton(QStringLiteral("Restore Database"), frame);
    m_restore->setObjectName(QStringLiteral("restoreBackupButton"));
    connect(m_restore, &QPushButton::clicked, this, &SettingsView::restore_db_backup);
    row->addWidget(m_backup);
    row->addWidget(m_restore);
    layout->addLayout(row);

    // Where backups go, kept between visits: a USB stick keeps a copy away
    // from the machine.
    auto* folder_row = new QHBoxLayout();
    folder_row->setSpacing(10);
    m_backup_folder = new QLineEdit(frame);
    m_backup_folder->setObjectName(QStringLiteral("backupFolderInput"));
    m_backup_folder->setReadOnly(true);
    m_choose_folder = new QPushButton(QStringLiteral("Choose Folder..."), frame);
    m_choose_folder->setObjectName(QStringLiteral("chooseBackupFolderButton"));
    connect(m_choose_folder, &QPushButton::clicked, this, &SettingsView::choose_backup_folder);
    folder_row->addWidget(new QLabel(QStringLiteral("Backup Folder:"), frame));
    folder_row->addWidget(m_backup_folder, 1);
    folder_row->addWidget(m_choose_folder);
    layout->addLayout(folder_row);
    layout->addStretch(1);
    return frame;
}

void SettingsView::refresh_view()
{
    load_settings();
}

void SettingsView::load_settings()
{
    try {
        const auto stored = get_db_read_session([](Session& s) {
            std::map<QString, QString> map;
            auto row = s.query("SELECT \"key\", value FROM settings");
            while (row.executeStep())
                map[column::text(row.getColumn(0))] = column::text(row.getColumn(1));
            return map;
        });
        auto value = [&](const char* key, const QString& fallback) {
            const auto found = stored.find(QLatin1String(key));
            return found != stored.end() ? found->second : fallback;
        };
        const std::pair<QLineEdit*, const char*> fields[] = {
            {m_store_name, "store_name"},   {m_store_address, "store_address"},
            {m_store_phone, "store_phone"}, {m_store_email, "store_email"},
            {m_store_gstin, "store_gstin"}, {m_currency, "currency_symbol"},
            {m_instagram, "instagram_id"},
        };
        for (const auto& [field, key] : fields) {
            field->setText(value(key, default_setting(key)));
            field->setCursorPosition(0);
        }
        m_footer->setPlainText(value("receipt_footer_msg", default_setting("receipt_footer_msg")));
        m_registration->setCurrentIndex(
            m_registration->findData(static_cast<int>(gst::registration(stored))));
        m_legal_name->setText(value(gst::kLegalNameKey, QString()));
        m_legal_name->setCursorPosition(0);
        m_hsn_digits->setCurrentIndex(m_hsn_digits->findData(gst::hsn_digits(stored)));
        show_gst_state();
        m_printer->load(stored);
        m_scale_rules->load(stored);
        const auto point_value = stored.find(QStringLiteral("loyalty_point_value"));
        m_point_value->setValue(loyalty::point_value(
            point_value != stored.end() ? std::optional<QString>(point_value->second)
                                        : std::nullopt));
        bool is_number = false;
        const double note =
            value("largest_note", default_setting("largest_note")).toDouble(&is_number);
        m_largest_note->setValue(is_number ? note : default_setting("largest_note").toDouble());
        // What the main window's idle lock reads: anything else is off.
        bool is_minutes = false;
        const int minutes = value("idle_lock_minutes", QString()).trimmed().toInt(&is_minutes);
        m_idle_lock->setValue(
            is_minutes && minutes > 0 && minutes <= m_idle_lock->maximum() ? minutes : 0);
        m_chosen_folder = value("backup_folder", QString()).trimmed();
        m_backup_folder->setText(QDir::toNativeSeparators(
            m_chosen_folder.isEmpty() ? config::paths().BACKUP_DIR : m_chosen_folder));
        m_backup_folder->setCursorPosition(0);
    } catch (const std::exception& e) {
        logger::error(
            QStringLiteral("Error loading settings inputs: %1").arg(QString::fromUtf8(e.what())));
    }
}

void SettingsView::show_gst_state()
{
    const QString gstin = gst::normalized_gstin(m_store_gstin->text());
    const QString state = gst::state_of_gstin(gstin);
    if (!state.isEmpty())
        m_gst_state->setText(QStringLiteral("%1 - %2").arg(state, *gst::state_name(state)));
    else if (gstin.isEmpty())
        m_gst_state->setText(QStringLiteral("(from the GSTIN)"));
    else
        m_gst_state->setText(QStringLiteral("(not a valid GSTIN)"));
}

void SettingsView::save_store_profile()
{
    const QString gstin = gst::normalized_gstin(m_store_gstin->text());
    const auto registration = static_cast<gst::Registration>(m_registration->currentData().toInt());
    const gst::GstinFault fault = gst::check_gstin(gstin);
    QString refusal;
    if (!gstin.isEmpty() && fault != gst::GstinFault::None)
        refusal = gst::gstin_fault_text(fault);
    else if (gstin.isEmpty() && registration != gst::Registration::Unregistered)
        refusal = QStringLiteral("A %1 GST registration needs the shop's GSTIN.")
                      .arg(gst::registration_name(registration).toLower());
    if (!refusal.isEmpty()) {
        dialogs::warning(this, QStringLiteral("Validation Error"), refusal);
        m_store_gstin->setFocus();
        return;
    }

    // Trimmed at both ends only: what the owner typed inside, line breaks of
    // the footer included, is kept as it is.
    const std::vector<std::pair<const char*, QString>> values = {
        {"store_name", m_store_name->text().trimmed()},
        {"store_address", m_store_address->text().trimmed()},
        {"store_phone", m_store_phone->text().trimmed()},
        {"store_email", m_store_email->text().trimmed()},
        {"store_gstin", gstin},
        {"currency_symbol", m_currency->text().trimmed()},
        {"instagram_id", m_instagram->text().trimmed()},
        {"receipt_footer_msg", m_footer->toPlainText().trimmed()},
        {"theme", QStringLiteral("dark")},
        {"loyalty_point_value", number_format::fixed(m_point_value->value(), 2)},
        {"largest_note", number_format::fixed(m_largest_note->value(), 0)},
    };
    // The printer, and the paper width: only the two widths a receipt is laid
    // out for are ever stored. Like the GST profile, a printer key the store
    // does not hold yet is written only when it differs from its absence.
    const auto printer_values = m_printer->values();
    SettingsMap printer_absent;
    for (const auto& [key, value] : printer_values) {
        if (key == QLatin1String("receipt_printer_width"))
            printer_absent[key] = value;
    }
    std::map<QString, QString> printer_meant_by_absence;
    for (const auto& [key, value] :
         ReceiptPrinterSetup::from_settings(printer_absent).to_settings())
        printer_meant_by_absence[key] = value;
    // The GST profile. A key the store does not hold yet is written only when
    // the value differs from what its absence means (Unregistered without a
    // GSTIN, Regular with one; no legal name; 4 HSN digits).
    const SettingsMap without_profile = {{QStringLiteral("store_gstin"), gstin}};
    const std::vector<std::pair<const char*, QString>> gst_values = {
        {gst::kRegistrationKey, gst::registration_name(registration)},
        {gst::kLegalNameKey, m_legal_name->text().trimmed()},
        {gst::kHsnDigitsKey, QString::number(m_hsn_digits->currentData().toInt())},
    };
    const std::map<QString, QString> meant_by_absence = {
        {QLatin1String(gst::kRegistrationKey),
         gst::registration_name(gst::registration(without_profile))},
        {QLatin1String(gst::kLegalNameKey), QString()},
        {QLatin1String(gst::kHsnDigitsKey), QStringLiteral("4")},
    };
    std::vector<settings_changes::Change> changes;
    for (const auto& [key, value] : values)
        changes.push_back({QLatin1String(key), value, std::nullopt});
    changes.push_back({QStringLiteral("idle_lock_minutes"), QString::number(m_idle_lock->value()),
                       QStringLiteral("0")});
    for (const auto& [key, value] : printer_values) {
        const auto absent = printer_meant_by_absence.find(key);
        changes.push_back({key, value,
                           absent != printer_meant_by_absence.end()
                               ? std::optional<QString>(absent->second)
                               : std::nullopt});
    }
    for (const auto& [key, value] : gst_values)
        changes.push_back({QLatin1String(key), value, meant_by_absence.at(QLatin1String(key))});
    const OpResult saved = settings_changes::save(m_operator_id, changes);
    if (!saved.ok) {
        dialogs::critical(this, QStringLiteral("Error"),
                          QStringLiteral("Could not update configurations: %1").arg(saved.message));
        return;
    }
    emit settings_saved();
    dialogs::information(this, QStringLiteral("Success"),
                         QStringLiteral("Configuration preferences updated successfully!"));
}

void SettingsView::create_db_backup()
{
    if (!rights::allowed(m_operator_id, Right::Backup)) {
        dialogs::information(this, QStringLiteral("Not Allowed"), rights::refusal(Right::Backup));
        return;
    }
    QString path;
    try {
        const QString folder = m_chosen_folder;
        const qint64 acting = m_operator_id;
        path = backup_progress::run<QString>(
            this, QStringLiteral("Create Database Backup"),
            [folder, acting](const BackupService::Progress& progress) {
                return BackupService::create_operator_backup(acting, progress, folder);
            });
    } catch (const rights::Denied& e) {
        dialogs::information(this, QStringLiteral("Not Allowed"), e.message());
        return;
    } catch (const std::exception& e) {
        dialogs::critical(
            this, QStringLiteral("Backup Failed"),
            QStringLiteral("Error backing up SQLite: %1").arg(QString::fromUtf8(e.what())));
        return;
    }
    if (!path.isEmpty()) {
        dialogs::information(
            this, QStringLiteral("Backup Created"),
            QStringLiteral("Database copy saved successfully!\nPath:\n%1").arg(path));
    }
}

void SettingsView::choose_backup_folder()
{
    const auto chosen = dialogs::get_existing_directory(
        this, QStringLiteral("Choose Backup Folder"),
        m_chosen_folder.isEmpty() ? config::paths().BACKUP_DIR : m_chosen_folder);
    if (!chosen || chosen->isEmpty())
        return;
    const QString folder = QDir::cleanPath(*chosen);
    // Where backups go belongs to making them: the backup right, not the settings'.
    const OpResult saved = settings_changes::save(
        m_operator_id, {{QStringLiteral("backup_folder"), folder, std::nullopt}}, Right::Backup);
    if (!saved.ok) {
        dialogs::critical(this, QStringLiteral("Error"),
                          QStringLiteral("The backup folder was not saved: %1").arg(saved.message));
        return;
    }
    m_chosen_folder = folder;
    m_backup_folder->setText(QDir::toNativeSeparators(folder));
    m_backup_folder->setCursorPosition(0);
}

void SettingsView::restore_db_backup()
{
    if (!rights::allowed(m_operator_id, Right::Restore)) {
        dialogs::information(this, QStringLiteral("Not Allowed"), rights::refusal(Right::Restore));
        return;
    }
    if (!dialogs::warning_question(
            this, QStringLiteral("Restore Database"),
            QStringLiteral("WARNING: Restoring database will overwrite all current sales, "
                           "stock, and product details.\nAre you sure you want to continue?")))
        return;
    const auto chosen = dialogs::get_open_file_name(
        this, QStringLiteral("Select DB Backup File"),
        m_chosen_folder.isEmpty() ? config::paths().BACKUP_DIR : m_chosen_folder,
        QStringLiteral("SQLite Database (*.db)"));
    if (!chosen || chosen->isEmpty())
        return;
    bool restored = false;
    try {
        const QString& path = *chosen;
        const qint64 acting = m_operator_id;
        restored = backup_progress::run<bool>(
            this, QStringLiteral("Restore Database"),
            [path, acting](const BackupService::Progress& progress) {
                return BackupService::restore_backup(acting, path, progress);
            });
    } catch (const rights::Denied& e) {
        dialogs::information(this, QStringLiteral("Not Allowed"), e.message());
        return;
    } catch (const std::exception& e) {
        dialogs::critical(
            this, QStringLiteral("Restore Error"),
            QStringLiteral("Failed to restore database: %1").arg(QString::fromUtf8(e.what())));
        return;
    }
    if (!restored) {
        dialogs::critical(this, QStringLiteral("Restore Failed"),
                          QStringLiteral("Could not restore the selected database."));
        return;
    }
    dialogs::information(
        this, QStringLiteral("Restored"),
        QStringLiteral(
            "Database successfully restored from backup! Please restart the application."));
    load_settings();
}
