/*
 * Hashes passwords with PBKDF2-HMAC-SHA-256. make() draws a random salt, derives a key from it and
 * returns both in hex as salt:key. matches() splits such text, strictly decodes both halves,
 * derives again with the stored salt and compares the keys in constant time. Every derivation from
 * either function bumps a process-wide atomic counter, which derivations() reads.
 */
#include "platform/password_hash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <QByteArray>
#include <QStringList>

#include <atomic>
#include <stdexcept>

namespace password_hash {
namespace {

constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;
constexpr int kIterations = 100000;

std::atomic<quint64> g_derivations{0};

QByteArray derive_key(const QString& password, const QByteArray& salt)
{
    const QByteArray secret = password.toUtf8();
    QByteArray key(kKeyBytes, '\0');
    // Counted before OpenSSL runs, so a derivation that then fails is still counted once.
    ++g_derivations;
    const int ok = PKCS5_PBKDF2_HMAC(secret.constData(), static_cast<int>(secret.size()),
                                     reinterpret_cast<const unsigned char*>(salt.constData()),
                                     static_cast<int>(salt.size()), kIterations, EVP_sha256(),
                                     kKeyBytes, reinterpret_cast<unsigned char*>(key.data()));
    if (ok != 1)
        throw std::runtime_error("PBKDF2 key derivation failed");
    return key;
}

// Strict: QByteArray::fromHex would silently skip characters that are not digits.
QByteArray decode_hex(const QString& text)
{
    // Each byte takes two digits, so text of odd length can never decode.
    if (text.size() % 2 != 0)
        throw std::invalid_argument("odd-length hexadecimal text in stored hash");
    for (const QChar c : text) {
        const bool digit = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                           (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
                           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
        if (!digit)
            throw std::invalid_argument("non-hexadecimal number found in stored hash");
    }
    return QByteArray::fromHex(text.toLatin1());
}

} // namespace

QString make(const QString& password)
{
    QByteArray salt(kSaltBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), kSaltBytes) != 1)
        throw std::runtime_error("secure random source failed");
    const QByteArray key = derive_key(password, salt);
    // The 16 salt bytes and 32 key bytes give 32 and 64 lower-case hex digits, which makes 97
    // characters with the colon.
    return QString::fromLatin1(salt.toHex()) + QLatin1Char(':') + QString::fromLatin1(key.toHex());
}

bool matches(const QString& stored, const QString& password)
{
    const QStringList pieces = stored.split(QLatin1Char(':'));
    // A second colon makes three pieces and is refused, as is text with no colon at all.
    if (pieces.size() != 2)
        throw std::invalid_argument("stored hash is not of the form salt:key");
    const QByteArray salt = decode_hex(pieces[0]);
    const QByteArray stored_key = decode_hex(pieces[1]);
    // The stored salt is used as decoded, whatever its length. A stored key that is not 32 bytes
    // long fails the size test instead of being compared.
    const QByteArray derived = derive_key(password, salt);
    // Constant time, so how long the comparison takes tells nothing.
    return stored_key.size() == derived.size() &&
           CRYPTO_memcmp(stored_key.constData(), derived.constData(),
                         static_cast<size_t>(derived.size())) == 0;
}

quint64 derivations()
{
    return g_derivations.load();
}

} // namespace password_hash
