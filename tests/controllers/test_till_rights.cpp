/*
 * Checks which till actions each role may take alone, which need a manager's approval, and what
 * the audit log records for them. perform carries out each Action as a given user, with an
 * optional approval, through the sales, cart-void and returns controllers. right_of and audited_as
 * give the right an action needs and the audit action it should leave. role_may states the
 * expected role defaults independently of the program. The table test crosses every action with
 * every role and ticket, counting rows before and after; the other tests check logged before/after
 * figures, that a refused sale keeps its approval, and that an approval is bound to one operator.
 */
#include "controllers/audit.h"
#include "controllers/cart_voids.h"
#include "controllers/product_controller.h"
#include "controllers/returns.h"
#include "controllers/rights.h"
#include "controllers/sales_controller.h"
#include "database/connection.h"
#include "operator_bed.h"
#include "store_probe.h"
#include "test_store.h"

#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// What an operator does at the till that their role may not allow.
enum class Action {
    PlainSale,         // the catalogue's rates, no discount
    CatalogueDiscount, // the product's own discount, above any role's limit
    // Sells at 35.00 a unit against the catalogue's 40.00.
    PriceChange,
    // 16.00 off a line of 80.00, which is 20 % of the line.
    LineDiscount,
    // 10.00 off the whole bill of 80.00.
    BillDiscount,
    // Empties an unsold cart of three units.
    EmptyCart,
    // Holds a one-unit cart, then voids the held cart.
    VoidHeldCart,
    // Takes one unit back from a sale the administrator makes just before.
    Return,
    // Voids that whole sale.
    Void,
};

// The manager's approval the operator brings.
enum class Ticket {
    None,
    // Granted for exactly the right the action needs.
    Granted,
    OtherRight, // granted, for another right
    UsedBefore, // granted, and already used by the same action once
};

} // namespace

// Registered so QTest columns can carry both enums, which must be declared above.
Q_DECLARE_METATYPE(Action)
Q_DECLARE_METATYPE(Ticket)

namespace {

constexpr qint64 kAdmin = 1; // the seeded administrator
// Catalogue selling price of both fixture products; perform and sale work out their amounts from
// it.
constexpr double kPrice = 40.0;

// Inserts the user straight into the table and returns the new id; the full name is "Full " plus
// the username.
qint64 add_operator(const QString& name, const QString& role)
{
    // The hashes are never checked here: approvals are granted directly.
    return get_db_session([&](Session& s) {
        return s.insert("INSERT INTO users (username, password_hash, role, full_name, is_active) "
                        "VALUES (?, 'unused', ?, ?, 1)",
                        name, role, u"Full "_s + name);
    });
}

// Saves through ProductController as the administrator, so the product goes through the program's
// own checks. qFatal stops the run if it fails, and the id is read back by barcode.
qint64 add_product(const QString& barcode, double discount_percent)
{
    ProductSaveRequest r;
    r.name = u"Product "_s + barcode;
    r.sku = u"T-"_s + barcode;
    r.barcode = barcode;
    r.selling_price = kPrice;
    r.discount = discount_percent;
    r.stock_qty = 1000;
    if (!ProductController::save_product(operator_bed::kAdministrator, r).ok)
        qFatal("fixture product not saved");
    return probe::integer("SELECT id FROM products WHERE barcode = ?", barcode);
}

// Two units at `rate`, the line's discount and the bill's on top.
CheckoutRequest sale(qint64 user, qint64 product, double rate, double line_discount,
                     double bill_discount = 0.0)
{
    CheckoutLine line;
    line.product_id = product;
    line.quantity = 2;
    line.unit_price = rate;
    line.discount_amount = line_discount;
    // Both units less the line discount: at 40.00 with 16.00 off, 64.00.
    line.total_amount = 2 * rate - line_discount;
    CheckoutRequest r;
    r.user_id = user;
    r.payment_method = u"Cash"_s;
    r.items = {line};
    // discount_amount adds both discounts, while total_amount takes only the bill discount off the
    // line total, e.g. 80.00 less 16.00 is 64.00, less 10.00 is 54.00.
    r.discount_amount = line_discount + bill_discount;
    r.total_amount = line.total_amount - bill_discount;
    r.net_amount = r.total_amount;
    return r;
}

// The right an action needs beyond selling, if any.
std::optional<Right> right_of(Action action)
{
    switch (action) {
    case Action::PriceChange:
        return Right::PriceAtTill;
    case Action::LineDiscount:
    case Action::BillDiscount:
        return Right::DiscountOverLimit;
    case Action::EmptyCart:
    case Action::VoidHeldCart:
        return Right::EmptyCart;
    case Action::Return:
    case Action::Void:
        return Right::ReturnsAndVoids;
    // PlainSale and CatalogueDiscount need no further right, so the table test expects them to go
    // through for every role.
    default:
        return std::nullopt;
    }
}

// Gives the audit action each right-bearing action should log, or an empty string for actions that
// log nothing.
QString audited_as(Action action)
{
    switch (action) {
    case Action::PriceChange:
        return audit::action::kPriceAtTill;
    case Action::LineDiscount:
    case Action::BillDiscount:
        return audit::action::kDiscountOverLimit;
    case Action::EmptyCart:
        return audit::action::kCartEmptied;
    case Action::VoidHeldCart:
        return audit::action::kHeldCartVoided;
    case Action::Return:
        return audit::action::kReturn;
    case Action::Void:
        return audit::action::kVoid;
    default:
        return QString();
    }
}

// Written out here rather than read from the program: the roles' defaults
// for the till's rights.
bool role_may(const QString& role, Right)
{
    // Only administrator and manager hold any of these rights, whichever right is asked; every
    // other role, cashier included, needs an approval.
    return role == rights::kAdministrator || role == rights::kManager;
}

qint64 count(const char* sql)
{
    return probe::integer(sql);
}

} // namespace

class TestTillRights : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void each_right_against_each_role_data();
    void each_right_against_each_role();
    void entries_say_what_changed();
    void a_refused_sale_leaves_the_approval_for_the_retry();
    void an_approval_for_another_operator_is_refused();

private:
    // Does the action as `user` with `approval`; true when it went through.
    bool perform(Action action, qint64 user, std::optional<quint64> approval);

    std::unique_ptr<TestStore> m_store;
    // Id of product 7001, which has no catalogue discount.
    qint64 m_product = 0;
    qint64 m_discounted = 0; // carries a catalogue discount of 20 %
    // The manager "meena", the usual approver.
    qint64 m_manager = 0;
};

void TestTillRights::init()
{
    m_store = std::make_unique<TestStore>();
    m_store->seed();
    // Called after the store is rebuilt and before any product, operator or approval is added.
    rights::forget();
    m_product = add_product(u"7001"_s, 0.0);
    m_discounted = add_product(u"7002"_s, 20.0);
    m_manager = add_operator(u"meena"_s, rights::kManager);
}

void TestTillRights::cleanup()
{
    m_store.reset();
}

bool TestTillRights::perform(Action action, qint64 user, std::optional<quint64> approval)
{
    switch (action) {
    case Action::PlainSale:
        return SalesController::process_checkout(sale(user, m_product, kPrice, 0.0)).ok;
    case Action::CatalogueDiscount:
        // 8.00 off each unit, as the catalogue gives it.
        return SalesController::process_checkout(sale(user, m_discounted, kPrice, 16.0)).ok;
    case Action::PriceChange: {
        // 35.00 a unit instead of the catalogue's 40.00, which needs PriceAtTill.
        CheckoutRequest r = sale(user, m_product, kPrice - 5.0, 0.0);
        r.price_approval = approval;
        return SalesController::process_checkout(r).ok;
    }
    case Action::LineDiscount: {
        CheckoutRequest r = sale(user, m_product, kPrice, 16.0); // 20 %
        r.discount_approval = approval;
        return SalesController::process_checkout(r).ok;
    }
    case Action::BillDiscount: {
        CheckoutRequest r = sale(user, m_product, kPrice, 0.0, 10.0); // 12.5 % of the bill
        r.discount_approval = approval;
        return SalesController::process_checkout(r).ok;
    }
    case Action::EmptyCart: {
        CartLine line;
        line.id = m_product;
        line.name = u"Product 7001"_s;
        line.quantity = 3;
        line.unit_price = kPrice;
        // The cart total passed is 3 × 40.00 = 120.00 for the three units.
        return cart_voids::empty_cart(user, {line}, 3 * kPrice, approval).ok;
    }
    case Action::VoidHeldCart: {
        CartLine line;
        line.id = m_product;
        line.name = u"Product 7001"_s;
        line.quantity = 1;
        line.unit_price = kPrice;
        // The cart is held first so there is something to void; held_sales keeps that row unless
        // the void goes through.
        const HoldResult held = SalesController::hold_sale({line});
        if (!held.ok)
            qFatal("fixture sale not held");
        return SalesController::void_held_sale(held.hold_id, user, approval).ok;
    }
    case Action::Return:
    case Action::Void: {
        // The administrator makes the sale, so it exists whatever the acting role; the user and
        // approval apply only to the return or void.
        const CheckoutResult sold =
            SalesController::process_checkout(sale(kAdmin, m_product, kPrice, 0.0));
        if (!sold.ok)
            qFatal("fixture sale not made");
        ReturnRequest back;
        back.sale_id = sold.invoice->sale_id;
        back.user_id = user;
        back.reason = u"Damaged"_s;
        back.approval = approval;
        if (action == Action::Void) {
            back.is_void = true;
        } else {
            // Looks the sale up again to get its first line's item id, and returns one unit of it.
            const auto returnable = returns::find_sale(sold.invoice->invoice_number);
            back.lines.push_back({returnable->lines.at(0).sale_item_id, 1.0, true});
        }
        return returns::record_return(back).ok;
    }
    }
    // Reached only for an Action value outside the cases above.
    return false;
}

void TestTillRights::each_right_against_each_role_data()
{
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("role");
    QTest::addColumn<Ticket>("ticket");
    const std::pair<Action, const char*> actions[] = {
        {Action::PlainSale, "plain sale"},
        {Action::CatalogueDiscount, "catalogue's discount"},
        {Action::PriceChange, "price changed"},
        {Action::LineDiscount, "line discount over the limit"},
        {Action::BillDiscount, "bill discount over the limit"},
        {Action::EmptyCart, "cart emptied"},
        {Action::VoidHeldCart, "held cart voided"},
        {Action::Return, "return"},
        {Action::Void, "void"},
    };
    const std::pair<Ticket, const char*> tickets[] = {
        {Ticket::None, "no approval"},
        {Ticket::Granted, "approved"},
        {Ticket::OtherRight, "approved for another right"},
        {Ticket::UsedBefore, "approval used twice"},
    };
    // One row per action, role and ticket, so each role in rights::roles() adds 36 rows (9 actions
    // × 4 tickets).
    for (const auto& [action, action_name] : actions) {
        for (const rights::RoleInfo& role : rights::roles()) {
            for (const auto& [ticket, ticket_name] : tickets) {
                QTest::addRow("%s, %s, %s", action_name, qPrintable(role.label), ticket_name)
                    << action << role.key << ticket;
            }
        }
    }
}

void TestTillRights::each_right_against_each_role()
{
    QFETCH(Action, action);
    QFETCH(QString, role);
    QFETCH(Ticket, ticket);
    // The administrator acts as the seeded admin, logged as "admin"; any other role gets a new
    // user "acting".
    const qint64 user = role == rights::kAdministrator ? kAdmin : add_operator(u"acting"_s, role);
    // The manager approves, unless the acting user is that manager, in which case the
    // administrator approves.
    const qint64 approver = user == m_manager ? kAdmin : m_manager;
    const std::optional<Right> right = right_of(action);
    std::optional<quint64> approval;
    if (ticket != Ticket::None) {
        // OtherRight tickets, and any ticket on an action needing no right, are granted for
        // DrawerWithoutSale, which none of these actions uses.
        const Right approved =
            ticket == Ticket::OtherRight || !right ? Right::DrawerWithoutSale : *right;
        approval = rights::grant_approval(user, approver, approved);
    }
    // The first attempt must go through, since the approval matches, and spends it; the measured
    // attempt below then carries the spent approval.
    if (ticket == Ticket::UsedBefore)
        QVERIFY(perform(action, user, approval));

    const bool has_right = !right || role_may(role, *right);
    // Allowed when the role holds the right or a fresh approval for that right is brought; a spent
    // or mismatched approval counts as none.
    const bool expected = has_right || ticket == Ticket::Granted;
    const qint64 sales = count("SELECT COUNT(*) FROM sales");
    const qint64 held = count("SELECT COUNT(*) FROM held_sales");
    const qint64 credit_notes = count("SELECT COUNT(*) FROM sale_returns");
    // Highest entry id so far; any entry above it was written by the action.
    const qint64 entries = count("SELECT IFNULL(MAX(id), 0) FROM audit_log");

    QCOMPARE(perform(action, user, approval), expected);

    // What the action does happened exactly when it was allowed.
    const qint64 new_sales = count("SELECT COUNT(*) FROM sales") - sales;
    const qint64 new_notes = count("SELECT COUNT(*) FROM sale_returns") - credit_notes;
    switch (action) {
    case Action::Return:
    case Action::Void:
        QCOMPARE(new_sales, qint64(1)); // the sale taken back from
        QCOMPARE(new_notes, qint64(expected ? 1 : 0));
        break;
    case Action::VoidHeldCart:
        // When allowed, the held cart's row is gone; when refused, it stays, one above the earlier
        // count.
        QCOMPARE(count("SELECT COUNT(*) FROM held_sales"), held + (expected ? 0 : 1));
        break;
    case Action::EmptyCart:
        QCOMPARE(new_sales, qint64(0));
        break;
    default:
        QCOMPARE(new_sales, qint64(expected ? 1 : 0));
    }

    // One entry for what needed the right, naming who approved it when the
    // operator lacked the right; nothing for a refusal or a plain sale.
    const std::vector<audit::Row> rows = audit::page({}, std::nullopt, 100);
    std::vector<audit::Row> added;
    for (const audit::Row& row : rows) {
        if (row.id > entries)
            added.push_back(row);
    }
    if (!right || !expected) {
        QVERIFY(added.empty());
        return;
    }
    QCOMPARE(added.size(), size_t(1));
    QCOMPARE(added[0].action, audited_as(action));
    QCOMPARE(added[0].user_name, role == rights::kAdministrator ? u"admin"_s : u"acting"_s);
    // When the operator holds the right, the entry names no approver, even if an approval was
    // brought.
    QCOMPARE(added[0].approved_by_name, has_right ? QString() : u"meena"_s);
}

void TestTillRights::entries_say_what_changed()
{
    const qint64 cashier = add_operator(u"asha"_s, rights::kCashier);
    CheckoutRequest r = sale(cashier, m_product, 35.5, 14.2); // 7.10 a unit off 35.50: 20 %
    // Both approvals are granted to the cashier by the manager before the sale, one for each right
    // it needs.
    r.price_approval = rights::grant_approval(cashier, m_manager, Right::PriceAtTill);
    r.discount_approval = rights::grant_approval(cashier, m_manager, Right::DiscountOverLimit);
    const CheckoutResult sold = SalesController::process_checkout(r);
    QVERIFY2(sold.ok, qPrintable(sold.message));
    const QString line = sold.invoice->invoice_number + u", Product 7001"_s;
    // Filters by user name and action, so each query finds only that sale's entry of one kind.
    const auto price = audit::page({u"asha"_s, audit::action::kPriceAtTill, {}, {}}, {}, 10);
    QCOMPARE(price.size(), size_t(1));
    QCOMPARE(price[0].record, line);
    // The catalogue rate 40.00 before, the rate charged 35.50 after.
    QCOMPARE(price[0].before, u"40.00"_s);
    QCOMPARE(price[0].after, u"35.50"_s);
    QCOMPARE(price[0].approved_by_name, u"meena"_s);
    const auto discount =
        audit::page({u"asha"_s, audit::action::kDiscountOverLimit, {}, {}}, {}, 10);
    QCOMPARE(discount.size(), size_t(1));
    QCOMPARE(discount[0].record, line);
    // Before is 2 × 35.50 = 71.00; after is 71.00 − 14.20 = 56.80, and 14.20 / 71.00 is 20.00 %.
    QCOMPARE(discount[0].before, u"71.00"_s);
    QCOMPARE(discount[0].after, u"56.80 (discount 14.20, 20.00%)"_s);
    QCOMPARE(discount[0].approved_by_name, u"meena"_s);

    // The catalogue's own discount is not the cashier's: only what they add is counted.
    CheckoutRequest more = sale(cashier, m_discounted, kPrice, 16.0 + 2.0);
    QVERIFY(SalesController::process_checkout(more).ok); // 2.00 of 80.00: within 5 %
    // 16.00 from the catalogue plus 8.00 more; the cashier's own 8.00 is 10 % of 80.00, with no
    // approval attached.
    more = sale(cashier, m_discounted, kPrice, 16.0 + 8.0);
    QCOMPARE(SalesController::process_checkout(more).message,
             rights::refusal(Right::DiscountOverLimit));
}

void TestTillRights::a_refused_sale_leaves_the_approval_for_the_retry()
{
    const qint64 cashier = add_operator(u"asha"_s, rights::kCashier);
    CheckoutRequest r = sale(cashier, m_product, 30.0, 0.0);
    r.price_approval = rights::grant_approval(cashier, m_manager, Right::PriceAtTill);
    // A copy of the line naming a product id with no row makes the whole checkout fail.
    CheckoutLine gone = r.items[0];
    gone.product_id = 999999;
    r.items.push_back(gone);
    QVERIFY(!SalesController::process_checkout(r).ok);
    // The failed sale logs no price change and leaves the approval unused.
    QCOMPARE(count("SELECT COUNT(*) FROM audit_log WHERE action = 'Price changed at till'"), 0);
    // The sale as it should have been, under the same approval; then it is spent.
    r.items.pop_back();
    QVERIFY(SalesController::process_checkout(r).ok);
    // The successful sale spent the approval, so the same request is now refused and only one sale
    // exists.
    QVERIFY(!SalesController::process_checkout(r).ok);
    QCOMPARE(count("SELECT COUNT(*) FROM sales"), 1);
}

void TestTillRights::an_approval_for_another_operator_is_refused()
{
    const qint64 asha = add_operator(u"asha"_s, rights::kCashier);
    const qint64 ravi = add_operator(u"ravi"_s, rights::kCashier);
    const quint64 for_asha = rights::grant_approval(asha, m_manager, Right::EmptyCart);
    CartLine line;
    line.id = m_product;
    line.name = u"Product 7001"_s;
    line.quantity = 1;
    line.unit_price = kPrice;
    // The approval names asha, so ravi presenting it gets the standard EmptyCart refusal, and the
    // refused attempt does not spend it.
    const OpResult by_ravi = cart_voids::empty_cart(ravi, {line}, kPrice, for_asha);
    QVERIFY(!by_ravi.ok);
    QCOMPARE(by_ravi.message, rights::refusal(Right::EmptyCart));
    // Still good for the one it was given to.
    QVERIFY(cart_voids::empty_cart(asha, {line}, kPrice, for_asha).ok);
}

QTEST_MAIN(TestTillRights)
#include "test_till_rights.moc"
