#pragma once

#include "views/common/sale_document.h"
#include "views/common/screen_view.h"

class QFrame;
class QLabel;
class QPushButton;
class QTableWidget;
class SalesBarChartWidget;

// The first screen: today's figures, the week's chart, products to restock
// and the newest sales, each of which can be printed again as either document.
class DashboardView final : public ScreenView
{
    Q_OBJECT

public:
    explicit DashboardView(QWidget* parent = nullptr);

    void refresh_view() override;
    void reprint_invoice(const QString& invoice_number, sale_document::Kind kind);

    SalesBarChartWidget* chart() const { return m_chart; }

private:
    QFrame* make_card(const QString& title, const QString& initial, QLabel** value);
    QWidget* build_chart_card();
    QWidget* build_warning_card();
    QWidget* build_recent_card();
    QPushButton* print_button(const QString& invoice, sale_document::Kind kind);
    // The A4 invoice through the system print dialog.
    QPushButton* system_print_button(const QString& invoice);
    void set_warning_look(bool warning);
    QString money(double value) const;

    QString m_currency = QStringLiteral("$");
    QLabel* m_sales_count = nullptr;
    QLabel* m_revenue = nullptr;
    QLabel* m_products = nullptr;
    QLabel* m_low_stock = nullptr;
    QLabel* m_takings = nullptr; // today's takings per tender
    QFrame* m_warning_card = nullptr;
    SalesBarChartWidget* m_chart = nullptr;
    QTableWidget* m_warning_table = nullptr;
    QTableWidget* m_recent_table = nullptr;
};
