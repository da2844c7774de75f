#include "controllers/sales_controller.h"

#include "controllers/gst.h"
#include "controllers/gst_profile.h"
#include "controllers/loyalty.h"
#include "controllers/operation.h"
#include "controllers/operator_names.h"
#include "controllers/rights.h"
#include "controllers/sale_line_gst.h"
#include "controllers/sale_overrides.h"
#include "controllers/tenders.h"
#include "controllers/till_sessions.h"
#include "database/connection.h"
#include "database/stock_ledger.h"
#include "number_format.h"
#include "timestamps.h"

#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <unordered_map>

namespace {

// A cart line whose product no longer exists ends the checkout with its own message.
class ProductMissing final : public std::runtime_error
{
public:
    explicit ProductMissing(qint64 id)
        : std::runtime_error(QStringLiteral("Product ID %1 not found.").arg(id).toStdString())
    {
    }
};

// A sale the shop does not take (points that do not cover it): refused with
// its own message, and nothing of it is kept.
class CheckoutRefused final : public std::runtime_error
{
public:
    explicit CheckoutRefused(const QString& why) : std::runtime_error(why.toStdString()) {}
};

void check_numbers(const CheckoutRequest& r)
{
    require_number(r.total_amount, "total_amount");
    require_number(r.discount_amount, "discount_amount");
    require_number(r.tax_amount, "tax_amount");
    require_number(r.net_amount, "net_amount");
    for (const auto& tender : r.tenders) {
        require_number(tender.amount, "amount");
        require_number(tender.received, "received");
    }
    for (const auto& line : r.items) {
        require_number(line.quantity, "quantity");
        require_number(line.unit_price, "unit_price");
        require_number(line.tax_amount, "tax_amount");
        require_number(line.discount_amount, "discount_amount");
        require_number(line.total_amount, "total_amount");
    }
}

// One point for every 10 of the net as the receipt shows it (rounded to
// cents): four lines that sum to 39.999999999999993 print as 40.00 and earn 4.
// A negative or non-finite net earns nothing; a net whose points would not fit
// a 64-bit integer is refused rather than wrapped into a negative balance.
qint64 earned_points(double net_amount)
{
    if (!std::isfinite(net_amount) || net_amount <= 0.0)
        return 0;
    bool fits = false;
    const qint64 cents =
        number_format::fixed(net_amount, 2).remove(QLatin1Char('.')).toLongLong(&fits);
    if (!fits)
        throw std::overflow_error("loyalty points for this sale are out of range");
    return cents / 1000;
}

QDateTime stored_time(const QString& text)
{
    return timestamps::from_stored(text).value_or(QDateTime());
}

std::optional<QString> setting(Session& s, const char* key)
{
    auto row = s.query("SELECT value FROM settings WHERE \"key\" = ?", QLatin1String(key));
    if (!row.executeStep())
        return std::nullopt;
    return column::text(row.getColumn(0));
}

// The lines with their money to the paisa, by the rule the screen shows money
// by, and the sale's totals as the sums of those lines. An amount the caller
// puts on the sale beyond its lines (a discount on the whole bill) is kept,
// itself to the paisa.
struct RoundedSale
{
    std::vector<CheckoutLine> lines;
    double total_amount = 0.0;
    double discount_amount = 0.0;
    double tax_amount = 0.0;
    double net_amount = 0.0;
};

RoundedSale rounded(const CheckoutRequest& r)
{
    using number_format::cents;
    RoundedSale sale;
    double raw_total = 0.0, raw_discount = 0.0, raw_tax = 0.0, raw_net = 0.0;
    for (CheckoutLine line : r.items) {
        raw_total += line.total_amount - line.tax_amount;
        raw_discount += line.discount_amount;
        raw_tax += line.tax_amount;
        raw_net += line.total_amount;
        line.unit_price = cents(line.unit_price);
        line.tax_amount = cents(line.tax_amount);
        line.discount_amount = cents(line.discount_amount);
        line.total_amount = cents(line.total_amount);
        sale.total_amount += line.total_amount - line.tax_amount;
        sale.discount_amount += line.discount_amount;
        sale.tax_amount += line.tax_amount;
        sale.net_amount += line.total_amount;
        sale.lines.push_back(line);
    }
    sale.total_amount = cents(sale.total_amount + cents(r.total_amount - raw_total));
    sale.discount_amount = cents(sale.discount_amount + cents(r.discount_amount - raw_discount));
    sale.tax_amount = cents(sale.tax_amount + cents(r.tax_amount - raw_tax));
    sale.net_amount = cents(sale.net_amount + cents(r.net_amount - raw_net));
    return sale;
}

struct Buyer
{
    QString name = QStringLiteral("Walk-in Customer");
    std::optional<QString> phone = QString();
    std::optional<QString> address = QString();
    qint64 balance = 0;
    bool known = false;
    double credit_limit = 0.0; // what the customer may owe the shop
    double balance_due = 0.0;  // what they owe now
    QString gstin;             // empty when none
    QString state_code;        // empty when none
};

Buyer find_buyer(Session& s, std::optional<qint64> customer_id)
{
    Buyer buyer;
    if (customer_id.value_or(0) == 0)
        return buyer;
    auto customer = s.query("SELECT name, phone, address, IFNULL(loyalty_points, 0), gstin, "
                            "state_code, IFNULL(credit_limit, 0), IFNULL(balance_due, 0) "
                            "FROM customers WHERE id = ?",
                            *customer_id);
    if (customer.executeStep()) {
        buyer.name = column::text(customer.getColumn(0));
        buyer.phone = column::opt_text(customer.getColumn(1));
        buyer.address = column::text(customer.getColumn(2));
        buyer.balance = column::integer(customer.getColumn(3));
        buyer.known = true;
        buyer.gstin = column::text(customer.getColumn(4));
        buyer.state_code = column::text(customer.getColumn(5));
        buyer.credit_limit = column::real(customer.getColumn(6));
        buyer.balance_due = column::real(customer.getColumn(7));
    }
    return buyer;
}

// Whom the document names: the particulars typed in at the till, else the
// customer's own.
struct Particulars
{
    QString name;
    QString address;
    QString state_code;
    QString gstin;
};

Particulars particulars(const Buyer& buyer, const CheckoutRequest& r)
{
    Particulars named{buyer.name, buyer.address.value_or(QString()), buyer.state_code,
                      gst::normalized_gstin(buyer.gstin)};
    if (!gst::is_valid_gstin(named.gstin))
        named.gstin.clear();
    if (r.buyer) {
        if (!r.buyer->name.trimmed().isEmpty())
            named.name = r.buyer->name.trimmed();
        if (!r.buyer->address.trimmed().isEmpty())
            named.address = r.buyer->address.trimmed();
        if (!r.buyer->state_code.trimmed().isEmpty())
            named.state_code = r.buyer->state_code.trimmed();
    }
    return named;
}

// A state that is no GST state would put the wrong tax heads on the invoice;
// a large invoice to a buyer without a GSTIN must name them.
void check_particulars(const gst::Shop& shop, const Particulars& named, double invoice_value)
{
    if (!named.state_code.isEmpty() && !gst::state_name(named.state_code))
        throw CheckoutRefused(QStringLiteral("The buyer's state code %1 is not a GST state code.")
                                  .arg(named.state_code));
    if (!gst::needs_buyer_particulars(shop.registration, invoice_value, named.gstin))
        return;
    if (named.name.trimmed().isEmpty() || named.name == QLatin1String("Walk-in Customer") ||
        named.address.trimmed().isEmpty() || named.state_code.isEmpty())
        throw CheckoutRefused(
            QStringLiteral("An invoice of %1 or more to a buyer without a GSTIN must name the "
                           "buyer: enter the buyer's name, address and state.")
                .arg(number_format::fixed(gst::kNamedBuyerValue, 2)));
}

std::optional<QString> or_null(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// The customer's points after this sale: points paid with are taken off, and
// what was paid with something else earns.
qint64 balance_after(Session& s, const Buyer& buyer, const std::vector<Tender>& paid, double net)
{
    const double by_points = tenders::amount_of(paid, tenders::kPoints);
    const qint64 earned = earned_points(net - by_points);
    if (buyer.balance > std::numeric_limits<qint64>::max() - earned)
        throw std::overflow_error("loyalty points for this sale are out of range");
    if (by_points <= 0.0)
        return buyer.balance + earned;
    if (!buyer.known)
        throw CheckoutRefused(loyalty::no_customer_text());
    const double value = loyalty::point_value(setting(s, "loyalty_point_value"));
    const auto needed = loyalty::points_for(by_points, value);
    if (!needed)
        throw std::overflow_error("loyalty points for this sale are out of range");
    if (*needed > buyer.balance) {
        throw CheckoutRefused(loyalty::short_balance_text(
            buyer.name, buyer.balance, *needed, by_points, value,
            setting(s, "currency_symbol").value_or(QStringLiteral("$"))));
    }
    return buyer.balance - *needed + earned;
}

// What the customer owes after this sale: the part put on their account,
// which must stay within their credit limit.
double balance_due_after(Session& s, const Buyer& buyer, const std::vector<Tender>& paid)
{
    const double on_account = tenders::amount_of(paid, tenders::kCredit);
    if (on_account <= 0.0)
        return buyer.balance_due;
    if (!buyer.known)
        throw CheckoutRefused(tenders::no_customer_text());
    const auto limit = tenders::paise(buyer.credit_limit).value_or(0);
    const auto due = tenders::paise(buyer.balance_due).value_or(0);
    if (due + *tenders::paise(on_account) > limit) {
        throw CheckoutRefused(
            tenders::over_limit_text(buyer.name, buyer.credit_limit, buyer.balance_due, on_account,
                                     setting(s, "currency_symbol").value_or(QStringLiteral("$"))));
    }
    return number_format::cents(buyer.balance_due + on_account);
}

// The request's tenders to the paisa; a request without any pays the whole
// payable in its payment method.
std::vector<Tender> tenders_of(const CheckoutRequest& r, double net)
{
    if (!r.tenders.empty())
        return tenders::rounded(r.tenders);
    const QString method = r.payment_method.isEmpty() ? tenders::kCash : r.payment_method;
    return {Tender{method, net, net}};
}

// A bill's product as the checkout reads it, once for all its lines and
// checks; its stock follows what the bill's earlier lines took.
struct BillProduct
{
    sale_overrides::Listed listed;
    QString sku;
    QString barcode;
    double tax_rate = 0.0;
    double stock = 0.0;
    double unit_cost = 0.0;
    QString hsn_code;
    QString unit;
    bool tax_exempt = false;
    bool sold_by_weight = false;
};

// The bill's products, each read from the store the first time it is asked for.
class BillProducts
{
public:
    explicit BillProducts(Session& s)
        : m_read(s.query("SELECT name, sku, barcode, tax_rate, stock_qty, purchase_price, "
                         "hsn_code, unit, IFNULL(tax_exempt, 0), IFNULL(sold_by_weight, 0), "
                         "selling_price, discount FROM products WHERE id = ?"))
    {
    }

    // Nothing when no product has that id.
    BillProduct* find(qint64 id)
    {
        auto [at, added] = m_products.try_emplace(id);
        if (added) {
            Session::rebind(m_read, id);
            if (m_read.executeStep()) {
                BillProduct p;
                p.listed.name = column::text(m_read.getColumn(0));
                p.sku = column::text(m_read.getColumn(1));
                p.barcode = column::text(m_read.getColumn(2));
                p.tax_rate = column::real(m_read.getColumn(3));
                p.stock = column::real(m_read.getColumn(4));
                p.unit_cost = column::real(m_read.getColumn(5));
                p.hsn_code = column::text(m_read.getColumn(6));
                p.unit = column::text(m_read.getColumn(7));
                p.tax_exempt = column::integer(m_read.getColumn(8)) != 0;
                p.sold_by_weight = column::integer(m_read.getColumn(9)) != 0;
                p.listed.selling_price = column::real(m_read.getColumn(10));
                p.listed.discount = column::real(m_read.getColumn(11));
                at->second = std::move(p);
            }
            m_read.reset();
        }
        return at->second ? &*at->second : nullptr;
    }

private:
    SQLite::Statement m_read;
    std::unordered_map<qint64, std::optional<BillProduct>> m_products;
};

InvoiceRecord record_checkout(Session& s, const CheckoutRequest& r,
                              sale_overrides::Approvers& approved)
{
    check_numbers(r);
    BillProducts products(s);
    // A rate or a discount the operator may not give alone is refused
    // before anything is written, unless a manager approved it.
    const sale_overrides::Overrides overrides =
        sale_overrides::of(r, [&](qint64 id) -> const sale_overrides::Listed* {
            const BillProduct* p = products.find(id);
            return p ? &p->listed : nullptr;
        });
    approved = sale_overrides::approvers(r, overrides);
    const RoundedSale sale = rounded(r);
    const std::vector<Tender> paid = tenders_of(r, sale.net_amount);
    // Tenders the caller made up are checked; the whole payable in one
    // method is paid by construction.
    if (!r.tenders.empty()) {
        if (const auto why = tenders::refusal(paid, sale.net_amount))
            throw CheckoutRefused(*why);
    }
    // Whether the points and the credit cover the sale is known before
    // anything is written.
    const Buyer buyer = find_buyer(s, r.customer_id);
    const qint64 balance = buyer.known || tenders::amount_of(paid, tenders::kPoints) > 0.0
                               ? balance_after(s, buyer, paid, sale.net_amount)
                               : 0;
    const double balance_due = balance_due_after(s, buyer, paid);
    const QString method = tenders::method_name(paid);

    InvoiceRecord invoice;
    invoice.invoice_number = SalesController::generate_invoice_number(s);

    {
        const QString cashier = operator_names::of(s, r.user_id);
        invoice.cashier_name = cashier.isEmpty() ? QStringLiteral("System") : cashier;
    }

    // Where the goods go decides the tax heads: the line's tax as the till
    // charged it is split into CGST and SGST within the shop's state, or is
    // IGST for another.
    const gst::Shop shop = gst::shop(gst_profile::read_settings(s));
    const Particulars named = particulars(buyer, r);
    check_particulars(shop, named, sale.net_amount);
    const QString place = gst::place_of_supply(shop.state_code, named.gstin, named.state_code);
    const gst::Supply supply = gst::supply(shop, place);

    const QString created_at = timestamps::now_stored();
    const qint64 session_id = till_sessions::open_session_id(s, r.user_id);
    sale_overrides::record(s, r.user_id, invoice.invoice_number, overrides, approved);
    invoice.sale_id = s.insert(
        "INSERT INTO sales (invoice_number, user_id, customer_id, total_amount, discount_amount, "
        "tax_amount, net_amount, payment_method, payment_status, status, created_at, "
        "gst_registration, supplier_gstin, place_of_supply, buyer_name, buyer_address, "
        "buyer_state, buyer_gstin, session_id) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'Paid', 'Completed', ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        invoice.invoice_number, r.user_id, r.customer_id, sale.total_amount, sale.discount_amount,
        sale.tax_amount, sale.net_amount, method, created_at,
        gst::registration_name(shop.registration), or_null(shop.gstin), or_null(place), named.name,
        or_null(named.address), or_null(named.state_code), or_null(named.gstin), session_id);
    for (const Tender& tender : paid) {
        s.exec("INSERT INTO sale_payments (sale_id, tender, amount, received, change_given) "
               "VALUES (?, ?, ?, ?, ?)",
               invoice.sale_id, tender.name, tender.amount, tender.received,
               number_format::cents(tender.change()));
    }
    invoice.payments = paid;
    invoice.registration = gst::registration_name(shop.registration);
    invoice.supplier_gstin = shop.gstin;
    invoice.place_of_supply = place;
    invoice.buyer_gstin = named.gstin;
    invoice.buyer_state = named.state_code;
    invoice.created_at = stored_time(created_at);
    invoice.total_amount = sale.total_amount;
    invoice.discount_amount = sale.discount_amount;
    invoice.tax_amount = sale.tax_amount;
    invoice.net_amount = sale.net_amount;
    invoice.payment_method = method;

    const QString notes = QStringLiteral("Sold via Invoice %1").arg(invoice.invoice_number);
    // Each line runs the same statements: prepared once for the whole bill.
    auto take_stock = s.query("UPDATE products SET stock_qty = ? WHERE id = ?");
    auto add_item =
        s.query("INSERT INTO sale_items (sale_id, product_id, quantity, unit_price, tax_rate, "
                "tax_amount, discount_amount, total_amount, unit_cost, product_name, hsn_code, "
                "unit, taxable_value, cgst_amount, sgst_amount, igst_amount, gst_rate, tax_exempt) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    LedgerRows ledger(s);
    for (const auto& line : sale.lines) {
        BillProduct* product = products.find(line.product_id);
        if (!product)
            throw ProductMissing(line.product_id);
        InvoiceItem item;
        item.product_id = line.product_id;
        item.product_name = product->listed.name;
        item.product_sku = product->sku;
        item.product_barcode = product->barcode;
        item.tax_rate = product->tax_rate;
        item.quantity = line.quantity;
        item.unit_price = line.unit_price;
        item.tax_amount = line.tax_amount;
        item.discount_amount = line.discount_amount;
        item.total_amount = line.total_amount;
        item.hsn_code = product->hsn_code;
        item.unit = product->unit;
        if (item.unit.isEmpty())
            item.unit = gst::default_unit();
        item.tax_exempt = product->tax_exempt;
        item.sold_by_weight = product->sold_by_weight;
        item.taxable_value = number_format::cents(line.total_amount - line.tax_amount);
        const gst::Heads heads = gst::split(line.tax_amount, supply.same_state);
        item.cgst_amount = heads.cgst;
        item.sgst_amount = heads.sgst;
        item.igst_amount = heads.igst;
        item.gst_rate = supply.registration == gst::Registration::Regular && !item.tax_exempt
                            ? item.tax_rate
                            : 0.0;

        // The line keeps what the goods cost today: a later purchase at
        // another price must not change this sale's profit.
        const double unit_cost = product->unit_cost;
        product->stock = stored_stock(product->stock - line.quantity);
        Session::rebind(take_stock, product->stock, line.product_id);
        take_stock.exec();
        ledger.add(line.product_id, -line.quantity, "Sale", invoice.invoice_number, notes,
                   created_at);
        Session::rebind(add_item, invoice.sale_id, line.product_id, line.quantity, line.unit_price,
                        item.tax_rate, line.tax_amount, line.discount_amount, line.total_amount,
                        unit_cost, item.product_name,
                        item.hsn_code.isEmpty() ? std::nullopt
                                                : std::optional<QString>(item.hsn_code),
                        item.unit, item.taxable_value, item.cgst_amount, item.sgst_amount,
                        item.igst_amount, item.gst_rate, item.tax_exempt);
        add_item.exec();
        invoice.items.push_back(std::move(item));
    }

    invoice.customer_name = named.name;
    invoice.customer_phone = buyer.phone;
    invoice.customer_address = named.address;
    if (buyer.known && balance != buyer.balance) {
        s.exec("UPDATE customers SET loyalty_points = ? WHERE id = ?", balance, *r.customer_id);
    }
    if (buyer.known && balance_due != buyer.balance_due) {
        s.exec("UPDATE customers SET balance_due = ? WHERE id = ?", balance_due, *r.customer_id);
    }
    return invoice;
}

// The sale's GST particulars (columns 15 to 22 of the reprint's query). A
// sale recorded before they were kept reads the shop as it is now, supplied
// within its own state.
void read_particulars(Session& s, SQLite::Statement& sale, InvoiceRecord& r)
{
    if (const auto registration = column::opt_text(sale.getColumn(15))) {
        r.registration = *registration;
        r.supplier_gstin = column::text(sale.getColumn(16));
        r.place_of_supply = column::text(sale.getColumn(17));
        r.customer_name = column::text(sale.getColumn(18));
        r.customer_address = column::text(sale.getColumn(19));
        r.buyer_state = column::text(sale.getColumn(20));
        r.buyer_gstin = column::text(sale.getColumn(21));
    } else {
        const gst::Shop shop = gst::shop(gst_profile::read_settings(s));
        r.registration = gst::registration_name(shop.registration);
        r.supplier_gstin = shop.gstin;
        r.place_of_supply = shop.state_code;
    }
    if (!sale.getColumn(22).isNull()) {
        r.copy = InvoiceRecord::Copy::Duplicate;
        r.printed_at = QDateTime::currentDateTime();
    }
}

// The sale's tenders as recorded; a sale recorded before they were kept was
// paid whole in its payment method.
std::vector<Tender> recorded_payments(Session& s, const InvoiceRecord& r)
{
    std::vector<Tender> list;
    auto row = s.query("SELECT tender, amount, received FROM sale_payments WHERE sale_id = ? "
                       "ORDER BY id",
                       r.sale_id);
    while (row.executeStep()) {
        list.push_back(Tender{column::text(row.getColumn(0)), column::real(row.getColumn(1)),
                              column::real(row.getColumn(2))});
    }
    if (list.empty()) {
        const QString method = r.payment_method.isEmpty() ? tenders::kCash : r.payment_method;
        list.push_back(Tender{method, r.net_amount, r.net_amount});
    }
    return list;
}

} // namespace

QString SalesController::generate_invoice_number(Session& session)
{
    const qint64 last = session.scalar_int("SELECT MAX(id) FROM sales").value_or(0);
    return QStringLiteral("INV-%1").arg(last + 1, 4, 10, QLatin1Char('0'));
}

CheckoutResult SalesController::process_checkout(const CheckoutRequest& request)
{
    try {
        sale_overrides::Approvers approved;
        InvoiceRecord invoice =
            get_db_session([&](Session& s) { return record_checkout(s, request, approved); });
        // The sale is kept: the approvals it used are spent.
        if (approved.price)
            rights::spend(*request.price_approval);
        if (approved.discount)
            rights::spend(*request.discount_approval);
        logger::info(
            QStringLiteral("Transaction completed. Invoice: %1").arg(invoice.invoice_number));
        return {true, QString(), std::move(invoice)};
    } catch (const ProductMissing& e) {
        const QString text = QString::fromUtf8(e.what());
        logger::error(QStringLiteral("Error executing checkout transaction: ") + text);
        return {false, text, std::nullopt};
    } catch (const CheckoutRefused& e) {
        const QString text = QString::fromUtf8(e.what());
        logger::warning(QStringLiteral("Checkout refused: ") + text);
        return {false, text, std::nullopt};
    } catch (const rights::Denied& e) {
        logger::warning(QStringLiteral("Checkout refused: ") + e.message());
        return {false, e.message(), std::nullopt};
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what());
        logger::error(QStringLiteral("Error executing checkout transaction: ") + text);
        return {false, QStringLiteral("Checkout failed: ") + text, std::nullopt};
    }
}

std::optional<InvoiceRecord> SalesController::reprint_invoice(const QString& invoice_number)
{
    return run_operation(
        [&] {
            return get_db_read_session([&](Session& s) -> std::optional<InvoiceRecord> {
                auto sale = s.query(
                    "SELECT s.id, s.invoice_number, s.created_at, s.total_amount, "
                    "s.discount_amount, s.tax_amount, s.net_amount, s.payment_method, "
                    "u.id, u.full_name, s.customer_id, c.id, c.name, c.phone, c.address, "
                    "s.gst_registration, s.supplier_gstin, s.place_of_supply, s.buyer_name, "
                    "s.buyer_address, s.buyer_state, s.buyer_gstin, s.first_printed_at, "
                    "u.username "
                    "FROM sales s LEFT JOIN users u ON u.id = s.user_id "
                    "LEFT JOIN customers c ON c.id = s.customer_id WHERE s.invoice_number = ?",
                    invoice_number);
                if (!sale.executeStep())
                    return std::nullopt;
                InvoiceRecord r;
                r.sale_id = column::integer(sale.getColumn(0));
                r.invoice_number = column::text(sale.getColumn(1));
                r.created_at = stored_time(column::text(sale.getColumn(2)));
                r.total_amount = column::real(sale.getColumn(3));
                r.discount_amount = column::real(sale.getColumn(4));
                r.tax_amount = column::real(sale.getColumn(5));
                r.net_amount = column::real(sale.getColumn(6));
                r.payment_method = column::text(sale.getColumn(7));
                // The operator who made the sale, whoever reprints it; a sale
                // whose operator the store no longer knows names none.
                r.cashier_name = operator_names::shown(column::text(sale.getColumn(9)),
                                                       column::text(sale.getColumn(23)));
                if (sale.getColumn(11).isNull()) {
                    r.customer_name = QStringLiteral("Walk-in Customer");
                    r.customer_phone = QString();
                    r.customer_address = QString();
                } else {
                    r.customer_name = column::text(sale.getColumn(12));
                    r.customer_phone = column::opt_text(sale.getColumn(13));
                    r.customer_address = column::opt_text(sale.getColumn(14));
                }
                read_particulars(s, sale, r);
                r.payments = recorded_payments(s, r);

                // What the line recorded of its document; a line recorded
                // before that was kept reads the product as it is now.
                auto lines = s.query(
                    "SELECT si.product_id, p.id, COALESCE(si.product_name, p.name), p.sku, "
                    "si.quantity, si.unit_price, si.tax_rate, si.tax_amount, si.total_amount, "
                    "CASE WHEN si.product_name IS NULL THEN p.hsn_code ELSE si.hsn_code END, "
                    "COALESCE(si.unit, p.unit), si.taxable_value, si.cgst_amount, "
                    "si.sgst_amount, si.igst_amount, si.gst_rate, "
                    "COALESCE(si.tax_exempt, p.tax_exempt, 0), si.discount_amount, p.barcode, "
                    "IFNULL(p.sold_by_weight, 0) "
                    "FROM sale_items si "
                    "LEFT JOIN products p ON p.id = si.product_id WHERE si.sale_id = ? ORDER BY "
                    "si.id",
                    r.sale_id);
                while (lines.executeStep()) {
                    if (lines.getColumn(1).isNull())
                        throw std::runtime_error("a product of the invoice no longer exists");
                    InvoiceItem item;
                    item.product_id = column::integer(lines.getColumn(0));
                    item.product_name = column::text(lines.getColumn(2));
                    item.product_sku = column::text(lines.getColumn(3));
                    item.quantity = column::real(lines.getColumn(4));
                    item.unit_price = column::real(lines.getColumn(5));
                    item.tax_rate = column::real(lines.getColumn(6));
                    item.tax_amount = column::real(lines.getColumn(7));
                    item.total_amount = column::real(lines.getColumn(8));
                    item.hsn_code = column::text(lines.getColumn(9));
                    item.unit = column::text(lines.getColumn(10));
                    if (item.unit.isEmpty())
                        item.unit = gst::default_unit();
                    item.tax_exempt = column::integer(lines.getColumn(16)) != 0;
                    // A reprint is the same document as the original: the
                    // line's discount as recorded, the product's barcode.
                    item.discount_amount = column::real(lines.getColumn(17));
                    item.product_barcode = column::opt_text(lines.getColumn(18));
                    item.sold_by_weight = column::integer(lines.getColumn(19)) != 0;
                    sale_line_gst::Recorded recorded;
                    recorded.taxable_value = column::opt_real(lines.getColumn(11));
                    recorded.cgst = column::real(lines.getColumn(12));
                    recorded.sgst = column::real(lines.getColumn(13));
                    recorded.igst = column::real(lines.getColumn(14));
                    recorded.gst_rate = column::real(lines.getColumn(15));
                    recorded.total_amount = item.total_amount;
                    recorded.tax_amount = item.tax_amount;
                    recorded.tax_rate = item.tax_rate;
                    const sale_line_gst::Figures figures = sale_line_gst::figures(recorded);
                    item.taxable_value = figures.taxable_value;
                    item.cgst_amount = figures.cgst;
                    item.sgst_amount = figures.sgst;
                    item.igst_amount = figures.igst;
                    item.gst_rate = figures.gst_rate;
                    r.items.push_back(std::move(item));
                }
                return r;
            });
        },
        [](const QString& e) -> std::optional<InvoiceRecord> {
            logger::error(QStringLiteral("Error fetching invoice details for reprint: ") + e);
            return std::nullopt;
        });
}

bool SalesController::record_print(InvoiceRecord& invoice)
{
    return run_operation(
        [&] {
            return get_db_session([&](Session& s) {
                const QString now = timestamps::now_stored();
                const bool original =
                    s.exec("UPDATE sales SET first_printed_at = ? WHERE id = ? AND "
                           "first_printed_at IS NULL",
                           now, invoice.sale_id) == 1;
                invoice.copy =
                    original ? InvoiceRecord::Copy::Original : InvoiceRecord::Copy::Duplicate;
                invoice.printed_at = stored_time(now).toLocalTime();
                return true;
            });
        },
        [](const QString& e) {
            logger::error(QStringLiteral("Error recording the print of an invoice: ") + e);
            return false;
        });
}

std::vector<RecentSale> SalesController::get_recent_sales(int limit)
{
    return run_operation(
        [&] {
            return get_db_read_session([&](Session& s) {
                auto row = s.query("SELECT s.invoice_number, u.full_name, c.name, s.net_amount, "
                                   "s.payment_method, s.status, s.created_at FROM sales s "
                                   "LEFT JOIN users u ON u.id = s.user_id "
                                   "LEFT JOIN customers c ON c.id = s.customer_id "
                                   "ORDER BY s.created_at DESC, s.id DESC LIMIT ?",
                                   limit);
                std::vector<RecentSale> list;
                while (row.executeStep()) {
                    RecentSale sale;
                    sale.invoice_number = column::text(row.getColumn(0));
                    sale.cashier =
                        column::opt_text(row.getColumn(1)).value_or(QStringLiteral("System"));
                    sale.customer = column::opt_text(row.getColumn(2))
                                        .value_or(QStringLiteral("Walk-in Customer"));
                    sale.net_amount = column::real(row.getColumn(3));
                    sale.payment_method = column::text(row.getColumn(4));
                    sale.status = column::text(row.getColumn(5));
                    sale.created_at = timestamps::to_local_text(column::text(row.getColumn(6)),
                                                                QStringLiteral("yyyy-MM-dd HH:mm"));
                    list.push_back(std::move(sale));
                }
                return list;
            });
        },
        [](const QString& e) {
            logger::error(QStringLiteral("Error fetching recent sales: ") + e);
            return std::vector<RecentSale>{};
        });
}
