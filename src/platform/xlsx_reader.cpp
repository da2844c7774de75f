/*
 * Reads the cell values of one sheet of an xlsx workbook. Package opens the zip and checks each
 * part's declared size, packing ratio and encryption against Limits before the part is opened,
 * keeping a running total of bytes across parts. PartXml streams one part through
 * QXmlStreamReader, inflating 64 KB at a time and bounding nesting depth, the size of any single
 * item and the declared size. The Reader constructor follows the root relationships to the
 * workbook, picks the active sheet (or the first), finds that sheet and the shared-strings part
 * through the workbook's relationships, checks the sheet's headers and loads every shared string
 * into one UTF-8 buffer. for_each_row then inflates the sheet again on each call and turns each
 * row into a Row, resolving shared-string indices against that buffer; every refusal is thrown as
 * Error through fail.
 */
#include "platform/xlsx_reader.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QXmlStreamReader>

#include <zip.h>

#include <algorithm>
#include <memory>

namespace xlsx {

namespace {

// Every refusal in this file goes through here, so each one reaches the caller as an xlsx::Error
// whose what() holds the message as UTF-8.
[[noreturn]] void fail(const QString& why)
{
    throw Error(why.toStdString());
}

// How much of a part is inflated and handed to the parser at a time.
constexpr qint64 kChunkBytes = 64LL * 1024;

// "1.2345678901234568E+21" -> "1234567890123456800000": the decimal number the
// text means, without an exponent, worked on the digits alone. Anything that
// is not a plain decimal with an exponent comes back as written, as does an
// exponent that would write out more than a few hundred digits.
QString plain_decimal(const QString& written)
{
    // The first 'e' or 'E' splits the text; text without one, such as "12345" or "0.5", is
    // returned untouched.
    const qsizetype e = written.indexOf(QLatin1Char('e'), 0, Qt::CaseInsensitive);
    if (e < 0)
        return written;
    QStringView mantissa = QStringView(written).left(e);
    const QStringView exponent = QStringView(written).mid(e + 1);
    // A leading sign is taken off and remembered, so the digit check below sees only digits.
    bool negative = false;
    if (!mantissa.isEmpty() &&
        (mantissa[0] == QLatin1Char('-') || mantissa[0] == QLatin1Char('+'))) {
        negative = mantissa[0] == QLatin1Char('-');
        mantissa = mantissa.mid(1);
    }
    const qsizetype point = mantissa.indexOf(QLatin1Char('.'));
    // digits is the mantissa without its point: "1.2345678901234568" gives the 17 digits
    // "12345678901234568", and point stays 1, the count of digits before it.
    const QString digits =
        point < 0 ? mantissa.toString()
                  : mantissa.left(point).toString() + mantissa.mid(point + 1).toString();
    const bool all_digits = std::all_of(digits.cbegin(), digits.cend(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
    bool ok = false;
    // An exponent longer than six characters is not parsed at all, so toInt never meets an
    // overflowing value; ok stays false and the text comes back as written.
    const int power = exponent.size() <= 6 ? exponent.toInt(&ok) : 0;
    if (digits.isEmpty() || !all_digits || !ok)
        return written;
    // shift is where the point falls in digits once the exponent is applied: 1 + 21 = 22 for
    // "1.2345678901234568E+21", and 1 - 3 = -2 for "1.5E-3".
    const qint64 shift = (point < 0 ? mantissa.size() : point) + qint64(power);
    // Bounding shift keeps the zero padding below at no more than 400 characters.
    if (shift > 400 || shift < -400)
        return written;

    QString text;
    const auto size = static_cast<qint64>(digits.size());
    // Three cases: the point lands before every digit ("1.5E-3" gives "0." + "00" + "15" =
    // "0.0015"), after every digit (22 >= 17 pads five zeros: "1234567890123456800000"), or
    // between them ("1.25E1" gives "12.5").
    if (shift <= 0)
        text = QStringLiteral("0.") + QString(static_cast<qsizetype>(-shift), QLatin1Char('0')) +
               digits;
    else if (shift >= size)
        text = digits + QString(static_cast<qsizetype>(shift - size), QLatin1Char('0'));
    else
        text = digits.left(static_cast<qsizetype>(shift)) + QLatin1Char('.') +
               digits.mid(static_cast<qsizetype>(shift));
    // Trailing zeros are chopped only when there is a point, so the zeros of a whole number such
    // as "1500" stay, while "0.0" from "0.0E+0" becomes "0".
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    // Leading zeros go except one just before a point: "0012E1" gives "00120" and then "120",
    // while "0.0015" keeps its zero.
    qsizetype zeros = 0;
    while (zeros + 1 < text.size() && text[zeros] == QLatin1Char('0') &&
           text[zeros + 1] != QLatin1Char('.'))
        ++zeros;
    text.remove(0, zeros);
    // The minus is put back only when the result is not "0", so "-0.0E+0" gives "0" rather than
    // "-0".
    return negative && text != QLatin1String("0") ? QLatin1Char('-') + text : text;
}

} // namespace

// A linear search in file order; the first cell with this column wins.
QVariant Row::value(int column) const
{
    for (const auto& [col, value] : cells) {
        if (col == column)
            return value;
    }
    return {};
}

// Same search as value; a number cell's written text is looked up by column in number_texts, which
// for_each_row fills alongside the double.
QString Row::text(int column) const
{
    for (const auto& [col, value] : cells) {
        if (col != column)
            continue;
        switch (value.typeId()) {
        case QMetaType::Bool:
            return value.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        case QMetaType::Double:
            for (const auto& [number_column, written] : number_texts) {
                if (number_column == column)
                    return plain_decimal(written);
            }
            // Seventeen significant digits are enough to give back the same double, though not
            // always the digits the file wrote.
            return QString::number(value.toDouble(), 'g', 17); // a row made without its texts
        default:
            // Strings come back as they are; any other stored type goes through
            // QVariant::toString.
            return value.toString();
        }
    }
    return {};
}

// The zip container: checks each part's headers before anything is inflated,
// and opens parts for reading.
class Package
{
public:
    // QFile is used first only to give clear messages for a missing, unopenable or compound-file
    // workbook; it is closed again before libzip opens the path itself.
    Package(const QString& path, const Limits& limits) : m_limits(limits)
    {
        QFile file(path);
        if (!file.exists())
            fail(QStringLiteral("the file %1 does not exist").arg(QDir::toNativeSeparators(path)));
        if (!file.open(QIODevice::ReadOnly))
            fail(QStringLiteral("the file cannot be opened: %1").arg(file.errorString()));
        // Password-protected workbooks are stored as an OLE compound file, as are old .xls files.
        if (file.read(8) == QByteArray::fromHex("d0cf11e0a1b11ae1"))
            fail(QStringLiteral(
                "the workbook is encrypted (password-protected) or in the old .xls format"));
        file.close();

        int code = 0;
        // encodeName gives the path in the encoding the system uses for file names, so libzip
        // opens the same file QFile looked at.
        m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
        if (!m_zip) {
            // code is a bare libzip error code; it is wrapped in a zip_error_t only to get its
            // message, and fini releases that wrapper.
            zip_error_t error;
            zip_error_init_with_code(&error, code);
            const QString text = QString::fromUtf8(zip_error_strerror(&error));
            zip_error_fini(&error);
            fail(QStringLiteral("not an xlsx workbook (%1)").arg(text));
        }
        // A negative count is a libzip error; more entries than max_entries (10000 by default) is
        // refused before any part is looked up.
        const zip_int64_t entries = zip_get_num_entries(m_zip, 0);
        if (entries < 0 || entries > m_limits.max_entries)
            fail(QStringLiteral("the workbook holds too many files (%1)").arg(entries));
    }
    ~Package()
    {
        // zip_discard closes the archive without writing anything back.
        if (m_zip)
            zip_discard(m_zip);
    }
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;

    // The same lookup as check: the exact name first, then ignoring case.
    bool has(const QString& name) const { return locate(name) >= 0; }

    // Checks what the part's headers declare (its size, how tightly it is
    // packed, encryption) and counts it once towards the workbook's total;
    // its index and declared size.
    std::pair<zip_uint64_t, qint64> check(const QString& name)
    {
        const zip_int64_t index = locate(name);
        if (index < 0)
            fail(QStringLiteral("the part %1 is missing").arg(name));
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(m_zip, static_cast<zip_uint64_t>(index), 0, &st) != 0 ||
            !(st.valid & ZIP_STAT_SIZE))
            fail(QStringLiteral("the part %1 cannot be read").arg(name));
        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
            fail(QStringLiteral("the part %1 is encrypted").arg(name));
        // The declared size is clamped to 2^62 so the cast to qint64 cannot turn a huge unsigned
        // size negative and slip under the limits.
        const auto size = static_cast<qint64>(std::min<zip_uint64_t>(st.size, 1ULL << 62));
        // The sheet part is checked by the Reader constructor and again by each PartXml that reads
        // it; m_counted makes it count once towards max_total_bytes.
        const bool counted = m_counted.contains(index);
        if (size > m_limits.max_part_bytes ||
            (!counted && m_total + size > m_limits.max_total_bytes))
            fail(QStringLiteral("the part %1 unpacks to %2 bytes, more than a workbook may hold")
                     .arg(name)
                     .arg(size));
        // Each part's own size is bounded, and inflating stops at it; a
        // bound on the ratio keeps a small file from asking for hundreds of
        // megabytes of parsing all the same.
        if (size > m_limits.ratio_free_bytes && (st.valid & ZIP_STAT_COMP_SIZE)) {
            // A declared packed size of 0 is read as 1, so the division cannot be by zero.
            // Example: a 10 MB part packed into 50 KB gives 10485760 / 51200 = 204, above the
            // default max_ratio of 100, and is refused; with the default ratio_free_bytes, a part
            // of 4 MB or less is never ratio-checked.
            const auto packed = static_cast<qint64>(std::max<zip_uint64_t>(st.comp_size, 1));
            if (size / packed > m_limits.max_ratio)
                fail(QStringLiteral("the part %1 unpacks to %2 times its packed size (%3 bytes); "
                                    "no real workbook packs that tightly, so it is refused")
                         .arg(name)
                         .arg(size / packed)
                         .arg(size));
        }
        // Reached only after every check passed, so a refused part adds nothing to m_total.
        if (!counted) {
            m_counted.insert(index);
            m_total += size;
        }
        return {static_cast<zip_uint64_t>(index), size};
    }

    // open does no size check of its own; PartXml calls check first and passes the index it
    // returned.
    zip_file_t* open(zip_uint64_t index, const QString& name)
    {
        zip_file_t* part = zip_fopen_index(m_zip, index, 0);
        if (!part)
            fail(QStringLiteral("the part %1 cannot be opened: %2")
                     .arg(name, QString::fromUtf8(zip_strerror(m_zip))));
        return part;
    }

private:
    // An exact, case-sensitive match is tried first and the case-insensitive one only when it
    // fails, so an exact name always wins.
    zip_int64_t locate(const QString& name) const
    {
        const QByteArray utf8 = name.toUtf8();
        zip_int64_t index = zip_name_locate(m_zip, utf8.constData(), 0);
        if (index < 0)
            index = zip_name_locate(m_zip, utf8.constData(), ZIP_FL_NOCASE);
        return index;
    }

    // A copy, so the Package does not depend on the caller's Limits living on.
    Limits m_limits;
    zip_t* m_zip = nullptr;
    // Indices already added to m_total, whose value is the sum of their declared sizes.
    QSet<zip_int64_t> m_counted;
    qint64 m_total = 0;
};

namespace {

// One part parsed as it is inflated: the parser is given a chunk whenever it
// runs out, so only the item being parsed is ever held, never the part. Every
// malformation, and markup a workbook never needs, is an Error.
class PartXml
{
public:
    // label names the part in messages about its content.
    PartXml(Package& zip, const QString& name, const QString& label, const Limits& limits)
        : m_name(name), m_label(label), m_limits(limits), m_file(nullptr, &zip_fclose)
    {
        // check runs before open, so a part refused by its headers is never inflated, and m_size
        // keeps the declared size that feed holds the inflated bytes to.
        const auto [index, size] = zip.check(name);
        m_size = size;
        m_file.reset(zip.open(index, name));
        // Allocated once and refilled by every feed.
        m_chunk.resize(kChunkBytes);
    }

    const QXmlStreamReader& xml() const { return m_xml; }
    // The local name of the current token, without any namespace prefix.
    QStringView name() const { return m_xml.name(); }
    const QString& label() const { return m_label; }

    QXmlStreamReader::TokenType next()
    {
        // Once the end is reached it is returned again without touching the parser, so the loops
        // below stop on it however often they ask.
        if (m_xml.tokenType() == QXmlStreamReader::EndDocument)
            return QXmlStreamReader::EndDocument;
        for (;;) {
            const auto token = m_xml.readNext();
            // With data added piecemeal, QXmlStreamReader reports PrematureEndOfDocumentError when
            // it runs out of input; the next chunk is then fed and the same read retried. When
            // feed returns false the error stays and is thrown below as malformed XML.
            if (token == QXmlStreamReader::Invalid &&
                m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError && feed())
                continue;
            if (m_xml.hasError())
                fail(QStringLiteral("the part %1 is not well-formed XML (line %2: %3)")
                         .arg(m_label)
                         .arg(m_xml.lineNumber())
                         .arg(m_xml.errorString()));
            // Markup in a workbook never needs a DTD; refusing it refuses entity bombs.
            if (token == QXmlStreamReader::DTD)
                fail(
                    QStringLiteral("the part %1 carries a document type declaration").arg(m_label));
            // m_depth counts open elements; with the default max_depth of 64, the 65th nested
            // start element is refused.
            if (token == QXmlStreamReader::StartElement && ++m_depth > m_limits.max_depth)
                fail(QStringLiteral("the part %1 nests elements more than %2 deep")
                         .arg(m_label)
                         .arg(m_limits.max_depth));
            if (token == QXmlStreamReader::EndElement)
                --m_depth;
            // A token was completed, so the bytes charged to the item being parsed start again
            // from zero.
            m_unparsed = 0;
            return token;
        }
    }

    // The next start element anywhere below; false at the end of the document.
    bool next_start()
    {
        for (;;) {
            const auto token = next();
            if (token == QXmlStreamReader::StartElement)
                return true;
            if (token == QXmlStreamReader::EndDocument)
                return false;
        }
    }

    // The next child of the current element; false at its end.
    bool next_child()
    {
        // Each child for which this returns true must be read to its own end (by skip,
        // element_text, read_string_item or a nested next_child loop) before the next call, or
        // that child's end tag is taken for the parent's.
        for (;;) {
            const auto token = next();
            if (token == QXmlStreamReader::StartElement)
                return true;
            if (token == QXmlStreamReader::EndElement || token == QXmlStreamReader::EndDocument)
                return false;
        }
    }

    // Reads past the end of the current element.
    void skip()
    {
        // Called just after a start element, which depth 1 stands for, so the loop ends at its
        // matching end tag.
        for (int depth = 1; depth > 0;) {
            const auto token = next();
            if (token == QXmlStreamReader::StartElement)
                ++depth;
            else if (token == QXmlStreamReader::EndElement)
                --depth;
            else if (token == QXmlStreamReader::EndDocument)
                return;
        }
    }

    // The text of the current element, which holds no elements; too_long
    // (with %1 for max_length) is the Error when it has more characters.
    QString element_text(qsizetype max_length, const QString& too_long)
    {
        QString text;
        for (;;) {
            const auto token = next();
            // Entity references are appended as the parser resolves them and count towards the
            // same bound as characters.
            if (token == QXmlStreamReader::Characters ||
                token == QXmlStreamReader::EntityReference) {
                text += m_xml.text();
                if (text.size() > max_length)
                    fail(too_long.arg(max_length));
            } else if (token == QXmlStreamReader::EndElement ||
                       token == QXmlStreamReader::EndDocument) {
                // The end tag read here is the current element's own, so the caller is left just
                // past it.
                return text;
            } else if (token == QXmlStreamReader::StartElement) {
                fail(QStringLiteral("the part %1 is not well-formed XML (line %2: an element "
                                    "inside a value)")
                         .arg(m_label)
                         .arg(m_xml.lineNumber()));
            }
        }
    }

private:
    // Inflates the next chunk into the parser; false when the part has ended.
    bool feed()
    {
        // Once the end has been seen, further calls return false without reading again.
        if (m_ended)
            return false;
        const zip_int64_t got = zip_fread(m_file.get(), m_chunk.data(), kChunkBytes);
        if (got < 0)
            fail(QStringLiteral("the part %1 is damaged: %2")
                     .arg(m_name, QString::fromUtf8(zip_file_strerror(m_file.get()))));
        // zip_fread returns 0 at the end of the part; by then exactly the declared size must have
        // come out, so a shorter stream is refused as truncated.
        if (got == 0) {
            m_ended = true;
            if (m_inflated != m_size)
                fail(QStringLiteral("the part %1 is truncated").arg(m_name));
            return false;
        }
        m_inflated += got;
        // Inflating stops with an Error as soon as it passes the declared size, so the bound
        // checked in Package::check also bounds what is actually unpacked.
        if (m_inflated > m_size)
            fail(QStringLiteral("the part %1 unpacks to more than its declared size").arg(m_name));
        // Everything fed since the last whole item belongs to the one being
        // parsed, which the parser holds in memory until it ends.
        m_unparsed += got;
        // Example: with 64 KB chunks and the default max_item_bytes of 1 MB, sixteen chunks fed
        // without a completed token reach exactly 1048576 bytes and pass; a seventeenth is
        // refused.
        if (m_unparsed > m_limits.max_item_bytes)
            fail(QStringLiteral("the part %1 holds a single XML item of more than %2 bytes, "
                                "which no real workbook does")
                     .arg(m_name)
                     .arg(m_limits.max_item_bytes));
        // The QByteArray constructor copies the bytes, so m_chunk can be refilled by the next
        // feed.
        m_xml.addData(QByteArray(m_chunk.constData(), static_cast<qsizetype>(got)));
        return true;
    }

    QString m_name;
    QString m_label;
    // A reference: the Limits given to the constructor must outlive this object.
    const Limits& m_limits;
    // The part is closed with zip_fclose when the object goes, including when a fail unwinds
    // through it.
    std::unique_ptr<zip_file_t, decltype(&zip_fclose)> m_file;
    QXmlStreamReader m_xml;
    QByteArray m_chunk;
    qint64 m_size = 0;
    qint64 m_inflated = 0;
    // Bytes fed since next last returned a token.
    qint64 m_unparsed = 0;
    int m_depth = 0;
    bool m_ended = false;
};

// A sheet's relationship id is its namespaced id attribute (r:id); an unqualified id is passed
// over, and the result is empty when there is none.
QString relationship_id(const QXmlStreamAttributes& attributes)
{
    for (const auto& a : attributes) {
        if (a.name() == QLatin1String("id") && !a.namespaceUri().isEmpty())
            return a.value().toString();
    }
    return {};
}

QString folder_of(const QString& part)
{
    // "xl/workbook.xml" gives "xl/"; a name with no slash gives an empty folder.
    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : part.left(slash + 1);
}

QString rels_of(const QString& part)
{
    // "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels", the relationships part that sits
    // beside it.
    return folder_of(part) + QStringLiteral("_rels/") + part.mid(folder_of(part).size()) +
           QStringLiteral(".rels");
}

// Calls found(id, type, target) for each internal relationship of the part;
// the caller keeps only what it needs, so a long list costs nothing.
void for_each_relationship(
    Package& zip, const QString& rels_part, const QString& base, const Limits& limits,
    const std::function<void(const QString&, const QString&, const QString&)>& found)
{
    // The rels part goes through the same checks as any other part; a missing one makes check
    // throw.
    PartXml xml(zip, rels_part, rels_part, limits);
    while (xml.next_start()) {
        if (xml.name() != QLatin1String("Relationship"))
            continue;
        const auto a = xml.xml().attributes();
        // External targets point outside the package and are never passed on.
        if (a.value(QLatin1String("TargetMode")) == QLatin1String("External"))
            continue;
        QString target = a.value(QLatin1String("Target")).toString();
        // A target starting with '/' is from the package root, so only the slash is dropped; any
        // other is relative to base. With base "xl/", "worksheets/sheet1.xml" becomes
        // "xl/worksheets/sheet1.xml", and cleanPath turns "../x.xml" into "x.xml".
        target = target.startsWith(QLatin1Char('/')) ? target.mid(1) : base + target;
        found(a.value(QLatin1String("Id")).toString(), a.value(QLatin1String("Type")).toString(),
              QDir::cleanPath(target));
    }
}

// Text of a string item (<si> or <is>): plain <t>, or the <t> of its rich runs;
// phonetic runs (<rPh>) are not part of the text.
QString read_string_item(PartXml& xml, const QString& too_long, const Limits& limits)
{
    QString text;
    // Called just after the <si> or <is> start tag, which depth 1 stands for; the loop ends at its
    // end tag.
    for (int depth = 1; depth > 0;) {
        const auto token = xml.next();
        if (token == QXmlStreamReader::EndElement) {
            --depth;
        } else if (token == QXmlStreamReader::EndDocument) {
            break;
        } else if (token == QXmlStreamReader::StartElement) {
            // <rPh> is skipped whole; <t> is read to its end by element_text, so depth is
            // unchanged; anything else, such as a rich run <r>, is entered so its <t> is found.
            // The allowance given to element_text is what is left of max_text_length, so the
            // joined runs stay within it.
            if (xml.name() == QLatin1String("rPh"))
                xml.skip();
            else if (xml.name() == QLatin1String("t"))
                text += xml.element_text(limits.max_text_length - text.size(), too_long);
            else
                ++depth;
            if (text.size() > limits.max_text_length)
                fail(too_long.arg(limits.max_text_length));
        }
    }
    return text;
}

// "BC12" -> column 54 (0-based) and row 12; false when it is no cell reference.
bool parse_reference(QStringView ref, int* column, qint64* row)
{
    qsizetype i = 0;
    qint64 col = 0;
    // Only uppercase letters count, so "$A$1" or "a1" is no reference.
    while (i < ref.size() && ref[i] >= QLatin1Char('A') && ref[i] <= QLatin1Char('Z')) {
        // The letters are a base-26 number with A = 1: "BC" is 2 * 26 + 3 = 55, which becomes
        // column 54 once 0-based.
        col = col * 26 + (ref[i].unicode() - 'A' + 1);
        if (col > 1000000)
            return false;
        ++i;
    }
    // No letters, no digits after them, or more than four letters is refused.
    if (i == 0 || i == ref.size() || i > 4)
        return false;
    bool ok = false;
    const qint64 r = ref.mid(i).toLongLong(&ok);
    // The rest must parse whole and begin with 1 to 9: "A01", "A0" and "A1x" are all refused.
    if (!ok || r < 1 || ref[i] < QLatin1Char('1') || ref[i] > QLatin1Char('9'))
        return false;
    *column = static_cast<int>(col - 1);
    *row = r;
    return true;
}

} // namespace

Reader::Reader(const QString& path, const Limits& limits)
    : m_limits(limits), m_zip(std::make_unique<Package>(path, limits))
{
    // The steps run in order (root relationships, workbook, workbook relationships, shared
    // strings), as each needs a name the step before found.
    Package& zip = *m_zip;
    QString workbook;
    for_each_relationship(zip, QStringLiteral("_rels/.rels"), QString(), limits,
                          [&](const QString&, const QString& type, const QString& target) {
                              // The officeDocument relationship names the workbook part; when
                              // several match, the last wins.
                              if (type.endsWith(QLatin1String("/officeDocument")))
                                  workbook = target;
                          });
    if (workbook.isEmpty())
        fail(QStringLiteral("not an xlsx workbook (no workbook part)"));

    // The sheets in tab order, and the one that was selected when it was saved.
    std::vector<std::pair<QString, QString>> sheets; // name, relationship id
    // listed approximates the memory kept for the sheet list, its names and ids plus 16 per entry,
    // and is bounded at 1 MB.
    qint64 listed = 0;                               // characters kept for them
    qint64 active = 0;
    bool seen_view = false;
    {
        PartXml xml(zip, workbook, workbook, limits);
        while (xml.next_start()) {
            // Only the first workbookView supplies activeTab.
            if (xml.name() == QLatin1String("workbookView") && !seen_view) {
                seen_view = true;
                const auto tab = xml.xml().attributes().value(QLatin1String("activeTab"));
                // A non-numeric activeTab parses to 0 and so selects the first sheet.
                if (!tab.isEmpty())
                    active = tab.toLongLong();
            } else if (xml.name() == QLatin1String("sheet")) {
                sheets.emplace_back(xml.xml().attributes().value(QLatin1String("name")).toString(),
                                    relationship_id(xml.xml().attributes()));
                listed += sheets.back().first.size() + sheets.back().second.size() + 16;
                if (listed > 1024LL * 1024)
                    fail(QStringLiteral("the workbook lists too many sheets"));
            }
        }
    }
    if (sheets.empty())
        fail(QStringLiteral("the workbook has no sheet"));
    // A tab outside the list also falls back to the first sheet.
    if (active < 0 || active >= static_cast<qint64>(sheets.size()))
        active = 0;
    const QString name = sheets[static_cast<size_t>(active)].first;
    const QString id = sheets[static_cast<size_t>(active)].second;
    // Only the chosen sheet's name and id are kept; the list is released.
    sheets = {};
    m_sheet_name = name;

    QString shared_part;
    for_each_relationship(zip, rels_of(workbook), folder_of(workbook), limits,
                          [&](const QString& rel_id, const QString& type, const QString& target) {
                              // The sheet is found by its relationship id. The shared-strings part
                              // is taken only if it exists, so a workbook without one still opens,
                              // though any cell of type s in it will then fail.
                              if (rel_id == id)
                                  m_sheet_part = target;
                              if (type.endsWith(QLatin1String("/sharedStrings")) && zip.has(target))
                                  shared_part = target;
                          });
    // Empty when no relationship carried the sheet's id.
    if (m_sheet_part.isEmpty() || !zip.has(m_sheet_part))
        fail(QStringLiteral("the sheet \"%1\" is missing from the workbook").arg(name));
    // The sheet is inflated row by row later; its headers are checked now, so
    // a workbook that would be refused is refused before anything is read.
    zip.check(m_sheet_part);

    if (!shared_part.isEmpty()) {
        const QString too_long =
            QStringLiteral("a text in %1 is longer than %2 characters").arg(shared_part);
        PartXml xml(zip, shared_part, shared_part, limits);
        while (xml.next_start()) {
            if (xml.name() != QLatin1String("si"))
                continue;
            // m_shared_ends has one entry per string, so its size is the count so far.
            if (static_cast<qint64>(m_shared_ends.size()) >= limits.max_shared_strings)
                fail(QStringLiteral("the workbook holds more than %1 shared strings")
                         .arg(limits.max_shared_strings));
            const QByteArray utf8 = read_string_item(xml, too_long, limits).toUtf8();
            // held is what the buffer would hold after this string: its bytes plus 4 per end
            // offset. Example: 1000 strings in 50000 bytes and a 20-byte string give 50000 + 20 +
            // 4 * 1001 = 54024.
            const qint64 held = m_shared_text.size() + utf8.size() +
                                4 * (static_cast<qint64>(m_shared_ends.size()) + 1);
            if (held > limits.max_shared_bytes)
                fail(QStringLiteral("the shared strings of the workbook need more than %1 MB; "
                                    "no product list holds that much text")
                         .arg(limits.max_shared_bytes / (1024LL * 1024)));
            m_shared_text += utf8;
            // Each entry is a cumulative end offset; string i spans from entry i - 1 (or 0) up to
            // entry i.
            m_shared_ends.push_back(static_cast<quint32>(m_shared_text.size()));
        }
    }
}

// Defined here, where Package is a complete type, so the unique_ptr can delete it.
Reader::~Reader() = default;

// The index must be in range, which for_each_row checks before calling. Example: ends [3, 3, 8]
// give bytes 0 to 3 for index 0, an empty string for 1 and bytes 3 to 8 for 2.
QString Reader::shared_string(qint64 index) const
{
    const auto i = static_cast<size_t>(index);
    const quint32 begin = i == 0 ? 0 : m_shared_ends[i - 1];
    return QString::fromUtf8(m_shared_text.constData() + begin,
                             static_cast<qsizetype>(m_shared_ends[i] - begin));
}

void Reader::for_each_row(const std::function<bool(const Row&)>& on_row) const
{
    // Messages name the sheet by its tab name rather than its part path.
    const QString label = QStringLiteral("sheet \"%1\"").arg(m_sheet_name);
    // A fresh PartXml per call runs check again; the sheet is already counted, so the total does
    // not grow.
    PartXml xml(*m_zip, m_sheet_part, label, m_limits);
    if (!xml.next_start() || xml.name() != QLatin1String("worksheet"))
        fail(QStringLiteral("the %1 is not a worksheet").arg(label));

    const QString too_long = QStringLiteral("a cell text is longer than %1 characters");
    qint64 last_row = 0;
    // Counted over the whole sheet, not per row, and bounded by max_cells.
    qint64 cells = 0;
    while (xml.next_start()) {
        if (xml.name() != QLatin1String("row"))
            continue;
        Row row;
        const auto number = xml.xml().attributes().value(QLatin1String("r"));
        // A row without r follows the previous one. A non-numeric r parses to 0, never above
        // last_row, so it is refused along with repeated or descending numbers.
        row.number = number.isEmpty() ? last_row + 1 : number.toLongLong();
        if (row.number <= last_row || row.number > m_limits.max_rows)
            fail(QStringLiteral("row number %1 is out of range or out of order")
                     .arg(number.toString()));
        last_row = row.number;

        // Shared strings are copied into each cell that uses them: a row's
        // text is bounded, not only each cell's.
        qint64 row_text = 0;
        // Every text value, shared, inline, formula or number, is charged here against
        // max_row_text.
        auto hold = [&](qsizetype characters) {
            row_text += characters;
            if (row_text > m_limits.max_row_text)
                fail(QStringLiteral("row %1 holds more than %2 characters of text")
                         .arg(row.number)
                         .arg(m_limits.max_row_text));
        };
        int last_column = -1;
        // Children of the row other than <c> are skipped whole.
        while (xml.next_child()) {
            if (xml.name() != QLatin1String("c")) {
                xml.skip();
                continue;
            }
            if (++cells > m_limits.max_cells)
                fail(QStringLiteral("the sheet holds more than %1 cells").arg(m_limits.max_cells));
            const auto attributes = xml.xml().attributes();
            const QString ref = attributes.value(QLatin1String("r")).toString();
            const QString type = attributes.value(QLatin1String("t")).toString();
            // A cell without r takes the column after the previous cell; the first one takes
            // column 0.
            int column = last_column + 1;
            if (!ref.isEmpty()) {
                qint64 ref_row = 0;
                // A reference must name this row: "B3" inside row 4 is refused.
                if (!parse_reference(ref, &column, &ref_row) || ref_row != row.number)
                    fail(QStringLiteral("the cell reference \"%1\" is not valid in row %2")
                             .arg(ref)
                             .arg(row.number));
            }
            // Needed for cells without r too, whose column only counts up.
            if (column < 0 || column >= m_limits.max_columns)
                fail(QStringLiteral("the cell reference \"%1\" is out of range").arg(ref));
            last_column = column;

            QString v;
            bool has_v = false;
            QString inline_text;
            bool has_inline = false;
            // v holds the value or a shared-string index and is holds inline text; the last of
            // each wins if repeated.
            while (xml.next_child()) {
                if (xml.name() == QLatin1String("v")) {
                    v = xml.element_text(m_limits.max_text_length, too_long);
                    has_v = true;
                } else if (xml.name() == QLatin1String("is")) {
                    inline_text = read_string_item(xml, too_long, m_limits);
                    has_inline = true;
                } else {
                    xml.skip(); // the formula itself, extensions
                }
            }

            QVariant value;
            // Any t other than s, inlineStr, b, str, e and d, or none at all, is read as a number.
            if (type == QLatin1String("s")) {
                bool ok = false;
                // The index is parsed from v with spaces trimmed and must fall inside the loaded
                // strings; with no shared-strings part, every index fails.
                const qint64 index = v.trimmed().toLongLong(&ok);
                if (!has_v || !ok || index < 0 ||
                    index >= static_cast<qint64>(m_shared_ends.size()))
                    fail(QStringLiteral("cell %1 refers to a shared string that does not exist")
                             .arg(ref));
                const QString text = shared_string(index);
                hold(text.size());
                value = text;
            } else if (type == QLatin1String("inlineStr")) {
                // Inline text is preferred over v; hold still runs when both are absent, charging
                // 0 characters.
                if (has_inline)
                    value = inline_text;
                else if (has_v)
                    value = v;
                hold(value.toString().size());
            } else if (type == QLatin1String("b")) {
                // True only for "1" or "true"; any other non-empty v gives false, and an empty or
                // absent v leaves no value.
                if (has_v && !v.isEmpty())
                    value =
                        v.trimmed() == QLatin1String("1") || v.trimmed() == QLatin1String("true");
            } else if (type == QLatin1String("str") || type == QLatin1String("e") ||
                       type == QLatin1String("d")) {
                if (has_v && !v.isEmpty()) {
                    hold(v.size());
                    value = v; // a formula's text, an error such as #DIV/0!, an ISO date
                }
            } else if (has_v && !v.isEmpty()) {
                QString written = v.trimmed();
                bool ok = false;
                const double number_value = written.toDouble(&ok);
                if (!ok)
                    fail(QStringLiteral("cell %1 holds \"%2\", which is not a number")
                             .arg(ref, v.left(40)));
                value = number_value;
                hold(written.size());
                row.number_texts.emplace_back(column, std::move(written));
            }
            // Cells without a value, such as styled empty cells, are left out of row.cells.
            if (value.isValid())
                row.cells.emplace_back(column, std::move(value));
        }
        // Returning false stops the walk; the PartXml closes the part as it goes out of scope.
        if (!on_row(row))
            return;
    }
}

qint64 Reader::check_rows() const
{
    // Rows holding no value are passed over; since row numbers only rise, the last row with a cell
    // is the highest, and a sheet of empty rows gives 0.
    qint64 rows = 0;
    for_each_row([&](const Row& row) {
        if (!row.cells.empty())
            rows = row.number;
        return true;
    });
    return rows;
}

} // namespace xlsx
