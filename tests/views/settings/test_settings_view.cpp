/*
 * Drives the settings screen through its own widgets against a freshly seeded test store and
 * checks three things: which settings rows are written, which dialogs are asked for, and what
 * backup and restore leave on disk. `init` builds a new `TestStore` and `DialogRecorder` for every
 * test slot, and `cleanup` tears them down again. The view is created only by `open_view`, so each
 * test writes the store first and opens the view after; `refresh_view` is used to make an open
 * view read the store again. Widgets are found by object name or by exact button text. Each
 * `_data` slot feeds rows to the test slot of the same name through `QFETCH`.
 */
#include "clock.h"
#include "config.h"
#include "controllers/gst.h"
#include "database/connection.h"
#include "dialog_recorder.h"
#include "escpos_reader.h"
#include "fake_printer.h"
#include "operator_bed.h"
#include "services/backup_service.h"
#include "store_probe.h"
#include "test_store.h"
#include "views/common/printer_jobs.h"
#include "views/settings/receipt_printer_card.h"
#include "views/settings/settings_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include <SQLiteCpp/Database.h>

using namespace Qt::StringLiterals;

namespace {

// Deletes the row outright, so the view has to fall back on its default for that key; the key is
// bound as a query parameter.
void remove_setting(const char* key)
{
    get_db_session([&](Session& s) { s.exec("DELETE FROM settings WHERE \"key\" = ?", key); });
}

// Reads the stored text for one key. Tests that must tell a missing row from an empty value count
// the rows separately, as the idle lock, backup folder and scale rule tests do.
QString stored(const char* key)
{
    return probe::text("SELECT value FROM settings WHERE \"key\" = ?", key);
}

// Linear scan of `config::DEFAULT_SETTINGS()`. A key not listed there returns a null `QString`, so
// a comparison against it would expect empty text.
QString default_of(const char* key)
{
    for (const auto& [name, value] : config::DEFAULT_SETTINGS()) {
        if (name == QLatin1String(key))
            return value;
    }
    return QString();
}

} // namespace

// Fixture for the settings view tests: it owns the store, the dialog recorder and the view through
// `unique_ptr`s, and offers small helpers that find widgets and click buttons.
class TestSettingsView : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void fields_show_the_store_or_the_defaults();
    void roll_width_data();
    void roll_width();
    void save_writes_every_key_trimmed_only_at_the_ends();
    void idle_lock_shows_and_saves_its_minutes_data();
    void idle_lock_shows_and_saves_its_minutes();
    void receipt_printer_is_saved_and_test_printed_data();
    void receipt_printer_is_saved_and_test_printed();
    void failed_save_changes_no_key();
    void unsaved_edits_are_dropped_on_the_next_visit();
    void gst_profile_is_checked_before_it_is_saved_data();
    void gst_profile_is_checked_before_it_is_saved();
    void scale_rules_show_the_store_data();
    void scale_rules_show_the_store();
    void scale_rules_are_checked_before_they_are_saved_data();
    void scale_rules_are_checked_before_they_are_saved();
    void backup_reports_its_path();
    void backup_without_a_store_shows_nothing();
    void backup_failure_is_shown();
    void backup_goes_to_the_chosen_folder();
    void restore_answered_no_or_cancelled_changes_nothing_data();
    void restore_answered_no_or_cancelled_changes_nothing();
    void restore_shows_the_older_values_at_once();
    void restore_of_a_file_that_is_no_store_is_refused_data();
    void restore_of_a_file_that_is_no_store_is_refused();
    void restore_of_a_vanished_file_fails();

private:
    // Looks a line edit up by object name. A name no widget carries yields `nullptr`, which the
    // callers dereference straight away.
    QLineEdit* field(const char* name) const
    {
        return m_view->findChild<QLineEdit*>(QLatin1String(name));
    }
    // The receipt footer is a multi-line editor, so each line of the stored message is a block in
    // it.
    QPlainTextEdit* footer() const
    {
        return m_view->findChild<QPlainTextEdit*>(QStringLiteral("footerInput"));
    }
    QComboBox* width() const
    {
        return m_view->findChild<QComboBox*>(QStringLiteral("rollWidthSelect"));
    }
    // Matches the exact visible text, and the first match in `findChildren` order wins; returns
    // `nullptr` when no button has that text.
    QPushButton* button(const QString& text) const
    {
        for (auto* b : m_view->findChildren<QPushButton*>()) {
            if (b->text() == text)
                return b;
        }
        return nullptr;
    }
    // The failure message carries the button text, so a renamed button shows up by name in the
    // test output; on failure `QVERIFY2` returns from this helper only.
    void click(const QString& text)
    {
        QPushButton* b = button(text);
        QVERIFY2(b, qPrintable(text));
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // The view has no parent and is shown, so visibility checks such as the no-rules label and
    // real mouse clicks work on it. It reads the store when built, which is why every test changes
    // settings before calling this.
    void open_view()
    {
        m_view = std::make_unique<SettingsView>(nullptr, operator_bed::kAdministrator);
        m_view->show();
    }

    // Rebuilt by `init` for each test and seeded there, so no test sees another's settings rows or
    // files.
    std::unique_ptr<TestStore> m_store;
    // Records every dialog the view asks for as a request with kind, title, text and suggestion;
    // answers queued with `answer_yes`, `answer_no` or `answer_text` are handed to the next
    // dialogs in order.
    std::unique_ptr<DialogRecorder> m_dialogs;
    // Reset and rebuilt within a test where a fresh visit is needed, as in the backup folder test.
    std::unique_ptr<SettingsView> m_view;
};

// Runs before every test slot and every data row, so each row starts from the seeded store with an
// empty dialog record.
void TestSettingsView::init()
{
    m_store = std::make_unique<TestStore>();
    m_store->seed();
    m_dialogs = std::make_unique<DialogRecorder>();
}

// Tears down in reverse order of creation, view first, so the view never outlives the recorder or
// the store it was built against.
void TestSettingsView::cleanup()
{
    m_view.reset();
    m_dialogs.reset();
    m_store.reset();
}

// Two keys are set and two removed: the set ones must show their stored text unchanged (the
// trailing blank in `"EUR "` included), and the removed ones must show `DEFAULT_SETTINGS` values.
// Loading the screen raises no dialog.
void TestSettingsView::fields_show_the_store_or_the_defaults()
{
    TestStore::set_setting("store_name", QStringLiteral("Corner Shop"));
    TestStore::set_setting("currency_symbol", QStringLiteral("EUR "));
    remove_setting("store_phone");
    remove_setting("instagram_id");
    open_view();
    QCOMPARE(field("storeNameInput")->text(), QStringLiteral("Corner Shop"));
    QCOMPARE(field("currencyInput")->text(), QStringLiteral("EUR "));
    QCOMPARE(field("storePhoneInput")->text(), default_of("store_phone"));
    QCOMPARE(field("instagramInput")->text(), default_of("instagram_id"));
    // The three-line default footer shows as its three lines.
    QCOMPARE(footer()->toPlainText(), default_of("receipt_footer_msg"));
    // Three blocks prove that the line breaks in the default footer reached the editor as separate
    // lines, not as one line.
    QCOMPARE(footer()->blockCount(), 3);
    QVERIFY(m_dialogs->requests.empty());
}

// Only exactly `"58"` selects the narrow roll. Anything else, including `"57"`, `"58 "` with a
// trailing blank, an empty value or a missing row, shows 80mm and is written back as `"80"` on the
// first save.
void TestSettingsView::roll_width_data()
{
    QTest::addColumn<QString>("stored_width");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("saved");
    QTest::newRow("58") << "58"
                        << "58mm (Narrow)"
                        << "58";
    QTest::newRow("80") << "80"
                        << "80mm (Standard)"
                        << "80";
    QTest::newRow("57") << "57"
                        << "80mm (Standard)"
                        << "80";
    QTest::newRow("58 with a blank") << "58 "
                                     << "80mm (Standard)"
                                     << "80";
    QTest::newRow("empty") << ""
                           << "80mm (Standard)"
                           << "80";
    QTest::newRow("missing") << "<missing>"
                             << "80mm (Standard)"
                             << "80";
}

void TestSettingsView::roll_width()
{
    QFETCH(QString, stored_width);
    QFETCH(QString, shown);
    QFETCH(QString, saved);
    // `"<missing>"` is a row marker that means delete the key, not a value that gets stored.
    if (stored_width == QLatin1String("<missing>"))
        remove_setting("receipt_printer_width");
    else
        TestStore::set_setting("receipt_printer_width", stored_width);
    open_view();
    QCOMPARE(width()->currentText(), shown);
    // Saving without an edit already writes the shown choice, so an unreadable stored width is
    // replaced by `"80"` here.
    click(QStringLiteral("Save Store Configuration"));
    QCOMPARE(stored("receipt_printer_width"), saved);

    // Choosing the other width is saved as its number.
    width()->setCurrentIndex(saved == QLatin1String("58") ? 0 : 1);
    click(QStringLiteral("Save Store Configuration"));
    QCOMPARE(stored("receipt_printer_width"),
             saved == QLatin1String("58") ? QStringLiteral("80") : QStringLiteral("58"));
}

// Trimming applies only at the ends of each value: `"  Corner   Shop & Co  "` is stored as
// `"Corner   Shop & Co"` with its inner runs of spaces kept. The footer's trailing blanks and its
// final empty line are dropped, and its earlier breaks are kept.
void TestSettingsView::save_writes_every_key_trimmed_only_at_the_ends()
{
    remove_setting("theme");
    TestStore::set_setting("receipt_footer_msg", QStringLiteral("Line one\nLine  two\nThank you"));
    open_view();
    // Cleared and then typed key by key, so the text arrives the way a person enters it rather
    // than through `setText`.
    field("storeNameInput")->clear();
    QTest::keyClicks(field("storeNameInput"), QStringLiteral("  Corner   Shop & Co  "));
    field("storeAddressInput")->setText(QStringLiteral("\t12 High St,  Town \n"));
    field("storeGstinInput")->clear();
    field("currencyInput")->setText(QStringLiteral(" $ "));
    // The footer's stored breaks survive an edit, and Enter starts a new line.
    footer()->moveCursor(QTextCursor::End);
    QTest::keyClicks(footer(), QStringLiteral(" for shopping"));
    QTest::keyClick(footer(), Qt::Key_Return);
    QTest::keyClicks(footer(), QStringLiteral("See you soon   "));
    QTest::keyClick(footer(), Qt::Key_Return);
    click(QStringLiteral("Save Store Configuration"));

    // A successful save raises exactly one dialog, the information box.
    QCOMPARE(m_dialogs->requests.size(), size_t(1));
    QCOMPARE(m_dialogs->requests[0].kind, dialogs::Kind::Information);
    QCOMPARE(m_dialogs->requests[0].title, QStringLiteral("Success"));
    QCOMPARE(m_dialogs->requests[0].text,
             QStringLiteral("Configuration preferences updated successfully!"));
    QCOMPARE(stored("store_name"), QStringLiteral("Corner   Shop & Co"));
    QCOMPARE(stored("store_address"), QStringLiteral("12 High St,  Town"));
    QCOMPARE(stored("store_gstin"), QString());
    QCOMPARE(stored("currency_symbol"), QStringLiteral("$"));
    QCOMPARE(stored("receipt_footer_msg"),
             QStringLiteral("Line one\nLine  two\nThank you for shopping\nSee you soon"));
    // `theme` was deleted before the view opened, yet save writes it back with `"dark"`, so every
    // key is written, not only the keys shown in the form.
    QCOMPARE(stored("theme"), QStringLiteral("dark"));
    QCOMPARE(stored("store_email"), default_of("store_email"));
    // After the save the table holds exactly as many rows as `DEFAULT_SETTINGS` lists: no key is
    // missing and none is added.
    QCOMPARE(probe::rows("settings"), qint64(config::DEFAULT_SETTINGS().size()));
}

// `entry_after` is the text the audit row's `after_value` must contain; an empty value means no
// audit row is expected. A spin value of 0 shows as `"Off"`.
void TestSettingsView::idle_lock_shows_and_saves_its_minutes_data()
{
    QTest::addColumn<QString>("stored_minutes");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("chosen");
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QString>("entry_after");
    // Off by default: nothing stored, and nothing stored by saving it off.
    QTest::newRow("missing, left off") << "<missing>"
                                       << "Off" << 0 << "<missing>"
                                       << "";
    // Choosing 10 while no row exists creates the row and audits it.
    QTest::newRow("missing, set to 10") << "<missing>"
                                        << "Off" << 10 << "10"
                                        << "idle_lock_minutes: \"10\"";
    // Saving an unchanged 15 writes nothing to the audit log.
    QTest::newRow("15, kept") << "15"
                              << "15 min" << 15 << "15"
                              << "";
    QTest::newRow("15, turned off") << "15"
                                    << "15 min" << 0 << "0"
                                    << "idle_lock_minutes: \"0\"";
    // What the window's lock would not take shows as off.
    QTest::newRow("not a number") << "soon"
                                  << "Off" << 0 << "0"
                                  << "idle_lock_minutes: \"0\"";
    // Values the lock cannot use show as Off, and saving then stores and audits `"0"`, because the
    // shown value differs from the stored one.
    QTest::newRow("negative") << "-5"
                              << "Off" << 0 << "0"
                              << "idle_lock_minutes: \"0\"";
    // 1441 is one minute more than a day of 24 × 60 = 1440 minutes.
    QTest::newRow("over a day") << "1441"
                                << "Off" << 0 << "0"
                                << "idle_lock_minutes: \"0\"";
}

// The `settings_saved` signal fires once per save even when nothing changed, as in the `"15,
// kept"` row. Leaving a missing value at Off must not create the row.
void TestSettingsView::idle_lock_shows_and_saves_its_minutes()
{
    QFETCH(QString, stored_minutes);
    QFETCH(QString, shown);
    QFETCH(int, chosen);
    QFETCH(QString, saved);
    QFETCH(QString, entry_after);
    if (stored_minutes != QLatin1String("<missing>"))
        TestStore::set_setting("idle_lock_minutes", stored_minutes);
    open_view();
    auto* minutes = m_view->findChild<QSpinBox*>(QStringLiteral("idleLockInput"));
    QVERIFY(minutes);
    QCOMPARE(minutes->text(), shown);
    minutes->setValue(chosen);
    // `IFNULL` gives 0 on an empty log, so `id > mark` then counts every entry; only entries made
    // by this save are counted.
    const qint64 mark = probe::integer("SELECT IFNULL(MAX(id), 0) FROM audit_log");
    QSignalSpy saved_signal(m_view.get(), &SettingsView::settings_saved);
    click(QStringLiteral("Save Store Configuration"));
    QCOMPARE(saved_signal.count(), 1);
    QCOMPARE(probe::integer("SELECT COUNT(*) FROM settings WHERE \"key\" = 'idle_lock_minutes'"),
             saved != QLatin1String("<missing>") ? 1 : 0);
    if (saved != QLatin1String("<missing>"))
        QCOMPARE(stored("idle_lock_minutes"), saved);
    // The change is audited with its value; an unchanged one is not.
    const char* about_idle = "FROM audit_log WHERE action = 'Settings changed' AND record LIKE "
                             "'%idle_lock_minutes%' AND id > ?";
    // Both queries share one `FROM … WHERE` tail and bind `mark` as the only parameter.
    const qint64 told =
        probe::integer((std::string("SELECT COUNT(*) ") + about_idle).c_str(), mark);
    QCOMPARE(told, qint64(entry_after.isEmpty() ? 0 : 1));
    if (told == 1) {
        const QString after =
            probe::text((std::string("SELECT after_value ") + about_idle).c_str(), mark);
        // For example `idle_lock_minutes: "10"` must appear inside the recorded `after_value`.
        QVERIFY2(after.contains(entry_after), qPrintable(after));
    }
}

// A listening `FakePrinter` should get the test page; a closed port should produce the "Nothing
// was printed" message instead.
void TestSettingsView::receipt_printer_is_saved_and_test_printed_data()
{
    QTest::addColumn<bool>("listening");
    QTest::addColumn<QString>("told");
    QTest::newRow("printer answers") << true << u"The test page was sent to the printer."_s;
    QTest::newRow("nothing on the port") << false << u"Nothing was printed: the printer at"_s;
}

// The port is chosen before the view opens and then typed into the form, so the saved address and
// port decide where Test Print connects.
void TestSettingsView::receipt_printer_is_saved_and_test_printed()
{
    QFETCH(bool, listening);
    QFETCH(QString, told);
    FakePrinter printer;
    const quint16 port = listening ? printer.port() : closed_port();
    TestStore::set_setting("receipt_printer_width", u"80"_s);
    open_view();
    auto* kind = m_view->findChild<QComboBox*>(u"printerKindSelect"_s);
    // Entries carry the `Kind` enum as their item data, so the entry is found by `findData` rather
    // than by its text.
    kind->setCurrentIndex(kind->findData(static_cast<int>(ReceiptPrinterSetup::Kind::Network)));
    QTest::keyClicks(field("printerAddressInput"), u"127.0.0.1"_s);
    m_view->findChild<QSpinBox*>(u"printerPortInput"_s)->setValue(port);
    // The narrow roll brings its own dots, unless the owner set others.
    width()->setCurrentIndex(width()->findData(58));
    // Selecting the 58mm width fills the dots field with 384 by itself.
    QCOMPARE(m_view->findChild<QSpinBox*>(u"printerDotsInput"_s)->value(), 384);
    auto* pin = m_view->findChild<QComboBox*>(u"drawerPinSelect"_s);
    pin->setCurrentIndex(pin->findData(5));
    m_view->findChild<QSpinBox*>(u"drawerPulseInput"_s)->setValue(200);
    click(QStringLiteral("Save Store Configuration"));
    QCOMPARE(stored("receipt_printer"), u"network"_s);
    QCOMPARE(stored("receipt_printer_address"), u"127.0.0.1"_s);
    QCOMPARE(stored("receipt_printer_port"), QString::number(port));
    QCOMPARE(stored("receipt_printer_width"), u"58"_s);
    // The narrow roll's usual dots are what no stored value means.
    QCOMPARE(ReceiptPrinterSetup::from_settings(read_settings().value()).dots, 384);
    QCOMPARE(stored("cash_drawer_pin"), u"5"_s);
    QCOMPARE(stored("cash_drawer_pulse_ms"), u"200"_s);

    // Test Print runs through the card's `PrinterJobs` object, and its `settled` signal marks the
    // end of the job. The loop below waits up to 100 × 100 ms, 10 s in total.
    auto* card = m_view->findChild<ReceiptPrinterCard*>();
    QSignalSpy done(card->findChild<PrinterJobs*>(u"printerJobs"_s), &PrinterJobs::settled);
    click(u"Test Print"_s);
    for (int i = 0; i < 100 && done.isEmpty(); ++i)
        done.wait(100);
    QCOMPARE(done.count(), 1);
    QCOMPARE(m_dialogs->titles().last(), u"Test Print"_s);
    QVERIFY2(m_dialogs->requests.back().text.startsWith(told),
             qPrintable(m_dialogs->requests.back().text));
    if (listening) {
        // `QTRY_COMPARE` waits until the printer side has seen the connection close, so `received`
        // holds the whole job before it is parsed.
        QTRY_COMPARE(printer.closed, 1);
        const EscposReading read = read_escpos(printer.received);
        QVERIFY2(read.error.isEmpty(), qPrintable(read.error));
        // The job starts with init, a status request and a drawer kick that carries the 200 ms
        // pulse set above. The printed picture is 384 dots wide, the narrow roll's width.
        QCOMPARE(read.commands.mid(0, 3),
                 (QStringList{u"init"_s, u"status 4"_s, u"kick 1 100 200"_s}));
        QCOMPARE(read.picture.width(), 384);
        QCOMPARE(read.commands.last(), u"cut 66"_s);
    }
}

// The trigger aborts only the insert of `theme`, yet `store_name` must keep its old value, so a
// save is all or nothing. The trigger's `RAISE` message is passed on into both the dialog and the
// log line.
void TestSettingsView::failed_save_changes_no_key()
{
    get_db_session([](Session& s) {
        s.exec("CREATE TRIGGER lock_theme BEFORE INSERT ON settings WHEN new.\"key\" = 'theme' "
               "BEGIN SELECT RAISE(ABORT, 'settings are locked'); END");
    });
    const QString before = stored("store_name");
    open_view();
    field("storeNameInput")->setText(QStringLiteral("Changed"));
    m_store->mark_log();
    click(QStringLiteral("Save Store Configuration"));
    QCOMPARE(m_dialogs->requests.size(), size_t(1));
    QCOMPARE(m_dialogs->requests[0].kind, dialogs::Kind::Critical);
    QCOMPARE(m_dialogs->requests[0].title, QStringLiteral("Error"));
    QCOMPARE(m_dialogs->requests[0].text,
             QStringLiteral("Could not update configurations: settings are locked"));
    QVERIFY(m_store->log_messages().contains(
        QStringLiteral("Failed to save settings: settings are locked")));
    QCOMPARE(stored("store_name"), before);
}

// `refresh_view` drops the typed but unsaved name and also picks up a value written to the store
// after the view opened.
void TestSettingsView::unsaved_edits_are_dropped_on_the_next_visit()
{
    open_view();
    field("storeNameInput")->setText(QStringLiteral("Not saved"));
    TestStore::set_setting("store_gstin", QStringLiteral("29ABCDE1234F1Z5"));
    m_view->refresh_view();
    QCOMPARE(field("storeNameInput")->text(), stored("store_name"));
    QCOMPARE(field("storeGstinInput")->text(), QStringLiteral("29ABCDE1234F1Z5"));
}

// Only Unregistered may go without a GSTIN. Any typed GSTIN is checked whatever the registration,
// and `"NA"` fails on its length. The state label reads `"(from the GSTIN)"` while the field is
// empty and `"(not a valid GSTIN)"` for a rejected one.
void TestSettingsView::gst_profile_is_checked_before_it_is_saved_data()
{
    QTest::addColumn<QString>("typed");        // into the GSTIN field
    QTest::addColumn<QString>("registration"); // the chosen item
    QTest::addColumn<QString>("refusal");      // the warning shown; empty: saved
    QTest::addColumn<QString>("state");        // the state shown for the typed GSTIN
    QTest::newRow("regular with a valid GSTIN")
        << u"27AAPFU0939F1ZV"_s << u"Regular"_s << QString() << u"27 - Maharashtra"_s;
    QTest::newRow("lower case is saved in upper case")
        << u" 29aagcb7383j1z4 "_s << u"Composition"_s << QString() << u"29 - Karnataka"_s;
    QTest::newRow("unregistered without a GSTIN")
        << QString() << u"Unregistered"_s << QString() << u"(from the GSTIN)"_s;
    QTest::newRow("bad check digit")
        << u"27AAPFU0939F1ZW"_s << u"Regular"_s
        << u"The last character of this GSTIN does not match the others: please check it for a "
           "typing mistake."_s
        << u"(not a valid GSTIN)"_s;
    QTest::newRow("NA, even unregistered")
        << u"NA"_s << u"Unregistered"_s << u"A GSTIN has 15 characters."_s
        << u"(not a valid GSTIN)"_s;
    QTest::newRow("regular without a GSTIN")
        << QString() << u"Regular"_s << u"A regular GST registration needs the shop's GSTIN."_s
        << u"(from the GSTIN)"_s;
    QTest::newRow("composition without a GSTIN")
        << QString() << u"Composition"_s
        << u"A composition GST registration needs the shop's GSTIN."_s << u"(from the GSTIN)"_s;
}

// The registration starts at Unregistered on the seeded store. Digit index 1 must be saved as
// `"6"`, and the legal name is saved with its outer blanks trimmed.
void TestSettingsView::gst_profile_is_checked_before_it_is_saved()
{
    QFETCH(QString, typed);
    QFETCH(QString, registration);
    QFETCH(QString, refusal);
    QFETCH(QString, state);
    open_view();
    auto* select = m_view->findChild<QComboBox*>(QStringLiteral("gstRegistrationSelect"));
    auto* digits = m_view->findChild<QComboBox*>(QStringLiteral("hsnDigitsSelect"));
    QVERIFY(select && digits);
    QCOMPARE(select->currentText(), u"Unregistered"_s);
    field("storeGstinInput")->clear();
    QTest::keyClicks(field("storeGstinInput"), typed);
    QCOMPARE(m_view->findChild<QLabel*>(QStringLiteral("gstStateValue"))->text(), state);
    select->setCurrentIndex(select->findText(registration));
    digits->setCurrentIndex(1);
    field("gstLegalNameInput")->setText(u" Corner Shop Traders Pvt Ltd "_s);
    click(QStringLiteral("Save Store Configuration"));

    QCOMPARE(m_dialogs->requests.size(), size_t(1));
    if (!refusal.isEmpty()) {
        QCOMPARE(m_dialogs->requests[0].kind, dialogs::Kind::Warning);
        QCOMPARE(m_dialogs->requests[0].title, QStringLiteral("Validation Error"));
        QCOMPARE(m_dialogs->requests[0].text, refusal);
        // Nothing of the form was saved.
        QCOMPARE(stored("store_gstin"), QString());
        QCOMPARE(probe::rows("settings"), qint64(config::DEFAULT_SETTINGS().size()));
        return;
    }
    QCOMPARE(m_dialogs->requests[0].kind, dialogs::Kind::Information);
    // `" 29aagcb7383j1z4 "` must be stored as `"29AAGCB7383J1Z4"`: trimmed, then upper-cased.
    QCOMPARE(stored("store_gstin"), typed.trimmed().toUpper());
    // What the rest of the program reads as the registration.
    QCOMPARE(gst::registration_name(gst::registration(read_settings().value())), registration);
    QCOMPARE(stored("gst_legal_name"), u"Corner Shop Traders Pvt Ltd"_s);
    QCOMPARE(stored("gst_hsn_digits"), u"6"_s);

    // Shown as saved on the next visit.
    select->setCurrentIndex(0);
    digits->setCurrentIndex(0);
    m_view->refresh_view();
    QCOMPARE(select->currentText(), registration);
    QCOMPARE(digits->currentIndex(), 1);
    QCOMPARE(field("storeGstinInput")->text(), typed.trimmed().toUpper());
}

// ---- the scale rules ----

namespace {

// One rule as its row shows it: "prefix,digits,weight|price,0|1".
QString row_text(QWidget* row)
{
    // A carries index of 0 reads as weight and any other index as price; the verifier reads 1 when
    // checked. Trace: prefix 21, 5 item digits, index 0 and unchecked give `"21,5,weight,0"`.
    return u"%1,%2,%3,%4"_s.arg(row->findChild<QSpinBox*>(u"scalePrefixInput"_s)->value())
        .arg(row->findChild<QSpinBox*>(u"scaleItemDigitsInput"_s)->value())
        .arg(row->findChild<QComboBox*>(u"scaleCarriesSelect"_s)->currentIndex() == 0 ? u"weight"_s
                                                                                      : u"price"_s)
        .arg(row->findChild<QCheckBox*>(u"scaleVerifierInput"_s)->isChecked() ? 1 : 0);
}

// Rows come back in `findChildren` order, and the tests compare them as an ordered list against
// the stored order.
QStringList shown_rules(QWidget* view)
{
    QStringList rules;
    for (QWidget* row : view->findChildren<QWidget*>(u"scaleRuleRow"_s))
        rules << row_text(row);
    return rules;
}

// Sets one row's fields the way a person does: typing and clicking.
void set_row(QWidget* row, const QString& rule)
{
    // Expects four comma-separated fields: prefix, item digits, weight or price, and a verifier
    // flag of 1 or 0.
    const QStringList f = rule.split(u',');
    for (const auto& [name, value] :
         {std::pair{u"scalePrefixInput"_s, f[0]}, std::pair{u"scaleItemDigitsInput"_s, f[1]}}) {
        auto* spin = row->findChild<QSpinBox*>(name);
        // Selecting all first makes the typed digits replace the current value instead of being
        // added to it. The `QCOMPARE` that follows checks the spin box accepted the value.
        spin->selectAll();
        QTest::keyClicks(spin, value);
        QCOMPARE(spin->value(), value.toInt());
    }
    row->findChild<QComboBox*>(u"scaleCarriesSelect"_s)
        ->setCurrentIndex(f[2] == QLatin1String("weight") ? 0 : 1);
    auto* verifier = row->findChild<QCheckBox*>(u"scaleVerifierInput"_s);
    // Clicks only when the state must change, because a click toggles. The click lands at x 4,
    // half way down the box.
    if (verifier->isChecked() != (f[3] == QLatin1String("1")))
        QTest::mouseClick(verifier, Qt::LeftButton, {}, QPoint(4, verifier->height() / 2));
}

} // namespace

// `"-"` means no setting row. In the third row the second rule is dropped from the screen, and the
// readable first rule still shows.
void TestSettingsView::scale_rules_show_the_store_data()
{
    QTest::addColumn<QString>("stored"); // the setting; "-": none
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("no setting: no scale") << u"-"_s << QStringList{};
    QTest::newRow("two scales") << u"21,5,weight,0;22,5,price,1"_s
                                << QStringList{u"21,5,weight,0"_s, u"22,5,price,1"_s};
    QTest::newRow("an unreadable rule is left out")
        << u"29,4,price,1;19,5,weight,0"_s << QStringList{u"29,4,price,1"_s};
}

void TestSettingsView::scale_rules_show_the_store()
{
    QFETCH(QString, stored);
    QFETCH(QStringList, shown);
    if (stored != QLatin1String("-"))
        TestStore::set_setting("scale_barcode_rules", stored);
    open_view();
    QCOMPARE(shown_rules(m_view.get()), shown);
    // The no-rules label is visible exactly when no row is shown, which is why the view must be
    // shown.
    QCOMPARE(m_view->findChild<QLabel*>(u"noScaleRulesLabel"_s)->isVisible(), shown.isEmpty());
    QVERIFY(m_dialogs->requests.empty());
}

void TestSettingsView::scale_rules_are_checked_before_they_are_saved_data()
{
    QTest::addColumn<QString>("before");  // the setting; "-": none
    QTest::addColumn<int>("added");       // rows added with the button
    QTest::addColumn<QStringList>("set"); // what each row is then set to ("": left as added)
    QTest::addColumn<int>("removed");     // 1-based row removed; 0: none
    QTest::addColumn<QString>("refusal"); // the warning; empty: saved
    QTest::addColumn<QString>("saved");   // the setting afterwards ("-": none)

    // New rows get defaults: the first is 21 weight without a verifier, the second 22 price with
    // one.
    QTest::newRow("first scale added as the usual weighing scale")
        << u"-"_s << 1 << QStringList{QString()} << 0 << QString() << u"21,5,weight,0"_s;
    QTest::newRow("second added as the usual price scale")
        << u"-"_s << 2 << QStringList{QString(), QString()} << 0 << QString()
        << u"21,5,weight,0;22,5,price,1"_s;
    // With 21 and 22 taken, the added third rule gets prefix 20.
    QTest::newRow("a third takes a free prefix")
        << u"21,5,weight,0;22,5,price,1"_s << 1 << QStringList{QString(), QString(), QString()} << 0
        << QString() << u"21,5,weight,0;22,5,price,1;20,5,weight,0"_s;
    QTest::newRow("edited rules") << u"21,5,weight,0"_s << 1
                                  << QStringList{u"25,4,price,1"_s, u"28,6,weight,0"_s} << 0
                                  << QString() << u"25,4,price,1;28,6,weight,0"_s;
    // The refused save leaves the stored rules as they were.
    QTest::newRow("same prefix twice")
        << u"21,5,weight,0;22,5,price,1"_s << 0 << QStringList{QString(), u"21,5,price,1"_s} << 0
        << u"Rules 1 and 2 both use the prefix 21: a label can be read by one rule only."_s
        << u"21,5,weight,0;22,5,price,1"_s;
    QTest::newRow("verifier with a 6-digit PLU")
        << u"21,5,weight,0"_s << 1 << QStringList{QString(), u"23,6,price,1"_s} << 0
        << u"Rule 2: A verifier digit needs a value of 4 or 5 digits: use an item code of 4 or "
           "5 digits."_s
        << u"21,5,weight,0"_s;
    QTest::newRow("a row removed")
        << u"21,5,weight,0;22,5,price,1"_s << 0 << QStringList{QString(), QString()} << 1
        << QString() << u"22,5,price,1"_s;
    // Removing the last row stores an empty value rather than deleting the row, so `saved` is
    // empty here, not `"-"`.
    QTest::newRow("every row removed: no labels read")
        << u"21,5,weight,0"_s << 0 << QStringList{QString()} << 1 << QString() << QString();
}

// The row count must equal the pre-existing rules plus the added ones before any are edited;
// `removed` counts from 1.
void TestSettingsView::scale_rules_are_checked_before_they_are_saved()
{
    QFETCH(QString, before);
    QFETCH(int, added);
    QFETCH(QStringList, set);
    QFETCH(int, removed);
    QFETCH(QString, refusal);
    QFETCH(QString, saved);
    if (before != QLatin1String("-"))
        TestStore::set_setting("scale_barcode_rules", before);
    open_view();
    for (int i = 0; i < added; ++i)
        click(u"Add Rule"_s);
    auto rows = m_view->findChildren<QWidget*>(u"scaleRuleRow"_s);
    QCOMPARE(rows.size(), set.size());
    for (int i = 0; i < set.size(); ++i) {
        if (!set[i].isEmpty())
            set_row(rows[i], set[i]);
    }
    if (removed > 0) {
        QTest::mouseClick(rows[removed - 1]->findChild<QPushButton*>(u"removeScaleRuleButton"_s),
                          Qt::LeftButton);
        // `QTRY_COMPARE` waits for the row count to drop, so the removal need not take effect
        // within the click.
        QTRY_COMPARE(m_view->findChildren<QWidget*>(u"scaleRuleRow"_s).size(), rows.size() - 1);
    }
    click(u"Save Scale Rules"_s);

    QCOMPARE(m_dialogs->requests.size(), size_t(1));
    QCOMPARE(m_dialogs->requests[0].kind,
             refusal.isEmpty() ? dialogs::Kind::Information : dialogs::Kind::Warning);
    if (!refusal.isEmpty())
        QCOMPARE(m_dialogs->requests[0].text, refusal);
    // Counting the rows tells a missing setting (`"-"`) apart from one stored empty.
    const bool held =
        probe::integer("SELECT COUNT(*) FROM settings WHERE \"key\" = 'scale_barcode_rules'") > 0;
    QCOMPARE(held ? stored("scale_barcode_rules") : u"-"_s, saved);
    // The next visit shows what the store holds.
    m_view->refresh_view();
    // After `refresh_view` the rows joined with `;` equal what is stored, and a missing setting
    // shows no rows.
    QCOMPARE(shown_rules(m_view.get()).join(u';'), saved == QLatin1String("-") ? QString() : saved);
}

// The fixed clock sets the file name, year first down to the seconds, so the expected path can be
// written out in advance.
void TestSettingsView::backup_reports_its_path()
{
    Clock::set_fixed(QDateTime(QDate(2024, 5, 1), QTime(14, 30, 5), Qt::LocalTime));
    open_view();
    click(QStringLiteral("Create Database Backup"));
    const QString path =
        QDir(config::paths().BACKUP_DIR).filePath(QStringLiteral("backup_20240501_143005.db"));
    QVERIFY(QFileInfo::exists(path));
    QCOMPARE(m_dialogs->requests.size(), size_t(1));
    QCOMPARE(m_dialogs->requests[0].kind, dialogs::Kind::Information);
    QCOMPARE(m_dialogs->requests[0].title, QStringLiteral("Backup Created"));
    QCOMPARE(m_dialogs->requests[0].text,
             QStringLiteral("Database copy saved successfully!\nPath:\n") + path);
}

// With the store closed and its file deleted, clicking backup raises no dialog and leaves no
// backup in the list.
void TestSettingsView::backup_without_a_store_shows_nothing()
{
    open_view();
    Database::close();
    QVERIFY(QFile::remove(m_store->db_path()));
    click(QStringLiteral("Create Database Backup"));
    QVERIFY(m_dialogs->requests.empty());
    QVERIFY(BackupService::list_backups().isEmpty());
}

// Deleting the backup folder makes the copy fail, and the error text starts with the fixed prefix.
void TestSettingsView::backup_failure_is_shown()
{
    open_view();
    QVERIFY(QDir(config::paths().BACKUP_DIR).removeRecursively());
    click(QStringLiteral("Create Database Backup"));
    QCOMPARE(m_dialogs->requests.size(), size_t(1));
    QCOMPARE(m_dialogs->requests[0].kind, dialogs::Kind::Critical);
    QCOMPARE(m_dialogs->requests[0].title, QStringLiteral("Backup Failed"));
    QVERIFY(m_dialogs->requests[0].text.startsWith(QLatin1String("Error backing up SQLite: ")));
}

// The first "Choose Folder..." runs with no queued answer and is treated as cancelled: no
// `backup_folder` row is written. The chosen folder is stored as given and shown with native
// separators.
void TestSettingsView::backup_goes_to_the_chosen_folder()
{
    Clock::set_fixed(QDateTime(QDate(2024, 5, 1), QTime(14, 30, 5), Qt::LocalTime));
    QTemporaryDir stick;
    open_view();
    auto* shown = field("backupFolderInput");
    QCOMPARE(shown->text(), QDir::toNativeSeparators(config::paths().BACKUP_DIR));

    // Cancelled: nothing changes.
    click(QStringLiteral("Choose Folder..."));
    QCOMPARE(m_dialogs->requests.back().kind, dialogs::Kind::Folder);
    QCOMPARE(m_dialogs->requests.back().suggestion, config::paths().BACKUP_DIR);
    QCOMPARE(probe::integer("SELECT COUNT(*) FROM settings WHERE \"key\" = 'backup_folder'"),
             qint64(0));

    m_dialogs->answer_text(stick.path());
    click(QStringLiteral("Choose Folder..."));
    QCOMPARE(shown->text(), QDir::toNativeSeparators(stick.path()));
    QCOMPARE(stored("backup_folder"), stick.path());

    // Kept between visits, and the backup lands there.
    m_view.reset();
    open_view();
    QCOMPARE(field("backupFolderInput")->text(), QDir::toNativeSeparators(stick.path()));
    m_dialogs->requests.clear();
    click(QStringLiteral("Create Database Backup"));
    const QString path = QDir(stick.path()).filePath(QStringLiteral("backup_20240501_143005.db"));
    QVERIFY(QFileInfo::exists(path));
    QCOMPARE(m_dialogs->requests.back().text,
             QStringLiteral("Database copy saved successfully!\nPath:\n") + path);
    // A backup written to the chosen folder does not appear in `BackupService::list_backups()`.
    QVERIFY(BackupService::list_backups().isEmpty());

    // The stick taken out: the backup fails and says which folder.
    m_dialogs->requests.clear();
    // Once the chosen folder is gone, the failure text names that folder.
    QVERIFY(stick.remove());
    click(QStringLiteral("Create Database Backup"));
    QCOMPARE(m_dialogs->requests.size(), size_t(1));
    QCOMPARE(m_dialogs->requests[0].title, QStringLiteral("Backup Failed"));
    QVERIFY2(m_dialogs->requests[0].text.contains(stick.path()),
             qPrintable(m_dialogs->requests[0].text));
}

// In the `"file dialog cancelled"` row the question is answered yes, but no path is queued, so the
// file dialog comes back with nothing.
void TestSettingsView::restore_answered_no_or_cancelled_changes_nothing_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("No") << false;
    QTest::newRow("file dialog cancelled") << true;
}

// A "no" stops after the question, and a cancelled file dialog stops after two requests. Either
// way the store, the field and the backup list keep their current state, and the list holds only
// the backup made here.
void TestSettingsView::restore_answered_no_or_cancelled_changes_nothing()
{
    QFETCH(bool, yes);
    TestStore::set_setting("store_name", QStringLiteral("Old"));
    const QString backup = BackupService::create_backup();
    TestStore::set_setting("store_name", QStringLiteral("Current"));
    open_view();
    if (yes)
        m_dialogs->answer_yes(); // and the file dialog is cancelled
    else
        m_dialogs->answer_no();
    click(QStringLiteral("Restore Database"));

    QCOMPARE(m_dialogs->requests.size(), size_t(yes ? 2 : 1));
    QCOMPARE(m_dialogs->requests[0].kind, dialogs::Kind::Question);
    QCOMPARE(m_dialogs->requests[0].title, QStringLiteral("Restore Database"));
    QCOMPARE(m_dialogs->requests[0].text,
             QStringLiteral(
                 "WARNING: Restoring database will overwrite all current sales, stock, and product "
                 "details.\nAre you sure you want to continue?"));
    if (yes) {
        QCOMPARE(m_dialogs->requests[1].kind, dialogs::Kind::OpenFile);
        QCOMPARE(m_dialogs->requests[1].title, QStringLiteral("Select DB Backup File"));
        QCOMPARE(m_dialogs->requests[1].suggestion, config::paths().BACKUP_DIR);
        QCOMPARE(m_dialogs->requests[1].text, QStringLiteral("SQLite Database (*.db)"));
    }
    QCOMPARE(stored("store_name"), QStringLiteral("Current"));
    QCOMPARE(field("storeNameInput")->text(), QStringLiteral("Current"));
    QCOMPARE(BackupService::list_backups(), QStringList{backup});
}

// The clock moves one minute before the restore, so the copy of the replaced store gets a file
// name different from the backup's. The field shows the older name at once, without
// `refresh_view`.
void TestSettingsView::restore_shows_the_older_values_at_once()
{
    Clock::set_fixed(QDateTime(QDate(2024, 5, 1), QTime(10, 0, 0), Qt::LocalTime));
    TestStore::set_setting("store_name", QStringLiteral("Before Rename"));
    const QString backup = BackupService::create_backup();
    TestStore::set_setting("store_name", QStringLiteral("After Rename"));
    Clock::set_fixed(QDateTime(QDate(2024, 5, 1), QTime(10, 1, 0), Qt::LocalTime));
    open_view();
    QCOMPARE(field("storeNameInput")->text(), QStringLiteral("After Rename"));
    m_dialogs->answer_yes();
    m_dialogs->answer_text(backup);
    click(QStringLiteral("Restore Database"));

    QCOMPARE(m_dialogs->requests.size(), size_t(3));
    QCOMPARE(m_dialogs->requests[2].kind, dialogs::Kind::Information);
    QCOMPARE(m_dialogs->requests[2].title, QStringLiteral("Restored"));
    QCOMPARE(m_dialogs->requests[2].text,
             QStringLiteral(
                 "Database successfully restored from backup! Please restart the application."));
    QCOMPARE(field("storeNameInput")->text(), QStringLiteral("Before Rename"));
    QCOMPARE(stored("store_name"), QStringLiteral("Before Rename"));
    // The replaced store is a backup of its own.
    QCOMPARE(BackupService::list_backups().size(), 2);
}

// The second row builds a file with the store's table names but different columns; the expected
// reason names three of those tables and counts one more.
void TestSettingsView::restore_of_a_file_that_is_no_store_is_refused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("text file") << "text"
                               << "The selected file is not an SQLite database.";
    // The store's table names with other columns, as another program keeps them.
    QTest::newRow("foreign tables of the same names")
        << "same names"
        << "The selected file is not a Tillora store: its users table has no username, "
           "password_hash, role or 4 other columns; its products table has no name, sku, "
           "barcode or 16 other columns; its sales table has no invoice_number, user_id, "
           "customer_id or 17 other columns; and 1 more.";
}

// The file is planted in the backup folder under a backup-style name. Refusal leaves the settings
// as they were and makes no copy, so the list holds only the planted file.
void TestSettingsView::restore_of_a_file_that_is_no_store_is_refused()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const QString path =
        QDir(config::paths().BACKUP_DIR).filePath(QStringLiteral("backup_20240101_000000.db"));
    if (kind == QLatin1String("text")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a database at all");
    } else {
        // `other` is closed when this block ends, before the view tries to open the file.
        SQLite::Database other(QFile::encodeName(path).toStdString(),
                               SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        other.exec("CREATE TABLE users (id INTEGER PRIMARY KEY, name TEXT, pin TEXT, "
                   "created_at TEXT)");
        other.exec("CREATE TABLE products (id INTEGER PRIMARY KEY, title TEXT, price REAL)");
        other.exec("CREATE TABLE sales (id INTEGER PRIMARY KEY, total REAL)");
        other.exec("CREATE TABLE sale_items (id INTEGER PRIMARY KEY, sale INTEGER, qty REAL)");
        other.exec("CREATE TABLE settings (\"key\" TEXT PRIMARY KEY, value TEXT)");
        other.exec("INSERT INTO settings VALUES ('store_name', 'Somebody else')");
    }
    TestStore::set_setting("store_name", QStringLiteral("Current"));
    open_view();
    m_dialogs->answer_yes();
    m_dialogs->answer_text(path);
    click(QStringLiteral("Restore Database"));
    QCOMPARE(m_dialogs->requests.size(), size_t(3));
    QCOMPARE(m_dialogs->requests[2].kind, dialogs::Kind::Critical);
    QCOMPARE(m_dialogs->requests[2].title, QStringLiteral("Restore Error"));
    QCOMPARE(m_dialogs->requests[2].text, QStringLiteral("Failed to restore database: ") + reason +
                                              QStringLiteral(" The store was not changed."));
    QCOMPARE(stored("store_name"), QStringLiteral("Current"));
    // No safety copy of a store that was not replaced.
    QCOMPARE(BackupService::list_backups(), QStringList{path});
    // The screen goes on with the store as it was.
    m_view->refresh_view();
    QCOMPARE(field("storeNameInput")->text(), QStringLiteral("Current"));
}

// A path queued for a file that does not exist yields the generic `"Restore Failed"` message.
void TestSettingsView::restore_of_a_vanished_file_fails()
{
    open_view();
    m_dialogs->answer_yes();
    m_dialogs->answer_text(
        QDir(config::paths().BACKUP_DIR).filePath(QStringLiteral("backup_gone.db")));
    click(QStringLiteral("Restore Database"));
    QCOMPARE(m_dialogs->requests.size(), size_t(3));
    QCOMPARE(m_dialogs->requests[2].kind, dialogs::Kind::Critical);
    QCOMPARE(m_dialogs->requests[2].title, QStringLiteral("Restore Failed"));
    QCOMPARE(m_dialogs->requests[2].text,
             QStringLiteral("Could not restore the selected database."));
}

// `QTEST_MAIN` creates the application and runs each private slot. The `.moc` include is needed
// because the `Q_OBJECT` class is declared in this `.cpp`.
QTEST_MAIN(TestSettingsView)
#include "test_settings_view.moc"
