#pragma once

#include <QString>

#include <optional>
#include <vector>

// GST state codes and GSTINs: what start-up's migration and the controllers
// both check a shop's or a buyer's registration number by.
namespace gst {

// Settings keys of the shop's GST profile.
inline constexpr const char* kRegistrationKey = "gst_registration";
inline constexpr const char* kLegalNameKey = "gst_legal_name";
inline constexpr const char* kHsnDigitsKey = "gst_hsn_digits";
// "pending" while the owner has yet to see that the stored GSTIN was not
// valid, "shown" once they have.
inline constexpr const char* kInvalidGstinNoticeKey = "gst_invalid_gstin_notice";

// ---- states ----

struct State
{
    QString code; // two digits
    QString name;
};

// Every GST state code: 01 to 38 (25 and 28 are the former Daman and Diu and
// Andhra Pradesh, still found in old GSTINs), 97 Other Territory and 99
// Centre Jurisdiction.
const std::vector<State>& states();
// The name of a state code, or no value when it is none.
std::optional<QString> state_name(const QString& code);

// ---- GSTIN ----

// Why a GSTIN is refused; None when it is valid.
enum class GstinFault { None, Length, StateCode, Pan, EntityNumber, DefaultZ, CheckDigit };

// Checks a GSTIN exactly as given (upper case; callers normalise typed text
// with normalized_gstin first): 15 characters, a known state code, a PAN
// (5 letters, 4 digits, a letter), the entity number (1-9 or A-Z), 'Z', and
// the check digit.
GstinFault check_gstin(const QString& gstin);
inline bool is_valid_gstin(const QString& gstin)
{
    return check_gstin(gstin) == GstinFault::None;
}
// What the operator is told about a fault.
QString gstin_fault_text(GstinFault fault);
// Typed text as a GSTIN is written: trimmed, upper case.
QString normalized_gstin(const QString& text);
// The check digit of the first 14 characters (GSTN's mod-36 scheme), or no
// value when they hold a character outside 0-9 and A-Z.
std::optional<QChar> check_character(const QString& first14);
// The state code of a valid GSTIN, else empty.
QString state_of_gstin(const QString& gstin);

} // namespace gst
