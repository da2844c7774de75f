#include "gstin.h"

namespace gst {
namespace {

const QString kAlphabet = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");

bool is_upper_letter(QChar c)
{
    return c >= QLatin1Char('A') && c <= QLatin1Char('Z');
}

bool is_digit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

const std::vector<State>& states()
{
    static const std::vector<State> list = {
        {QStringLiteral("01"), QStringLiteral("Jammu and Kashmir")},
        {QStringLiteral("02"), QStringLiteral("Himachal Pradesh")},
        {QStringLiteral("03"), QStringLiteral("Punjab")},
        {QStringLiteral("04"), QStringLiteral("Chandigarh")},
        {QStringLiteral("05"), QStringLiteral("Uttarakhand")},
        {QStringLiteral("06"), QStringLiteral("Haryana")},
        {QStringLiteral("07"), QStringLiteral("Delhi")},
        {QStringLiteral("08"), QStringLiteral("Rajasthan")},
        {QStringLiteral("09"), QStringLiteral("Uttar Pradesh")},
        {QStringLiteral("10"), QStringLiteral("Bihar")},
        {QStringLiteral("11"), QStringLiteral("Sikkim")},
        {QStringLiteral("12"), QStringLiteral("Arunachal Pradesh")},
        {QStringLiteral("13"), QStringLiteral("Nagaland")},
        {QStringLiteral("14"), QStringLiteral("Manipur")},
        {QStringLiteral("15"), QStringLiteral("Mizoram")},
        {QStringLiteral("16"), QStringLiteral("Tripura")},
        {QStringLiteral("17"), QStringLiteral("Meghalaya")},
        {QStringLiteral("18"), QStringLiteral("Assam")},
        {QStringLiteral("19"), QStringLiteral("West Bengal")},
        {QStringLiteral("20"), QStringLiteral("Jharkhand")},
        {QStringLiteral("21"), QStringLiteral("Odisha")},
        {QStringLiteral("22"), QStringLiteral("Chhattisgarh")},
        {QStringLiteral("23"), QStringLiteral("Madhya Pradesh")},
        {QStringLiteral("24"), QStringLiteral("Gujarat")},
        {QStringLiteral("25"), QStringLiteral("Daman and Diu")},
        {QStringLiteral("26"), QStringLiteral("Dadra and Nagar Haveli and Daman and Diu")},
        {QStringLiteral("27"), QStringLiteral("Maharashtra")},
        {QStringLiteral("28"), QStringLiteral("Andhra Pradesh (before 2014)")},
        {QStringLiteral("29"), QStringLiteral("Karnataka")},
        {QStringLiteral("30"), QStringLiteral("Goa")},
        {QStringLiteral("31"), QStringLiteral("Lakshadweep")},
        {QStringLiteral("32"), QStringLiteral("Kerala")},
        {QStringLiteral("33"), QStringLiteral("Tamil Nadu")},
        {QStringLiteral("34"), QStringLiteral("Puducherry")},
        {QStringLiteral("35"), QStringLiteral("Andaman and Nicobar Islands")},
        {QStringLiteral("36"), QStringLiteral("Telangana")},
        {QStringLiteral("37"), QStringLiteral("Andhra Pradesh")},
        {QStringLiteral("38"), QStringLiteral("Ladakh")},
        {QStringLiteral("97"), QStringLiteral("Other Territory")},
        {QStringLiteral("99"), QStringLiteral("Centre Jurisdiction")},
    };
    return list;
}

std::optional<QString> state_name(const QString& code)
{
    for (const State& state : states()) {
        if (state.code == code)
            return state.name;
    }
    return std::nullopt;
}

std::optional<QChar> check_character(const QString& first14)
{
    if (first14.size() != 14)
        return std::nullopt;
    int sum = 0;
    for (int i = 0; i < 14; ++i) {
        const int value = static_cast<int>(kAlphabet.indexOf(first14.at(i)));
        if (value < 0)
            return std::nullopt;
        // Every second character counts twice; a product's base-36 digits are added.
        const int product = value * (i % 2 == 0 ? 1 : 2);
        sum += product / 36 + product % 36;
    }
    return kAlphabet.at((36 - sum % 36) % 36);
}

GstinFault check_gstin(const QString& gstin)
{
    if (gstin.size() != 15)
        return GstinFault::Length;
    if (!is_digit(gstin.at(0)) || !is_digit(gstin.at(1)) || !state_name(gstin.left(2)))
        return GstinFault::StateCode;
    for (int i = 2; i < 12; ++i) {
        const QChar c = gstin.at(i);
        const bool digit_place = i >= 7 && i <= 10;
        if (digit_place ? !is_digit(c) : !is_upper_letter(c))
            return GstinFault::Pan;
    }
    const QChar entity = gstin.at(12);
    if (!(is_upper_letter(entity) || (is_digit(entity) && entity != QLatin1Char('0'))))
        return GstinFault::EntityNumber;
    if (gstin.at(13) != QLatin1Char('Z'))
        return GstinFault::DefaultZ;
    const auto check = check_character(gstin.left(14));
    if (!check || *check != gstin.at(14))
        return GstinFault::CheckDigit;
    return GstinFault::None;
}

QString gstin_fault_text(GstinFault fault)
{
    switch (fault) {
    case GstinFault::None:
        return QString();
    case GstinFault::Length:
        return QStringLiteral("A GSTIN has 15 characters.");
    case GstinFault::StateCode:
        return QStringLiteral("A GSTIN starts with a GST state code (01 to 38, 97 or 99).");
    case GstinFault::Pan:
        return QStringLiteral("Characters 3 to 12 of a GSTIN are a PAN: five letters, four "
                              "digits and a letter.");
    case GstinFault::EntityNumber:
        return QStringLiteral("The 13th character of a GSTIN is 1 to 9 or a letter.");
    case GstinFault::DefaultZ:
        return QStringLiteral("The 14th character of a GSTIN is Z.");
    case GstinFault::CheckDigit:
        return QStringLiteral("The last character of this GSTIN does not match the others: "
                              "please check it for a typing mistake.");
    }
    return QString();
}

QString normalized_gstin(const QString& text)
{
    return text.trimmed().toUpper();
}

QString state_of_gstin(const QString& gstin)
{
    return is_valid_gstin(gstin) ? gstin.left(2) : QString();
}

} // namespace gst
