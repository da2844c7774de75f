#include "controllers/gst_profile.h"

#include "controllers/operation.h"
#include "database/connection.h"

namespace gst_profile {

SettingsMap read_settings(Session& s)
{
    SettingsMap settings;
    auto row =
        s.query("SELECT \"key\", value FROM settings WHERE \"key\" IN (?, ?, ?, ?)",
                gst::kRegistrationKey, "store_gstin", gst::kLegalNameKey, gst::kHsnDigitsKey);
    while (row.executeStep())
        settings[column::text(row.getColumn(0))] = column::text(row.getColumn(1));
    return settings;
}

std::optional<QString> take_owner_notice(const OperatorRecord& user)
{
    // The owner is the administrator: the one who can put the settings right.
    if (user.role != QLatin1String("admin"))
        return std::nullopt;
    return run_operation(
        [&] {
            return get_db_session([&](Session& s) -> std::optional<QString> {
                auto pending = s.query("SELECT 1 FROM settings WHERE \"key\" = ? AND value = ?",
                                       gst::kInvalidGstinNoticeKey, "pending");
                if (!pending.executeStep())
                    return std::nullopt;
                s.exec("UPDATE settings SET value = ? WHERE \"key\" = ?", "shown",
                       gst::kInvalidGstinNoticeKey);
                auto gstin = s.query("SELECT value FROM settings WHERE \"key\" = 'store_gstin'");
                const QString stored =
                    gstin.executeStep() ? column::text(gstin.getColumn(0)).trimmed() : QString();
                return QStringLiteral(
                           "The shop's GSTIN setting holds \"%1\", which is not a valid GSTIN. "
                           "Tillora now keeps the shop's GST registration apart from the GSTIN, "
                           "and has recorded the shop as unregistered: no GST is charged.\n\n"
                           "If the shop is registered for GST, enter its GSTIN and choose its "
                           "registration (Regular or Composition) in Settings.")
                    .arg(stored);
            });
        },
        [](const QString& e) -> std::optional<QString> {
            logger::error(QStringLiteral("Error reading the GST notice: ") + e);
            return std::nullopt;
        });
}

} // namespace gst_profile
