#pragma once

#include <QString>

// Salted PBKDF2-HMAC-SHA-256 over OpenSSL: "salt-hex:key-hex", 16-byte salt
// from the system's secure random source, 100000 iterations, 32-byte key.
namespace password_hash {

QString make(const QString& password);

// True when the password matches. Throws std::invalid_argument when the
// stored text is not of the form above.
bool matches(const QString& stored, const QString& password);

// How many keys this process has derived: the cost of a check, counted so
// that tests can see that every log-in attempt pays it once.
quint64 derivations();

} // namespace password_hash
