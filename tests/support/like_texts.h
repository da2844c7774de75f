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
    using namespace Qt::StringLiterals;
    QTest::addColumn<QString>("text");
    const QStringList texts = {
        // one and two characters
        u"a"_s,
        u"A"_s,
        u"k"_s,
        u"7"_s,
        u" "_s,
        u"-"_s,
        u"x"_s,
        u"ab"_s,
        u"Ak"_s,
        u"12"_s,
        u"a "_s,
        // the wildcards, alone and inside text
        u"%"_s,
        u"_"_s,
        u"%%"_s,
        u"__"_s,
        u"a_"_s,
        u"_a"_s,
        u"a%k"_s,
        u"%_%"_s,
        u"m_l"_s,
        u"M%L"_s,
        u"________"_s,
        u"%\u00e9"_s,
        u"\u00e9_"_s,
        // three and more, any case
        u"mil"_s,
        u"MIL"_s,
        u"milk"_s,
        u"Mila"_s,
        u"a-b"_s,
        u"12-S"_s,
        u"-S1"_s,
        u"1000012"_s,
        u"S59"_s,
        // beyond ASCII: folded only where LIKE folds
        u"\u00e9"_s,
        u"\u00c9"_s,
        u"\u00df"_s,
        u"\u00fc"_s,
        u"\u20ac"_s,
        u"\u8336"_s,
        u"\u00e9\u00c9"_s,
        u"a\u00e9"_s,
        // outside the Basic Multilingual Plane, alone and with one more character
        u"\U0001F600"_s,
        u"\U0001F600a"_s,
        u"a\U0001F600"_s,
        u"\U0001D538"_s,
        u"\U0001F600\U0001D538"_s,
        u"\U0001F600_"_s,
        // what broken texts read as, and a zero byte (LIKE stops there)
        u"\uFFFD"_s,
        u"\uFFFE"_s,
        u"\uFFFDa"_s,
        u"\u00e9\uFFFD"_s,
        QString::fromUtf16(u"mil\u0000zz", 6),
        QString(QChar(0)),
        // nothing, and text no product has
        u""_s,
        u"zzqx"_s,
        u"\U0001F601"_s,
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
