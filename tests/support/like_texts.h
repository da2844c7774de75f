#pragma once

#include <QFile>
#include <QStringList>
#include <QtTest>

#include <sqlite3.h>

#include <random>

// Texts for checking a search against SQLite's own LIKE.
namespace like_texts {

// Pieces the generated names, SKUs and barcodes are made of: both cases,
// LIKE's wildcards as plain characters, letters beyond ASCII (whose case LIKE
// does not fold), and characters outside the Basic Multilingual Plane.
inline const QStringList kPieces = {
    QStringLiteral("a"),          QStringLiteral("A"),          QStringLiteral("b"),
    QStringLiteral("Mil"),        QStringLiteral("mIL"),        QStringLiteral("k"),
    QStringLiteral("%"),          QStringLiteral("_"),          QStringLiteral("-"),
    QStringLiteral(" "),          QStringLiteral("7"),          QStringLiteral("12"),
    QStringLiteral("\u00e9"),     QStringLiteral("\u00c9"),     QStringLiteral("\u00df"),
    QStringLiteral("\u00fc"),     QStringLiteral("\u20ac"),     QStringLiteral("\u8336"),
    QStringLiteral("\U0001F600"), QStringLiteral("\U0001D538"), QStringLiteral("\uFFFD"),
    QStringLiteral("x"),          QStringLiteral("Q"),
};

inline QString random_text(std::mt19937& rng, int min_pieces, int max_pieces)
{
    std::uniform_int_distribution<int> count(min_pieces, max_pieces);
    std::uniform_int_distribution<int> piece(0, static_cast<int>(kPieces.size()) - 1);
    QString text;
    for (int n = count(rng); n > 0; --n)
        text += kPieces.at(piece(rng));
    return text;
}

// One row per search text (column "text"): short texts, wildcards, letters
// beyond ASCII, broken UTF-8 as LIKE reads it, a zero byte, none at all;
// and `more`.
inline void add_search_rows(const QStringList& more = {})
{
    QTest::addColumn<QString>("text");
    const QStringList texts = {
        // one and two characters
        "a",
        "A",
        "k",
        "7",
        " ",
        "-",
        "x",
        "ab",
        "Ak",
        "12",
        "a ",
        // the wildcards, alone and inside text
        "%",
        "_",
        "%%",
        "__",
        "a_",
        "_a",
        "a%k",
        "%_%",
        "m_l",
        "M%L",
        "________",
        "%\u00e9",
        "\u00e9_",
        // three and more, any case
        "mil",
        "MIL",
        "milk",
        "Mila",
        "a-b",
        "12-S",
        "-S1",
        "1000012",
        "S59",
        // beyond ASCII: folded only where LIKE folds
        "\u00e9",
        "\u00c9",
        "\u00df",
        "\u00fc",
        "\u20ac",
        "\u8336",
        "\u00e9\u00c9",
        "a\u00e9",
        // outside the Basic Multilingual Plane, alone and with one more character
        "\U0001F600",
        "\U0001F600a",
        "a\U0001F600",
        "\U0001D538",
        "\U0001F600\U0001D538",
        "\U0001F600_",
        // what broken texts read as, and a zero byte (LIKE stops there)
        "\uFFFD",
        "\uFFFE",
        "\uFFFDa",
        "\u00e9\uFFFD",
        QString::fromUtf16(u"mil\u0000zz", 6),
        QString(QChar(0)),
        // nothing, and text no product has
        "",
        "zzqx",
        "\U0001F601",
    };
    for (const QString& text : texts + more) {
        QString label;
        for (const QChar c : text)
            label += QStringLiteral("%1 ").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        QTest::newRow(qPrintable(label.isEmpty() ? QStringLiteral("(empty)") : label)) << text;
    }
}

// Writes through a connection of its own, as another program would.
inline void write_elsewhere(const QString& db_path, const char* sql)
{
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(db_path).constData(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 5000);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    const QString message = QString::fromUtf8(error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
    QVERIFY2(rc == SQLITE_OK, qPrintable(message));
}

} // namespace like_texts
