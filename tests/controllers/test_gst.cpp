/*
 * Checks the GST module as plain functions with no database: GSTIN validation and normalising,
 * state codes, how the registration and the place of supply split a line's tax into heads,
 * rounding of tax-exclusive and price-inclusive lines, exempt goods, the document title, HSN code
 * checks and reading the registration from settings. Most tests are data-driven, each row pairing
 * inputs with the expected fault, title or amount. Amounts are compared in whole paise through the
 * paise helper, which also flags any value that is not a whole number of paise, so sums of heads
 * compare exactly despite floating error.
 */
#include "controllers/gst.h"
#include "number_format.h"

#include <QtTest>

#include <cmath>

using namespace Qt::StringLiterals;

// Lets these enums be QTest data columns and QFETCH types.
Q_DECLARE_METATYPE(gst::GstinFault)
Q_DECLARE_METATYPE(gst::Registration)

namespace {

// Money in whole paise; every amount the module returns must be to the paisa.
qint64 paise(double amount)
{
    const double scaled = amount * 100.0;
    const qint64 whole = std::llround(scaled);
    // A value more than a millionth of a paisa from a whole paisa maps to the minimum qint64,
    // which the MRP test checks for; 1.05 scales to 105, while 1.005 scales to about 100.5 and is
    // flagged.
    if (std::abs(scaled - static_cast<double>(whole)) > 1e-6)
        return std::numeric_limits<qint64>::min();
    return whole;
}

// Unless told otherwise the price excludes tax, the line is taxable and there is no discount; the
// tests take the discount per unit, as quantity × (price − discount).
gst::LineInput line(double price, double quantity, double rate, bool inclusive = false,
                    bool exempt = false, double discount = 0.0)
{
    gst::LineInput l;
    l.unit_price = price;
    l.quantity = quantity;
    l.rate = rate;
    l.price_includes_tax = inclusive;
    l.exempt = exempt;
    l.discount = discount;
    return l;
}

// Regular registration with supply inside the shop's state; the next is the same registration
// supplying outside it.
const gst::Supply kRegularWithin{gst::Registration::Regular, true};
const gst::Supply kRegularOutside{gst::Registration::Regular, false};

} // namespace

class TestGst : public QObject
{
    Q_OBJECT

private slots:
    void gstin_is_checked_data();
    void gstin_is_checked();
    void typed_gstin_is_normalised();
    void every_state_code_is_known_data();
    void every_state_code_is_known();
    void only_a_regular_registration_charges_tax_data();
    void only_a_regular_registration_charges_tax();
    void tax_before_price_is_the_tills_rounding_data();
    void tax_before_price_is_the_tills_rounding();
    void place_of_supply_decides_the_heads_data();
    void place_of_supply_decides_the_heads();
    void mrp_lines_keep_their_price_to_the_paisa_data();
    void mrp_lines_keep_their_price_to_the_paisa();
    void exempt_is_not_zero_rated_data();
    void exempt_is_not_zero_rated();
    void document_title_by_case_data();
    void document_title_by_case();
    void hsn_codes_by_registration_data();
    void hsn_codes_by_registration();
    void registration_follows_the_settings_data();
    void registration_follows_the_settings();
};

void TestGst::gstin_is_checked_data()
{
    QTest::addColumn<QString>("gstin");
    QTest::addColumn<gst::GstinFault>("fault");
    using F = gst::GstinFault;
    // Published GSTINs, and others whose check digit GSTN's scheme gives.
    QTest::newRow("good, Maharashtra") << u"27AAPFU0939F1ZV"_s << F::None;
    QTest::newRow("good, Karnataka") << u"29AAGCB7383J1Z4"_s << F::None;
    QTest::newRow("good, Gujarat") << u"24AAACC1206D1ZM"_s << F::None;
    QTest::newRow("good, Ladakh") << u"38AAPFU0939F1ZS"_s << F::None;
    QTest::newRow("good, Other Territory") << u"97AAPFU0939F1ZO"_s << F::None;
    QTest::newRow("good, Centre Jurisdiction") << u"99AAPFU0939F1ZK"_s << F::None;
    QTest::newRow("good, entity number a letter") << u"27AAPFU0939FAZM"_s << F::None;
    // The faulty rows change one part at a time, mostly of the first valid number, so each
    // isolates one fault.
    QTest::newRow("bad check digit") << u"27AAPFU0939F1ZW"_s << F::CheckDigit;
    QTest::newRow("two characters swapped") << u"27AAPFU0993F1ZV"_s << F::CheckDigit;
    // Changing the state code without recomputing the last character shows the check digit covers
    // the state digits.
    QTest::newRow("state moved, check digit kept") << u"29AAPFU0939F1ZV"_s << F::CheckDigit;
    // These keep a check digit computed for another state yet report a state fault, so the state
    // code is judged before the check digit.
    QTest::newRow("state 00") << u"00AAPFU0939F1ZV"_s << F::StateCode;
    QTest::newRow("state 39") << u"39AAPFU0939F1ZV"_s << F::StateCode;
    QTest::newRow("state 98") << u"98AAPFU0939F1ZV"_s << F::StateCode;
    QTest::newRow("state not digits") << u"AAAAPFU0939F1ZV"_s << F::StateCode;
    // Length is judged before anything else, so NA and the empty string both give a length fault.
    QTest::newRow("NA") << u"NA"_s << F::Length;
    QTest::newRow("empty") << QString() << F::Length;
    QTest::newRow("14 characters") << u"27AAPFU0939F1Z"_s << F::Length;
    QTest::newRow("16 characters") << u"27AAPFU0939F1ZVX"_s << F::Length;
    // Lower case is a PAN fault, not accepted, so typed input must go through normalized_gstin
    // first.
    QTest::newRow("lower case") << u"27aapfu0939f1zv"_s << F::Pan;
    QTest::newRow("PAN with a letter for a digit") << u"27AAPFUO939F1ZV"_s << F::Pan;
    QTest::newRow("PAN ending in a digit") << u"27AAPFU093901ZV"_s << F::Pan;
    QTest::newRow("entity number 0") << u"27AAPFU0939F0ZV"_s << F::EntityNumber;
    QTest::newRow("14th not Z") << u"27AAPFU0939F1YV"_s << F::DefaultZ;
    // Surrounding whitespace counts toward the length; check_gstin does not trim.
    QTest::newRow("spaces around") << u" 27AAPFU0939F1ZV"_s << F::Length;
}

void TestGst::gstin_is_checked()
{
    QFETCH(QString, gstin);
    QFETCH(gst::GstinFault, fault);
    QCOMPARE(gst::check_gstin(gstin), fault);
    QCOMPARE(gst::is_valid_gstin(gstin), fault == gst::GstinFault::None);
    // Every refusal tells the operator what is wrong; a valid one says nothing.
    QCOMPARE(gst::gstin_fault_text(fault).isEmpty(), fault == gst::GstinFault::None);
    // The state is the first two characters only for a valid number, and empty for any fault.
    QCOMPARE(gst::state_of_gstin(gstin),
             fault == gst::GstinFault::None ? gstin.left(2) : QString());
}

void TestGst::typed_gstin_is_normalised()
{
    // Normalising trims leading and trailing whitespace, including a newline, and upper-cases.
    QCOMPARE(gst::normalized_gstin(u"  27aapfu0939f1zv \n"_s), u"27AAPFU0939F1ZV"_s);
    QVERIFY(gst::is_valid_gstin(gst::normalized_gstin(u"27aapfu0939f1zv"_s)));
}

void TestGst::every_state_code_is_known_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("known");
    // Covers 00 to 99 and 100 (arg pads to width two but does not cut it), expecting names only
    // for 01 to 38, 97 and 99.
    for (int n = 0; n <= 100; ++n) {
        const QString code = QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
        QTest::newRow(qPrintable(code)) << code << ((n >= 1 && n <= 38) || n == 97 || n == 99);
    }
}

void TestGst::every_state_code_is_known()
{
    QFETCH(QString, code);
    QFETCH(bool, known);
    QCOMPARE(gst::state_name(code).has_value(), known);
}

void TestGst::only_a_regular_registration_charges_tax_data()
{
    QTest::addColumn<gst::Registration>("registration");
    QTest::addColumn<bool>("inclusive");
    QTest::addColumn<bool>("charged");
    // Each registration is tried with tax-exclusive and MRP (tax-inclusive) pricing; only Regular
    // charges tax under either.
    for (const bool inclusive : {false, true}) {
        const char* kind = inclusive ? ", MRP" : "";
        QTest::addRow("unregistered%s", kind)
            << gst::Registration::Unregistered << inclusive << false;
        QTest::addRow("composition%s", kind)
            << gst::Registration::Composition << inclusive << false;
        QTest::addRow("regular%s", kind) << gst::Registration::Regular << inclusive << true;
    }
}

void TestGst::only_a_regular_registration_charges_tax()
{
    QFETCH(gst::Registration, registration);
    QFETCH(bool, inclusive);
    QFETCH(bool, charged);
    for (const bool same_state : {true, false}) {
        // Two units at 118 with 0.5 off each at 18 %, supplied both inside and outside the state.
        const gst::LineTax t =
            gst::line_tax({registration, same_state}, line(118.0, 2, 18, inclusive, false, 0.5));
        // 2 × 117.5 = 235.00, the discounted line amount.
        const double amount = number_format::cents(2 * (118.0 - 0.5));
        // Unregistered and composition lines report no tax and a zero rate, with the discounted
        // amount as both taxable value and total, whatever the pricing.
        if (!charged) {
            QCOMPARE(t.tax(), 0.0);
            QCOMPARE(t.rate, 0.0);
            QCOMPARE(t.taxable_value, amount);
            QCOMPARE(t.total, amount);
            continue;
        }
        QVERIFY(t.tax() > 0.0);
        QCOMPARE(t.rate, 18.0);
        // Compared in paise so taxable value plus tax must equal the total exactly.
        QCOMPARE(paise(t.taxable_value) + paise(t.tax()), paise(t.total));
        // Only MRP pricing keeps the total at 235.00; exclusive pricing adds tax on top.
        QCOMPARE(t.total == amount, inclusive);
    }
}

void TestGst::tax_before_price_is_the_tills_rounding_data()
{
    QTest::addColumn<double>("price");
    QTest::addColumn<double>("quantity");
    QTest::addColumn<double>("discount");
    QTest::addColumn<double>("rate");
    // Chosen to exercise rounding: 39.99 less 4.00 is 35.99, whose 18 % is 6.4782 and must come
    // out as the paisa-rounded figure.
    QTest::newRow("jeans 39.99 less 4.00 at 18 %") << 39.99 << 1.0 << 4.0 << 18.0;
    QTest::newRow("milk 3.20 at 5 %") << 3.2 << 1.0 << 0.0 << 5.0;
    // 1.05 at 5 % is 0.0525 of tax, which must settle to a whole paisa.
    QTest::newRow("an odd paisa of tax") << 1.05 << 1.0 << 0.0 << 5.0;
    QTest::newRow("fractional quantity") << 106.18 << 0.75 << 0.0 << 18.0;
    QTest::newRow("28 % on a large amount") << 99999.99 << 3.0 << 0.0 << 28.0;
    QTest::newRow("12 % three units") << 29.99 << 3.0 << 0.5 << 12.0;
}

void TestGst::tax_before_price_is_the_tills_rounding()
{
    QFETCH(double, price);
    QFETCH(double, quantity);
    QFETCH(double, discount);
    QFETCH(double, rate);
    // The amount after discount to the paisa, and its tax at the full rate to
    // the paisa: what the till has always charged, wherever the goods go.
    const double amount = number_format::cents(quantity * (price - discount));
    const double tax = number_format::cents(amount * rate / 100.0);
    // Both supplies must give the same taxable value, tax and total; the place of supply only
    // decides the heads, not the rounding.
    for (const gst::Supply& supply : {kRegularWithin, kRegularOutside}) {
        const gst::LineTax t =
            gst::line_tax(supply, line(price, quantity, rate, false, false, discount));
        QCOMPARE(t.taxable_value, amount);
        // Tax is compared in paise, so heads that sum to the expected paisa pass despite floating
        // error.
        QCOMPARE(paise(t.tax()), paise(tax));
        QCOMPARE(t.total, number_format::cents(amount + tax));
    }
}

void TestGst::place_of_supply_decides_the_heads_data()
{
    QTest::addColumn<QString>("buyer_gstin");
    QTest::addColumn<QString>("buyer_state");
    QTest::addColumn<QString>("place");
    // The shop is in Karnataka (29).
    QTest::newRow("walk-in") << QString() << QString() << u"29"_s;
    QTest::newRow("unregistered buyer of the same state") << QString() << u"29"_s << u"29"_s;
    QTest::newRow("unregistered buyer from Kerala") << QString() << u"32"_s << u"32"_s;
    QTest::newRow("registered buyer in Maharashtra")
        << u"27AAPFU0939F1ZV"_s << QString() << u"27"_s;
    QTest::newRow("GSTIN state wins over the address")
        << u"27AAPFU0939F1ZV"_s << u"29"_s << u"27"_s;
    QTest::newRow("registered buyer in Karnataka") << u"29AAGCB7383J1Z4"_s << u"32"_s << u"29"_s;
    // An invalid GSTIN is ignored entirely and the buyer's address decides the place.
    QTest::newRow("invalid GSTIN falls back to the address")
        << u"27AAPFU0939F1ZW"_s << u"32"_s << u"32"_s;
    // An address code with no known state falls back to the shop's own state.
    QTest::newRow("unknown state code falls back to the shop") << QString() << u"55"_s << u"29"_s;
}

void TestGst::place_of_supply_decides_the_heads()
{
    QFETCH(QString, buyer_gstin);
    QFETCH(QString, buyer_state);
    QFETCH(QString, place);
    gst::Shop shop;
    shop.registration = gst::Registration::Regular;
    shop.gstin = u"29AAGCB7383J1Z4"_s;
    shop.state_code = u"29"_s;
    // The place is derived from the shop's state code here, not from the shop's GSTIN.
    QCOMPARE(gst::place_of_supply(shop.state_code, buyer_gstin, buyer_state), place);
    const gst::Supply supply = gst::supply(shop, place);
    QCOMPARE(supply.same_state, place == shop.state_code);

    // 5 % of these gives 5.00, 0.0525, 1.6665 and 0.0105, so three of them leave an odd number of
    // paise for the two halves to split.
    for (const double price : {100.0, 1.05, 33.33, 0.21}) {
        const gst::LineTax t = gst::line_tax(supply, line(price, 1, 5));
        if (supply.same_state) {
            QCOMPARE(t.igst, 0.0);
            // CGST and SGST at half the rate each: equal, or an odd paisa apart.
            QVERIFY(paise(t.cgst) - paise(t.sgst) == 0 || paise(t.cgst) - paise(t.sgst) == 1);
        } else {
            QCOMPARE(t.cgst, 0.0);
            QCOMPARE(t.sgst, 0.0);
        }
        QCOMPARE(paise(t.cgst) + paise(t.sgst) + paise(t.igst), paise(t.tax()));
        QCOMPARE(paise(t.tax()), paise(number_format::cents(price * 5 / 100.0)));
    }
}

void TestGst::mrp_lines_keep_their_price_to_the_paisa_data()
{
    QTest::addColumn<double>("price");
    QTest::addColumn<double>("quantity");
    QTest::addColumn<double>("discount");
    QTest::addColumn<double>("rate");
    QTest::newRow("MRP 100 at 18 %") << 100.0 << 1.0 << 0.0 << 18.0;
    QTest::newRow("MRP 10.50 x 3 at 5 %") << 10.5 << 3.0 << 0.0 << 5.0;
    QTest::newRow("MRP 99.99 x 7 at 12 %") << 99.99 << 7.0 << 0.0 << 12.0;
    // At 0.01 and 28 % the taxable value and tax must still be whole paise adding to one paisa.
    QTest::newRow("MRP 0.01 at 28 %") << 0.01 << 1.0 << 0.0 << 28.0;
    QTest::newRow("MRP 45 x 2.5 kg at 5 %") << 45.0 << 2.5 << 0.0 << 5.0;
    QTest::newRow("MRP 1499 less 150 at 18 %") << 1499.0 << 2.0 << 150.0 << 18.0;
    QTest::newRow("MRP 33.33 x 0.333 at 12 %") << 33.33 << 0.333 << 0.0 << 12.0;
    QTest::newRow("MRP 250000 at 3 %") << 250000.0 << 1.0 << 0.0 << 3.0;
    // A fractional rate of 0.25 % must come back unchanged as the line's rate.
    QTest::newRow("MRP 19.99 x 11 at 0.25 %") << 19.99 << 11.0 << 0.0 << 0.25;
}

void TestGst::mrp_lines_keep_their_price_to_the_paisa()
{
    QFETCH(double, price);
    QFETCH(double, quantity);
    QFETCH(double, discount);
    QFETCH(double, rate);
    // What the customer pays after the per-unit discount, to the paisa; tax is taken out of it,
    // not added.
    const double paid = number_format::cents(quantity * (price - discount));
    for (const gst::Supply& supply : {kRegularWithin, kRegularOutside}) {
        const gst::LineTax t =
            gst::line_tax(supply, line(price, quantity, rate, true, false, discount));
        // The customer pays the price: nothing is added on top.
        QCOMPARE(paise(t.total), paise(paid));
        QCOMPARE(t.total, paid);
        // Every amount is to the paisa, and taxable value plus heads is the total.
        for (const double amount : {t.taxable_value, t.cgst, t.sgst, t.igst})
            QVERIFY2(paise(amount) != std::numeric_limits<qint64>::min(),
                     qPrintable(QString::number(amount, 'g', 17)));
        QCOMPARE(paise(t.taxable_value) + paise(t.cgst) + paise(t.sgst) + paise(t.igst),
                 paise(paid));
        // The tax taken out is the rate's share of the price, to a paisa.
        const double exact_taxable = paid * 100.0 / (100.0 + rate);
        // The rounded taxable value may differ from the exact back-calculation by up to a paisa
        // plus a tiny floating margin; 100 at 18 % gives 84.7457…, so 84.74 or 84.75 both pass.
        QVERIFY2(std::abs(t.taxable_value - exact_taxable) <= 0.0100001,
                 qPrintable(QStringLiteral("%1 vs %2").arg(t.taxable_value).arg(exact_taxable)));
        QCOMPARE(t.rate, rate);
    }
}

void TestGst::exempt_is_not_zero_rated_data()
{
    QTest::addColumn<bool>("exempt");
    QTest::addColumn<double>("rate");
    QTest::addColumn<QString>("title");
    // An exempt product keeps a rate in the catalogue; it is never charged.
    QTest::newRow("exempt") << true << 5.0 << u"Bill of Supply"_s;
    QTest::newRow("exempt at 0 %") << true << 0.0 << u"Bill of Supply"_s;
    QTest::newRow("taxable at 0 %") << false << 0.0 << u"Tax Invoice"_s;
}

void TestGst::exempt_is_not_zero_rated()
{
    QFETCH(bool, exempt);
    QFETCH(double, rate);
    QFETCH(QString, title);
    for (const bool inclusive : {false, true}) {
        const gst::LineTax t =
            gst::line_tax(kRegularWithin, line(55.5, 2, rate, inclusive, exempt));
        QCOMPARE(t.tax(), 0.0);
        QCOMPARE(t.taxable_value, 111.0);
        QCOMPARE(t.total, 111.0);
        QCOMPARE(t.rate, 0.0);
    }
    // One line of the given kind: a taxable line at 0 % still makes a Tax Invoice, while an exempt
    // one makes a Bill of Supply.
    QCOMPARE(gst::document_title(gst::Registration::Regular, exempt ? 0 : 1, exempt ? 1 : 0),
             title);
}

void TestGst::document_title_by_case_data()
{
    QTest::addColumn<gst::Registration>("registration");
    QTest::addColumn<int>("taxable");
    QTest::addColumn<int>("exempt");
    QTest::addColumn<QString>("title");
    using R = gst::Registration;
    // For Regular the title follows the mix of taxable and exempt lines; composition always gives
    // Bill of Supply and unregistered plain Invoice, whatever the counts.
    QTest::newRow("regular, all taxable") << R::Regular << 3 << 0 << u"Tax Invoice"_s;
    QTest::newRow("regular, a mix") << R::Regular << 2 << 1 << u"Invoice-cum-Bill of Supply"_s;
    QTest::newRow("regular, only exempt") << R::Regular << 0 << 2 << u"Bill of Supply"_s;
    QTest::newRow("composition") << R::Composition << 3 << 0 << u"Bill of Supply"_s;
    QTest::newRow("composition, a mix") << R::Composition << 1 << 1 << u"Bill of Supply"_s;
    QTest::newRow("unregistered") << R::Unregistered << 3 << 1 << u"Invoice"_s;
}

void TestGst::document_title_by_case()
{
    QFETCH(gst::Registration, registration);
    QFETCH(int, taxable);
    QFETCH(int, exempt);
    QFETCH(QString, title);
    QCOMPARE(gst::document_title(registration, taxable, exempt), title);
}

void TestGst::hsn_codes_by_registration_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("digits");
    QTest::addColumn<gst::Registration>("registration");
    QTest::addColumn<bool>("accepted");
    using R = gst::Registration;
    // For Regular, digits is the minimum length: 8 digits pass against 4, 4 fail against 6, 9
    // fail, and a blank code is accepted.
    QTest::newRow("regular, 4 of 4") << u"1905"_s << 4 << R::Regular << true;
    QTest::newRow("regular, 8 of 4") << u"19059010"_s << 4 << R::Regular << true;
    QTest::newRow("regular, 4 of 6") << u"1905"_s << 6 << R::Regular << false;
    QTest::newRow("regular, 6 of 6") << u"190590"_s << 6 << R::Regular << true;
    QTest::newRow("regular, blank") << QString() << 4 << R::Regular << true;
    QTest::newRow("regular, 9 digits") << u"190590101"_s << 4 << R::Regular << false;
    QTest::newRow("regular, letters") << u"19A5"_s << 4 << R::Regular << false;
    QTest::newRow("composition, blank") << QString() << 4 << R::Composition << true;
    // Blank passes for every registration; unregistered ignores the minimum length but still
    // refuses letters.
    QTest::newRow("unregistered, blank") << QString() << 6 << R::Unregistered << true;
    QTest::newRow("unregistered, 4 of 6") << u"1905"_s << 6 << R::Unregistered << true;
    QTest::newRow("unregistered, letters") << u"HSN1"_s << 4 << R::Unregistered << false;
}

void TestGst::hsn_codes_by_registration()
{
    QFETCH(QString, code);
    QFETCH(int, digits);
    QFETCH(gst::Registration, registration);
    QFETCH(bool, accepted);
    // An empty problem string means accepted; otherwise it holds the message for the operator.
    QCOMPARE(gst::hsn_problem(code, digits, registration).isEmpty(), accepted);
}

void TestGst::registration_follows_the_settings_data()
{
    QTest::addColumn<QString>("recorded");
    QTest::addColumn<QString>("gstin");
    QTest::addColumn<gst::Registration>("registration");
    QTest::addColumn<QString>("state");
    using R = gst::Registration;
    // With nothing recorded and no GSTIN the shop is unregistered, with no state.
    QTest::newRow("new store") << QString() << QString() << R::Unregistered << QString();
    QTest::newRow("recorded regular")
        << u"Regular"_s << u"27AAPFU0939F1ZV"_s << R::Regular << u"27"_s;
    QTest::newRow("recorded composition")
        << u"Composition"_s << u"29AAGCB7383J1Z4"_s << R::Composition << u"29"_s;
    // An invalid GSTIN such as NA gives no state code.
    QTest::newRow("recorded unregistered, GSTIN kept")
        << u"Unregistered"_s << u"NA"_s << R::Unregistered << QString();
    // With no registration recorded, a valid GSTIN alone makes the shop Regular and supplies the
    // state from its first two digits.
    QTest::newRow("never recorded, GSTIN filled in")
        << QString() << u"27AAPFU0939F1ZV"_s << R::Regular << u"27"_s;
}

void TestGst::registration_follows_the_settings()
{
    QFETCH(QString, recorded);
    QFETCH(QString, gstin);
    QFETCH(gst::Registration, registration);
    QFETCH(QString, state);
    // The GSTIN key is always present, but the registration key only when the row records one, so
    // the unrecorded case reads settings without it.
    SettingsMap settings{{u"store_gstin"_s, gstin}};
    if (!recorded.isEmpty())
        settings[QLatin1String(gst::kRegistrationKey)] = recorded;
    const gst::Shop shop = gst::shop(settings);
    QCOMPARE(shop.registration, registration);
    QCOMPARE(shop.state_code, state);
}

QTEST_GUILESS_MAIN(TestGst)
#include "test_gst.moc"
