#include "operator_bed.h"
#include "screen_test_bed.h"
#include "views/labels/custom_barcode_dialog.h"
#include "views/shell/login_dialog.h"
#include "views/shell/splash_view.h"
#include "views/shell/theme.h"
#include "views/stock/purchase_order_dialog.h"
#include "views/till/pos_checkout_dialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QtTest>

// The windows of the program with every widget that asks the stylesheet for
// a look by its "role": the main window with all its screens, the splash, the
// log-in and the dialogs that carry looks of their own.
class TestTheme : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void every_role_has_a_rule_in_the_sheet();
    void suggestion_popups_take_the_dark_theme();

private:
    std::unique_ptr<ScreenTestBed> m_bed;
    std::unique_ptr<MainWindow> m_window;
    std::vector<std::unique_ptr<QWidget>> m_windows;
};

void TestTheme::init()
{
    m_bed = std::make_unique<ScreenTestBed>();
    m_window = admin_window();
    // Every screen, each built when first opened.
    for (int index = 0; index < static_cast<int>(MainWindow::screens().size()); ++index)
        m_window->navigate_to_stack(index);
    m_windows.push_back(std::make_unique<SplashView>());
    m_windows.push_back(std::make_unique<LoginDialog>());
    m_windows.push_back(
        std::make_unique<POSCheckoutDialog>(12.5, QStringLiteral("$"), m_window.get()));
    m_windows.push_back(std::make_unique<PurchaseOrderDialog>(operator_bed::kAdministrator,
                                                              std::vector<SupplierRecord>{},
                                                              QStringLiteral("$"), m_window.get()));
    m_windows.push_back(std::make_unique<CustomBarcodeDialog>(QStringLiteral("$"), m_window.get()));
}

void TestTheme::cleanup()
{
    m_windows.clear();
    m_window.reset();
    m_bed.reset();
}

void TestTheme::every_role_has_a_rule_in_the_sheet()
{
    // A role the sheet does not know leaves its widget in the plain look
    // without a word; a misspelt one in code or sheet shows up here.
    const auto sheet = theme::load_stylesheet();
    QVERIFY(sheet);
    QStringList missing;
    QSet<QString> roles;
    for (QWidget* widget : QApplication::allWidgets()) {
        const QString role = widget->property("role").toString();
        if (role.isEmpty())
            continue;
        roles.insert(role);
        if (!sheet->contains(QStringLiteral("[role=\"%1\"]").arg(role)))
            missing << QStringLiteral("%1 (%2 %3)")
                           .arg(role, QLatin1String(widget->metaObject()->className()),
                                widget->objectName());
    }
    for (const char* expected : {"nav", "exit", "card", "primary", "till-suggestions",
                                 "picker-suggestions", "splash-card", "checkout-change"})
        QVERIFY2(roles.contains(QLatin1String(expected)), expected);
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral(", "))));
}

void TestTheme::suggestion_popups_take_the_dark_theme()
{
    // A completer's popup is a window of its own, which the main window's
    // sheet does not reach: without the sheet of its own it comes up in the
    // light default look.
    int popups = 0;
    for (QWidget* widget : QApplication::allWidgets()) {
        if (!widget->property("role").toString().endsWith(QLatin1String("-suggestions")))
            continue;
        auto* popup = qobject_cast<QAbstractItemView*>(widget);
        QVERIFY(popup);
        QVERIFY(popup->isWindow());
        popup->ensurePolished();
        QVERIFY2(popup->palette().color(QPalette::Base).lightness() < 64,
                 qPrintable(popup->palette().color(QPalette::Base).name()));
        QVERIFY2(popup->palette().color(QPalette::Text).lightness() > 192,
                 qPrintable(popup->palette().color(QPalette::Text).name()));
        ++popups;
    }
    // The till's product search and customer box, the order's product box.
    QCOMPARE(popups, 3);
}

QTEST_MAIN(TestTheme)
#include "test_theme.moc"
