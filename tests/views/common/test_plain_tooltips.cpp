// Names and other store text in tooltips show exactly as they are written,
// on every screen that puts them there: Qt would show text that looks like
// markup as rich text.
#include "controllers/stock_controller.h"
#include "operator_bed.h"
#include "screen_test_bed.h"
#include "store_probe.h"
#include "views/customers/customer_view.h"
#include "views/products/category_brand_dialog.h"
#include "views/products/product_view.h"
#include "views/stock/inventory_view.h"
#include "views/stock/product_picker.h"
#include "views/stock/purchase_order_dialog.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QTableWidget>
#include <QTextDocument>
#include <QtTest>

#include <memory>

namespace {

// What a person sees of a tooltip: Qt's tooltip label shows text as rich
// text when it might be, and as it is otherwise.
QString seen(const QString& tooltip)
{
    if (!Qt::mightBeRichText(tooltip))
        return tooltip;
    QTextDocument document;
    document.setHtml(tooltip);
    return document.toPlainText();
}

// The cell of `model` that shows `text`, searched in the rows a screen shows first.
QModelIndex cell_showing(const QAbstractItemModel* model, const QString& text)
{
    for (int row = 0; row < std::min(model->rowCount(), 500); ++row) {
        for (int column = 0; column < model->columnCount(); ++column) {
            const QModelIndex index = model->index(row, column);
            if (model->data(index, Qt::DisplayRole).toString() == text)
                return index;
        }
    }
    return {};
}

// The tooltip of the cell showing `text` in the table named `name` under `parent`.
QString tooltip_in_table(const QWidget* parent, const char* name, const QString& text)
{
    const auto* view = parent->findChild<QAbstractItemView*>(QLatin1String(name));
    if (!view)
        return QStringLiteral("<no table %1>").arg(QLatin1String(name));
    const QModelIndex index = cell_showing(view->model(), text);
    if (!index.isValid())
        return QStringLiteral("<no cell showing it>");
    return view->model()->data(index, Qt::ToolTipRole).toString();
}

} // namespace

class TestPlainTooltips : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void store_text_shows_exactly_data();
    void store_text_shows_exactly();

private:
    std::unique_ptr<ScreenTestBed> m_bed;
};

void TestPlainTooltips::init()
{
    m_bed = std::make_unique<ScreenTestBed>();
}

void TestPlainTooltips::cleanup()
{
    m_bed.reset();
}

void TestPlainTooltips::store_text_shows_exactly_data()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QString>("name");
    const QStringList screens{
        QStringLiteral("product table"),       QStringLiteral("customer list"),
        QStringLiteral("inventory ledger"),    QStringLiteral("inventory suppliers"),
        QStringLiteral("category dialog"),     QStringLiteral("purchase order dialog"),
        QStringLiteral("product picker list"), QStringLiteral("product picker chosen")};
    const QStringList names{
        QStringLiteral("<b>Bold</b> & <i>x</i>"),
        QStringLiteral("<img src=\"x.png\">  two  spaces"),
        // Plain text that holds what markup would read as an entity.
        QStringLiteral("Salt &amp; Pepper & Co"),
    };
    for (const QString& screen : screens) {
        for (int i = 0; i < names.size(); ++i)
            QTest::addRow("%s, name %d", qPrintable(screen), i + 1) << screen << names[i];
    }
}

void TestPlainTooltips::store_text_shows_exactly()
{
    QFETCH(QString, screen);
    QFETCH(QString, name);
    get_db_session([&](Session& s) {
        s.exec("UPDATE products SET name = ? WHERE id = 1", name);
        s.exec("UPDATE customers SET name = ? WHERE id = 1", name);
        s.exec("UPDATE suppliers SET name = ? WHERE id = 1", name);
        s.exec("UPDATE categories SET name = ? WHERE id = 1", name);
    });
    QVERIFY(
        StockController::adjust_stock(operator_bed::kAdministrator, 1, 2.0, QStringLiteral("count"))
            .ok);

    QString tooltip;
    QString expected = name;
    if (screen == QLatin1String("product table")) {
        std::unique_ptr<ProductView> view;
        QVERIFY(show_screen(view, 1200, 700, operator_bed::kAdministrator));
        view->refresh_view();
        tooltip = tooltip_in_table(view.get(), "productTable", name);
    } else if (screen == QLatin1String("customer list")) {
        std::unique_ptr<CustomerView> view;
        QVERIFY(show_screen(view, 1200, 700));
        view->refresh_view();
        tooltip = tooltip_in_table(view.get(), "customerTable", name);
    } else if (screen.startsWith(QLatin1String("inventory"))) {
        std::unique_ptr<InventoryView> view;
        QVERIFY(show_screen(view, 1200, 700, operator_bed::kAdministrator));
        view->refresh_view();
        tooltip = tooltip_in_table(
            view.get(), screen.endsWith(QLatin1String("ledger")) ? "ledgerTable" : "supplierTable",
            name);
    } else if (screen == QLatin1String("category dialog")) {
        CategoryBrandDialog dialog(operator_bed::kAdministrator, QStringLiteral("category"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const auto* table = dialog.findChild<QTableWidget*>();
        QVERIFY(table);
        const QModelIndex index = cell_showing(table->model(), name);
        QVERIFY(index.isValid());
        tooltip = table->model()->data(index, Qt::ToolTipRole).toString();
    } else if (screen == QLatin1String("purchase order dialog")) {
        PurchaseOrderDialog dialog(operator_bed::kAdministrator, StockController::get_suppliers(),
                                   QStringLiteral("Rs."));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.add_item();
        tooltip = tooltip_in_table(&dialog, "orderLinesTable", name);
    } else if (screen == QLatin1String("product picker list")) {
        const QString sku = probe::text("SELECT sku FROM products WHERE id = 1");
        ProductPicker picker(ProductLabel::Name);
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        QTest::keyClicks(picker.lineEdit(), sku);
        const auto* model = picker.suggestion_model();
        const QModelIndex index = cell_showing(model, name);
        QVERIFY(index.isValid());
        tooltip = model->data(index, Qt::ToolTipRole).toString();
        expected = name + QStringLiteral("\nSKU: ") + sku + QStringLiteral("\nBarcode: ") +
                   probe::text("SELECT barcode FROM products WHERE id = 1");
    } else {
        ProductPicker picker(ProductLabel::Name);
        QVERIFY(picker.choose_first());
        QCOMPARE(picker.currentText(), name);
        tooltip = picker.toolTip();
    }
    QCOMPARE(seen(tooltip), expected);
}

QTEST_MAIN(TestPlainTooltips)
#include "test_plain_tooltips.moc"
