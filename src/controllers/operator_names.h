#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

class Session;

// The name a document gives the operator who made it ("Cashier: …").
namespace operator_names {

// The full name, or the user name when the full name is empty.
QString shown(const QString& full_name, const QString& username);

// The shown name of the operator with this id, read inside the caller's
// scope; empty when the record names no operator the store knows.
QString of(Session& session, std::optional<qint64> user_id);

} // namespace operator_names
