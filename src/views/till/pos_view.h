#pragma once

#include "controllers/auth_controller.h"
#include "controllers/product_records.h"
#include "database/settings_store.h"
#include "views/common/screen_view.h"
#include "views/till/key_burst.h"
#include "views/till/pos_actions.h"
#include "views/till/pos_cart.h"

#include <optional>

class CartTable;
class QComboBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTableWidgetItem;
class ScanInput;
class TillPrinter;

// The till: products are scanned or searched into a cart, rates, quantities
// and discounts corrected, a customer chosen, and the sale paid, held,
// resumed or reprinted.
class PosView final : public ScreenView, public SaleScreen
{
    Q_OBJECT

public:
    PosView(const OperatorRecord& user, QWidget* parent);

    void refresh_view() override;
    // Another operator took over the till: the cart stays, the next sale is
    // theirs, under their rights (a manager's approvals given to the one
    // before do not pass to them).
    void set_operator(const OperatorRecord& user);
    void clear_current_sale() override;
    void escape_pressed() override;
    bool has_open_cart() const override { return !m_cart.empty(); }

    void load_settings();
    void refresh_customer_list();
    void refresh_product_list();
    void update_cart_table();
    void recalculate_totals();
    void refresh_held_sales_list() { m_actions.refresh_held_sales_list(); }
    // Shows only the session's buttons the operator may use; their keys
    // still say why when pressed.
    void apply_rights();

    const PosCart& cart() const { return m_cart; }
    std::optional<qint64> selected_customer_id() const { return m_customer_id; }
    // Whether the shop charges GST: a regular registration.
    bool charges_tax() const;

public slots:
    void handle_barcode_scan();
    void trigger_checkout() { m_actions.trigger_checkout(); }
    void trigger_hold() { m_actions.trigger_hold(); }
    void trigger_reprint() { m_actions.trigger_reprint(); }
    void trigger_return() { m_actions.trigger_return(); }
    void open_cash_drawer() { m_actions.open_cash_drawer(); }
    // The till session: cash paid in or out, the X report, the day close.
    void record_cash_movement();
    void print_x_report();
    void close_day();
    void quick_add_customer();
    // The Cancel button and its key: empty the cart once the cashier confirms.
    void cancel_sale();
    void remove_current_line();
    // The held cart selected in the held list, dropped without a sale.
    void void_held_sale() { m_actions.void_held_sale(); }
    // The weight key: a weight typed in the search field is for the next
    // product scanned; with nothing typed, the selected line is weighed.
    void enter_weight();

private slots:
    void handle_cell_edit(QTableWidgetItem* item);
    void settle_customer_text();
    void handle_customer_changed(int index);
    void resume_held_sale(QListWidgetItem* item) { m_actions.resume_held_sale(item); }

protected:
    // A scan typed into the customer field (see scan_into_customer_field).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class PosActions;

    QWidget* build_left_panel();
    QWidget* build_right_panel();
    void lookup(const QString& text);
    bool take_scan_from_customer_field();
    void scan_into_customer_field(const QString& code);
    void select_customer(std::optional<qint64> id);
    bool apply_cell_edit(qint64 id, int column, const QString& typed);
    // A rate other than the catalogue's, or a discount over the operator's
    // limit, typed into a line: allowed by their rights, or once a manager
    // approves it. False (the cashier told why) when it is not applied.
    bool may_set_rate(qint64 id, double rate);
    bool may_set_discount(qint64 id, double discount);
    // The cart dropped without a sale, recorded, as the operator's right
    // allows or a manager approves; `confirm` asks the operator first.
    // False when the cart stays.
    bool drop_cart(bool confirm);
    bool finish_cell_edit();
    template <typename ProductRecord>
    void add_product_to_cart(const ProductRecord& product, double quantity = 1.0);
    // A product found by a scan or a search: one unit, or the weight typed
    // before it (refused for goods not sold by weight).
    template <typename ProductRecord> void add_found_product(const ProductRecord& product);
    // Reads a weight as the cashier types it; warns and gives nothing when it is none.
    std::optional<double> typed_weight(const QString& typed);
    void show_pending_weight();
    // A label printed by the shop's scale: its product by weight or price.
    // False when the code is no scale label (the caller goes on looking).
    bool add_scale_label(const QString& code);
    QString money(double value) const;

    OperatorRecord m_user;
    PosCart m_cart;
    std::optional<qint64> m_customer_id;
    QString m_currency = QStringLiteral("$");
    SettingsMap m_settings;
    PosActions m_actions{*this};
    PosCart::Totals m_totals;
    double m_total_discount = 0.0;
    // The line the last scan or edit touched, to be scrolled into view.
    std::optional<qint64> m_touched_line;
    bool m_edit_clean = true;
    // A weight typed before its product was scanned.
    std::optional<double> m_pending_weight;
    // Tells a scan into the customer field from a person typing a name.
    KeyBurst m_customer_keys;
    // A manager's approvals for this cart: its rates and its discounts.
    std::optional<quint64> m_price_approval;
    std::optional<quint64> m_discount_approval;

    TillPrinter* m_printer = nullptr;
    ScanInput* m_scan = nullptr;
    CartTable* m_table = nullptr;
    QLabel* m_weight_note = nullptr;
    QComboBox* m_customers = nullptr;
    QLabel* m_loyalty = nullptr;
    QLabel* m_subtotal = nullptr;
    QLabel* m_tax_label = nullptr;
    QLabel* m_tax = nullptr;
    QLabel* m_discount = nullptr;
    QLabel* m_net = nullptr;
    QListWidget* m_held = nullptr;
    QPushButton* m_x_report_button = nullptr;
    QPushButton* m_close_button = nullptr;
};
