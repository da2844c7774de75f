#pragma once

#include <QString>

#include <vector>

// One of the five newest sales on the dashboard.
struct RecentSaleEntry
{
    QString invoice;
    QString customer; // "Walk-in Customer" when the sale has none
    double amount = 0.0;
    QString time; // local "HH:mm"
};

// One day of the dashboard's chart.
struct ChartEntry
{
    QString day; // "Mon" ... "Sun"
    double amount = 0.0;
};

struct LowStockEntry
{
    QString name;
    double stock = 0.0;
    double min = 0.0;
};

// Today's figures; a failed read leaves every count 0 and every list empty.
struct DashboardSummary
{
    qint64 today_sales_count = 0;
    double today_revenue = 0.0;
    qint64 total_products = 0;
    qint64 total_customers = 0;
    qint64 low_stock_count = 0;
    std::vector<RecentSaleEntry> recent_sales;    // newest first, at most five
    std::vector<ChartEntry> graph_data;           // seven days, oldest first
    std::vector<LowStockEntry> low_stock_details; // lowest stock first, at most five
};

// What one product sold in a report's range.
struct ProductSalesLine
{
    QString name;
    QString sku; // empty when none
    double quantity = 0.0;
    double revenue = 0.0;
    qint64 product_id = 0;
    bool sold_by_weight = false; // its quantity is shown to the gram
};

// A range's figures, each net of the returns made in the range (their goods,
// refunds, discounts and tax come off on the day of the return). Product lines
// may be negative where more came back than was sold in the range.
struct SalesReport
{
    qint64 total_invoices = 0; // completed sales; returns leave it
    double gross_sales = 0.0;  // taxable value, less that of the goods returned
    double discounts = 0.0;
    double taxes = 0.0;
    double net_revenue = 0.0;               // what customers paid, less what was refunded
    double net_profit = 0.0;                // margin of the goods that stayed sold, less discounts
    std::vector<ProductSalesLine> products; // highest revenue first
};

// A product line as the reports screen holds it: its figures only, the
// product's texts and unit read for the rows in view.
struct ProductSalesFigure
{
    qint64 product_id = 0;
    double quantity = 0.0;
    double revenue = 0.0;
};

// A sales report with lean product lines.
struct SalesReportFigures
{
    SalesReport totals;                       // its product lines left empty
    std::vector<ProductSalesFigure> products; // in the order of SalesReport's lines
};

struct LowStockItem
{
    qint64 id = 0;
    QString name;
    QString sku;     // empty when none
    QString barcode; // empty when none
    double stock = 0.0;
    double min_alert = 0.0;
};

struct InventoryReport
{
    qint64 total_sku_count = 0;
    double total_stock_quantity = 0.0;
    double valuation_at_cost = 0.0;
    double valuation_at_selling = 0.0;
    double potential_profit = 0.0;
    std::vector<LowStockItem> low_stock_items; // in the store's order
};
