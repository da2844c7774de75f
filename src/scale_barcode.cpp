/*
 * Reads EAN-13 labels printed by in-store scales, and keeps the rules that say how to read them. A
 * rule is a prefix from 20 to 29, the item code's length, whether the digits after it are a weight
 * or a price, and whether a verifier digit comes before that value. rule_problem checks one rule
 * and rules_problem a list; rules_text and rules_from_text turn a list into settings text and
 * back, dropping rules that fail rule_problem. read takes the first valid rule whose prefix the
 * code starts with, checks the EAN-13 check digit and, when the rule asks for it, the verifier
 * digit, then cuts out the item code and the value.
 */
#include "scale_barcode.h"

#include <QStringList>

#include <array>

namespace scale_barcode {

namespace {

constexpr int kCodeLength = 13;

// An empty string is not all digits, so callers can treat true as "at least one digit". Only ASCII
// 0 to 9 pass.
bool all_digits(const QString& text)
{
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return !text.isEmpty();
}

// Assumes c is an ASCII digit; any other character gives a value outside 0 to 9.
int digit(QChar c)
{
    return c.unicode() - u'0';
}

// GS1's weighting factors for the verifier digit: each maps a digit to the
// one the factor's product stands for.
constexpr std::array<int, 10> kTwoMinus = {0, 2, 4, 6, 8, 9, 1, 3, 5, 7};
constexpr std::array<int, 10> kThree = {0, 3, 6, 9, 2, 5, 8, 1, 4, 7};
constexpr std::array<int, 10> kFivePlus = {0, 5, 1, 6, 2, 7, 3, 8, 4, 9};
constexpr std::array<int, 10> kFiveMinus = {0, 5, 9, 4, 8, 3, 7, 2, 6, 1};

} // namespace

// Worked: item_digits 5 without a verifier gives 13 - 2 - 5 - 0 - 1 = 5 value digits; with a
// verifier it gives 4; item_digits 4 with a verifier gives 5; item_digits 6 with a verifier gives
// 3, which rule_problem rejects.
int Rule::value_digits() const
{
    return kCodeLength - 2 - item_digits - (verifier ? 1 : 0) - 1;
}

QString rule_problem(const Rule& rule)
{
    if (rule.prefix < 20 || rule.prefix > 29)
        return QStringLiteral("The prefix must be from 20 to 29.");
    if (rule.item_digits < 4 || rule.item_digits > 6)
        return QStringLiteral("The item code must have 4 to 6 digits.");
    // verifier_digit only handles 4- or 5-digit values, so a verifier rule is limited to item
    // codes of 4 or 5 digits.
    if (rule.verifier && rule.value_digits() != 4 && rule.value_digits() != 5)
        return QStringLiteral("A verifier digit needs a value of 4 or 5 digits: use an item "
                              "code of 4 or 5 digits.");
    return {};
}

// Each rule is checked on its own first, then against every earlier rule, so the message names the
// earlier rule before the later one. Duplicate prefixes are reported because read would never
// reach the second rule.
QString rules_problem(const std::vector<Rule>& rules)
{
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const QString problem = rule_problem(rules[i]);
        if (!problem.isEmpty())
            return QStringLiteral("Rule %1: %2").arg(i + 1).arg(problem);
        for (std::size_t j = 0; j < i; ++j) {
            if (rules[j].prefix == rules[i].prefix)
                return QStringLiteral("Rules %1 and %2 both use the prefix %3: a label can be "
                                      "read by one rule only.")
                    .arg(j + 1)
                    .arg(i + 1)
                    .arg(rules[i].prefix);
        }
    }
    return {};
}

QString default_rules_text()
{
    return QStringLiteral("21,5,weight,0;22,5,price,1");
}

QString rules_text(const std::vector<Rule>& rules)
{
    QStringList parts;
    for (const Rule& rule : rules) {
        parts << QStringLiteral("%1,%2,%3,%4")
                     .arg(rule.prefix)
                     .arg(rule.item_digits)
                     .arg(rule.carries == Carries::Weight ? QStringLiteral("weight")
                                                          : QStringLiteral("price"))
                     .arg(rule.verifier ? 1 : 0);
    }
    return parts.join(QLatin1Char(';'));
}

// Parts are split on ';' with empty parts skipped, so a trailing ';' is harmless. A part that does
// not have exactly four comma-separated fields, has a non-numeric prefix or length, or uses a word
// other than weight or price (in any case) or a flag other than 0 or 1, is dropped without a
// message. Duplicate prefixes are kept, and read then uses the first.
std::vector<Rule> rules_from_text(const QString& text)
{
    std::vector<Rule> rules;
    for (const QString& part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList fields = part.split(QLatin1Char(','));
        if (fields.size() != 4)
            continue;
        bool prefix_ok = false, digits_ok = false;
        Rule rule;
        rule.prefix = fields[0].trimmed().toInt(&prefix_ok);
        rule.item_digits = fields[1].trimmed().toInt(&digits_ok);
        const QString carries = fields[2].trimmed().toLower();
        const QString verifier = fields[3].trimmed();
        if (!prefix_ok || !digits_ok ||
            (carries != QLatin1String("weight") && carries != QLatin1String("price")) ||
            (verifier != QLatin1String("0") && verifier != QLatin1String("1")))
            continue;
        rule.carries = carries == QLatin1String("weight") ? Carries::Weight : Carries::Price;
        rule.verifier = verifier == QLatin1String("1");
        // Rules that parse but break rule_problem's ranges are also left out, so every returned
        // rule is individually readable.
        if (rule_problem(rule).isEmpty())
            rules.push_back(rule);
    }
    return rules;
}

bool is_weighed_unit(const QString& unit)
{
    // The comparison is exact and case-sensitive: "kgs" is not a weighed unit.
    return unit == QLatin1String("KGS") || unit == QLatin1String("GMS") ||
           unit == QLatin1String("LTR") || unit == QLatin1String("MLT");
}

// GMS and MLT take the scale's figure as it is; every other unit divides by 1000, so 1250 gives
// 1250 GMS or 1.25 KGS.
double quantity_of(qint64 thousandths, const QString& unit)
{
    const bool small = unit == QLatin1String("GMS") || unit == QLatin1String("MLT");
    return small ? static_cast<double>(thousandths) : static_cast<double>(thousandths) / 1000.0;
}

// Weights alternate 1 and 3 from the first digit. If the weighted sum is 57, the digit is (10 - 7)
// % 10 = 3; a sum of 60 gives (10 - 0) % 10 = 0, not 10. first12 must hold at least 12 digit
// characters; nothing here checks that.
int ean13_check_digit(const QString& first12)
{
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += digit(first12[i]) * (i % 2 == 0 ? 1 : 3);
    return (10 - sum % 10) % 10;
}

int verifier_digit(const QString& value)
{
    // A non-digit value returns -1, which never equals a real digit, so read reports
    // VerifierDigit.
    if (!all_digits(value))
        return -1;
    if (value.size() == 4) {
        const int sum = kTwoMinus[digit(value[0])] + kTwoMinus[digit(value[1])] +
                        kThree[digit(value[2])] + kFiveMinus[digit(value[3])];
        // Four-digit values add their table entries and take the units digit of three times that
        // sum.
        return sum * 3 % 10;
    }
    if (value.size() == 5) {
        const int sum = kFivePlus[digit(value[0])] + kTwoMinus[digit(value[1])] +
                        kFiveMinus[digit(value[2])] + kFivePlus[digit(value[3])] +
                        kTwoMinus[digit(value[4])];
        // Up to the next multiple of ten; the digit whose 5- product that is.
        const int rest = (10 - sum % 10) % 10;
        // Each of 0 to 9 appears once in kFiveMinus, so this search always finds the digit whose
        // entry equals rest.
        for (int d = 0; d < 10; ++d) {
            if (kFiveMinus[d] == rest)
                return d;
        }
    }
    return -1;
}

// The code must be exactly 13 ASCII digits; anything else is NoRule. Rules that fail rule_problem
// are skipped even when their prefix matches.
Result read(const QString& code, const std::vector<Rule>& rules)
{
    if (code.size() != kCodeLength || !all_digits(code))
        return {};
    const int prefix = code.left(2).toInt();
    for (const Rule& rule : rules) {
        if (rule.prefix != prefix || !rule_problem(rule).isEmpty())
            continue;
        // The check digit is tested only after a prefix matches, so an ordinary product barcode
        // with another prefix comes back as NoRule and not CheckDigit.
        if (ean13_check_digit(code.left(12)) != digit(code[12]))
            return {Fault::CheckDigit, std::nullopt};
        Reading reading;
        reading.rule = rule;
        reading.plu = code.mid(2, rule.item_digits);
        // at is the index just after the item code: the verifier digit's place when the rule has
        // one, otherwise the start of the value. For prefix 21 with a 5-digit item code and no
        // verifier, characters 2 to 6 are the PLU, 7 to 11 the value, and 12 the check digit.
        int at = 2 + rule.item_digits;
        const QString value = code.mid(at + (rule.verifier ? 1 : 0), rule.value_digits());
        if (rule.verifier && verifier_digit(value) != digit(code[at]))
            return {Fault::VerifierDigit, std::nullopt};
        // The value keeps its leading zeros only in the string; "01250" becomes 1250.
        reading.value = value.toLongLong();
        return {Fault::None, reading};
    }
    return {};
}

} // namespace scale_barcode
