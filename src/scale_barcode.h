#pragma once

#include <QString>

#include <optional>
#include <vector>

// In-store EAN-13 codes printed by a shop's scale (GS1 prefixes 20-29): the
// item's PLU and its weight or price. A shop may run several scales, so it
// keeps several rules side by side.
namespace scale_barcode {

// What the digits after the item code hold.
enum class Carries { Weight, Price }; // grams (thousandths of the unit), or paise

struct Rule
{
    int prefix = 21;     // 20 to 29
    int item_digits = 5; // the PLU's length, 4 to 6
    Carries carries = Carries::Weight;
    bool verifier = false; // a price/weight verifier digit before the value
    // How many digits the value has: what the 13 leave after the prefix, the
    // item code, the verifier and the check digit.
    int value_digits() const;
};

// Settings key of the rules, as rules_text writes them.
inline constexpr const char* kRulesKey = "scale_barcode_rules";
// The rules a shop starts from when it adds its scales: a weighing scale
// on 21 and a price-printing scale on 22. A store without the key reads no
// labels at all (a shop without a scale).
QString default_rules_text();

// Empty text when the rule can be read, otherwise what is wrong.
QString rule_problem(const Rule& rule);
// Empty text when the rules can be kept together, otherwise what is wrong
// with the first that cannot (rules counted from 1): each must be readable,
// and no two may share a prefix, since a code is read by one rule.
QString rules_problem(const std::vector<Rule>& rules);

// The rules as the settings keep them: "21,5,weight,0;22,5,price,1".
QString rules_text(const std::vector<Rule>& rules);
// Reads that text back; a rule that cannot be read is left out.
std::vector<Rule> rules_from_text(const QString& text);

// A code read by a rule.
struct Reading
{
    Rule rule;
    QString plu;      // the item code as printed, leading zeros kept
    qint64 value = 0; // grams (thousandths of the unit) or paise
};

enum class Fault {
    None,
    NoRule,       // not 13 digits, or no rule's prefix: an ordinary barcode
    CheckDigit,   // the EAN-13 check digit is wrong
    VerifierDigit // the price/weight verifier digit is wrong
};

struct Result
{
    Fault fault = Fault::NoRule;
    std::optional<Reading> reading; // set when fault is None
};

// Reads `code` by the first rule whose prefix it carries.
Result read(const QString& code, const std::vector<Rule>& rules);

// Units a product sold by weight is sold in: KGS, GMS, LTR, MLT.
bool is_weighed_unit(const QString& unit);
// The quantity a scale's weight stands for in the product's unit: a scale
// weighs in grams (millilitres), so 1250 is 1.25 KGS or 1250 GMS.
double quantity_of(qint64 thousandths, const QString& unit);

// The EAN-13 check digit of the first 12 digits.
int ean13_check_digit(const QString& first12);
// The GS1 verifier digit of a 4- or 5-digit price or weight; -1 for another length.
int verifier_digit(const QString& value);

// The rules a settings map holds: none when the key is absent.
template <typename Settings> std::vector<Rule> rules_of(const Settings& settings)
{
    const auto found = settings.find(QLatin1String(kRulesKey));
    return found != settings.end() ? rules_from_text(found->second) : std::vector<Rule>{};
}

} // namespace scale_barcode
