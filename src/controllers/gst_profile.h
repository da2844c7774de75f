#pragma once

#include "controllers/auth_controller.h"
#include "controllers/gst.h"

#include <QString>

#include <optional>

class Session;

// The shop's GST profile as the store holds it.
namespace gst_profile {

// The settings GST reads (registration, GSTIN, legal name, HSN digits),
// inside the caller's scope.
SettingsMap read_settings(Session& s);

// The notice an owner is shown once, right after logging in, when start-up
// found that the stored GSTIN was no GSTIN and recorded the shop as
// unregistered. No value for any other operator, or once it has been taken:
// taking it records that it was shown.
std::optional<QString> take_owner_notice(const OperatorRecord& user);

} // namespace gst_profile
