#include "platform/xlsx_reader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QXmlStreamReader>

#include <zip.h>

#include <algorithm>
#include <memory>

namespace xlsx {

QVariant Row::value(int column) const
{
    for (const auto& [col, value] : cells) {
        if (col == column)
            return value;
    }
    return {};
}

namespace {

[[noreturn]] void fail(const QString& why)
{
    throw Error(why.toStdString());
}

// The zip container: reads one part at a time, within the limits.
class Package
{
public:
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
        m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
        if (!m_zip) {
            zip_error_t error;
            zip_error_init_with_code(&error, code);
            const QString text = QString::fromUtf8(zip_error_strerror(&error));
            zip_error_fini(&error);
            fail(QStringLiteral("not an xlsx workbook (%1)").arg(text));
        }
        const zip_int64_t entries = zip_get_num_entries(m_zip, 0);
        if (entries < 0 || entries > m_limits.max_entries)
            fail(QStringLiteral("the workbook holds too many files (%1)").arg(entries));
    }
    ~Package()
    {
        if (m_zip)
            zip_discard(m_zip);
    }
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;

    bool has(const QString& name) const { return locate(name) >= 0; }

    // The part's bytes. Its declared size is checked before anything is
    // inflated, and the inflating stops at that size (a zip may lie about it).
    QByteArray read(const QString& name)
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
        const auto size = static_cast<qint64>(std::min<zip_uint64_t>(st.size, 1ULL << 62));
        if (size > m_limits.max_part_bytes || m_total + size > m_limits.max_total_bytes)
            fail(QStringLiteral("the part %1 unpacks to %2 bytes, more than a workbook may hold")
                     .arg(name)
                     .arg(size));

        zip_file_t* part = zip_fopen_index(m_zip, static_cast<zip_uint64_t>(index), 0);
        if (!part)
            fail(QStringLiteral("the part %1 cannot be opened: %2")
                     .arg(name, QString::fromUtf8(zip_strerror(m_zip))));
        std::unique_ptr<zip_file_t, decltype(&zip_fclose)> guard(part, &zip_fclose);
        QByteArray bytes;
        bytes.resize(static_cast<qsizetype>(size));
        qint64 done = 0;
        for (;;) {
            char probe[1];
            // Read up to the declared size, then ask for one byte more: there must be none.
            char* target = done < size ? bytes.data() + done : probe;
            const zip_uint64_t want =
                done < size ? static_cast<zip_uint64_t>(std::min<qint64>(size - done, 1 << 20)) : 1;
            const zip_int64_t got = zip_fread(part, target, want);
            if (got < 0)
                fail(QStringLiteral("the part %1 is damaged: %2")
                         .arg(name, QString::fromUtf8(zip_file_strerror(part))));
            if (got == 0)
                break;
            if (done >= size)
                fail(
                    QStringLiteral("the part %1 unpacks to more than its declared size").arg(name));
            done += got;
        }
        if (done != size)
            fail(QStringLiteral("the part %1 is truncated").arg(name));
        m_total += size;
        return bytes;
    }

private:
    zip_int64_t locate(const QString& name) const
    {
        const QByteArray utf8 = name.toUtf8();
        zip_int64_t index = zip_name_locate(m_zip, utf8.constData(), 0);
        if (index < 0)
            index = zip_name_locate(m_zip, utf8.constData(), ZIP_FL_NOCASE);
        return index;
    }

    Limits m_limits;
    zip_t* m_zip = nullptr;
    qint64 m_total = 0;
};

// Markup in a workbook never needs a DTD; refusing it refuses entity bombs.
void check_token(const QXmlStreamReader& xml, const QString& part)
{
    if (xml.tokenType() == QXmlStreamReader::DTD)
        fail(QStringLiteral("the part %1 carries a document type declaration").arg(part));
}

void check_xml(const QXmlStreamReader& xml, const QString& part)
{
    if (xml.hasError()) {
        fail(QStringLiteral("the part %1 is not well-formed XML (line %2: %3)")
                 .arg(part)
                 .arg(xml.lineNumber())
                 .arg(xml.errorString()));
    }
}

// The next start element anywhere below, or false at the end of the document.
bool next_start(QXmlStreamReader& xml, const QString& part)
{
    while (!xml.atEnd()) {
        xml.readNext();
        check_token(xml, part);
        if (xml.isStartElement())
            return true;
    }
    check_xml(xml, part);
    return false;
}

QString relationship_id(const QXmlStreamAttributes& attributes)
{
    for (const auto& a : attributes) {
        if (a.name() == QLatin1String("id") && !a.namespaceUri().isEmpty())
            return a.value().toString();
    }
    return {};
}

struct Relationship
{
    QString target; // part name inside the zip
    QString type;
};

QString folder_of(const QString& part)
{
    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : part.left(slash + 1);
}

QString rels_of(const QString& part)
{
    return folder_of(part) + QStringLiteral("_rels/") + part.mid(folder_of(part).size()) +
           QStringLiteral(".rels");
}

QHash<QString, Relationship> read_relationships(Package& zip, const QString& rels_part,
                                                const QString& base)
{
    QHash<QString, Relationship> list;
    const QByteArray bytes = zip.read(rels_part);
    QXmlStreamReader xml(bytes);
    while (next_start(xml, rels_part)) {
        if (xml.name() != QLatin1String("Relationship"))
            continue;
        const auto a = xml.attributes();
        if (a.value(QLatin1String("TargetMode")) == QLatin1String("External"))
            continue;
        QString target = a.value(QLatin1String("Target")).toString();
        target = target.startsWith(QLatin1Char('/')) ? target.mid(1) : base + target;
        target = QDir::cleanPath(target);
        list.insert(a.value(QLatin1String("Id")).toString(),
                    {target, a.value(QLatin1String("Type")).toString()});
    }
    return list;
}

// Text of a string item (<si> or <is>): plain <t>, or the <t> of its rich runs;
// phonetic runs (<rPh>) are not part of the text.
QString read_string_item(QXmlStreamReader& xml, const QString& part, const Limits& limits)
{
    const QString end = xml.name().toString();
    QString text;
    while (!xml.atEnd()) {
        xml.readNext();
        check_token(xml, part);
        if (xml.isEndElement() && xml.name() == end)
            break;
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("rPh")) {
            xml.skipCurrentElement();
        } else if (xml.name() == QLatin1String("t")) {
            text += xml.readElementText();
            if (text.size() > limits.max_text_length)
                fail(QStringLiteral("a text in %1 is longer than %2 characters")
                         .arg(part)
                         .arg(limits.max_text_length));
        }
    }
    check_xml(xml, part);
    return text;
}

QStringList read_shared_strings(Package& zip, const QString& part, const Limits& limits)
{
    QStringList strings;
    const QByteArray bytes = zip.read(part);
    QXmlStreamReader xml(bytes);
    while (next_start(xml, part)) {
        if (xml.name() != QLatin1String("si"))
            continue;
        if (strings.size() >= limits.max_shared_strings)
            fail(QStringLiteral("the workbook holds more than %1 shared strings")
                     .arg(limits.max_shared_strings));
        strings << read_string_item(xml, part, limits);
    }
    return strings;
}

// "BC12" -> column 54 (0-based) and row 12; false when it is no cell reference.
bool parse_reference(QStringView ref, int* column, qint64* row)
{
    qsizetype i = 0;
    qint64 col = 0;
    while (i < ref.size() && ref[i] >= QLatin1Char('A') && ref[i] <= QLatin1Char('Z')) {
        col = col * 26 + (ref[i].unicode() - 'A' + 1);
        if (col > 1000000)
            return false;
        ++i;
    }
    if (i == 0 || i == ref.size() || i > 4)
        return false;
    bool ok = false;
    const qint64 r = ref.mid(i).toLongLong(&ok);
    if (!ok || r < 1 || ref[i] < QLatin1Char('1') || ref[i] > QLatin1Char('9'))
        return false;
    *column = static_cast<int>(col - 1);
    *row = r;
    return true;
}

} // namespace

Reader::Reader(const QString& path, const Limits& limits) : m_limits(limits)
{
    Package zip(path, limits);

    QString workbook;
    for (const auto& r : read_relationships(zip, QStringLiteral("_rels/.rels"), QString())) {
        if (r.type.endsWith(QLatin1String("/officeDocument")))
            workbook = r.target;
    }
    if (workbook.isEmpty())
        fail(QStringLiteral("not an xlsx workbook (no workbook part)"));

    const QString base = folder_of(workbook);
    const auto parts = read_relationships(zip, rels_of(workbook), base);

    // The sheets in tab order, and the one that was selected when it was saved.
    std::vector<std::pair<QString, QString>> sheets; // name, relationship id
    qint64 active = 0;
    bool seen_view = false;
    {
        const QByteArray bytes = zip.read(workbook);
        QXmlStreamReader xml(bytes);
        while (next_start(xml, workbook)) {
            if (xml.name() == QLatin1String("workbookView") && !seen_view) {
                seen_view = true;
                const auto tab = xml.attributes().value(QLatin1String("activeTab"));
                if (!tab.isEmpty())
                    active = tab.toLongLong();
            } else if (xml.name() == QLatin1String("sheet")) {
                sheets.emplace_back(xml.attributes().value(QLatin1String("name")).toString(),
                                    relationship_id(xml.attributes()));
            }
        }
    }
    if (sheets.empty())
        fail(QStringLiteral("the workbook has no sheet"));
    if (active < 0 || active >= static_cast<qint64>(sheets.size()))
        active = 0;
    const auto& [name, id] = sheets[static_cast<size_t>(active)];
    m_sheet_name = name;
    const auto sheet_part = parts.constFind(id);
    if (sheet_part == parts.constEnd())
        fail(QStringLiteral("the sheet \"%1\" is missing from the workbook").arg(name));
    if (!zip.has(sheet_part->target))
        fail(QStringLiteral("the sheet \"%1\" is missing from the workbook").arg(name));

    for (const auto& r : parts) {
        if (r.type.endsWith(QLatin1String("/sharedStrings")) && zip.has(r.target))
            m_shared = read_shared_strings(zip, r.target, limits);
    }
    m_sheet = zip.read(sheet_part->target);
}

void Reader::for_each_row(const std::function<bool(const Row&)>& on_row) const
{
    const QString part = QStringLiteral("sheet \"%1\"").arg(m_sheet_name);
    QXmlStreamReader xml(m_sheet);
    if (!next_start(xml, part) || xml.name() != QLatin1String("worksheet"))
        fail(QStringLiteral("the %1 is not a worksheet").arg(part));

    qint64 last_row = 0;
    qint64 cells = 0;
    auto checked_text = [&](const QString& text) {
        if (text.size() > m_limits.max_text_length)
            fail(QStringLiteral("a cell text is longer than %1 characters")
                     .arg(m_limits.max_text_length));
        return text;
    };
    while (next_start(xml, part)) {
        if (xml.name() != QLatin1String("row"))
            continue;
        Row row;
        const auto number = xml.attributes().value(QLatin1String("r"));
        row.number = number.isEmpty() ? last_row + 1 : number.toLongLong();
        if (row.number <= last_row || row.number > m_limits.max_rows)
            fail(QStringLiteral("row number %1 is out of range or out of order")
                     .arg(number.toString()));
        last_row = row.number;

        int last_column = -1;
        while (xml.readNextStartElement()) {
            if (xml.name() != QLatin1String("c")) {
                xml.skipCurrentElement();
                continue;
            }
            if (++cells > m_limits.max_cells)
                fail(QStringLiteral("the sheet holds more than %1 cells").arg(m_limits.max_cells));
            const auto attributes = xml.attributes();
            const QString ref = attributes.value(QLatin1String("r")).toString();
            const QString type = attributes.value(QLatin1String("t")).toString();
            int column = last_column + 1;
            if (!ref.isEmpty()) {
                qint64 ref_row = 0;
                if (!parse_reference(ref, &column, &ref_row) || ref_row != row.number)
                    fail(QStringLiteral("the cell reference \"%1\" is not valid in row %2")
                             .arg(ref)
                             .arg(row.number));
            }
            if (column < 0 || column >= m_limits.max_columns)
                fail(QStringLiteral("the cell reference \"%1\" is out of range").arg(ref));
            last_column = column;

            QString v;
            bool has_v = false;
            QString inline_text;
            bool has_inline = false;
            while (xml.readNextStartElement()) {
                if (xml.name() == QLatin1String("v")) {
                    v = checked_text(xml.readElementText());
                    has_v = true;
                } else if (xml.name() == QLatin1String("is")) {
                    inline_text = read_string_item(xml, part, m_limits);
                    has_inline = true;
                } else {
                    xml.skipCurrentElement(); // the formula itself, extensions
                }
            }
            check_xml(xml, part);

            QVariant value;
            if (type == QLatin1String("s")) {
                bool ok = false;
                const qint64 index = v.trimmed().toLongLong(&ok);
                if (!has_v || !ok || index < 0 || index >= m_shared.size())
                    fail(QStringLiteral("cell %1 refers to a shared string that does not exist")
                             .arg(ref));
                value = m_shared.at(static_cast<qsizetype>(index));
            } else if (type == QLatin1String("inlineStr")) {
                if (has_inline)
                    value = inline_text;
                else if (has_v)
                    value = v;
            } else if (type == QLatin1String("b")) {
                if (has_v && !v.isEmpty())
                    value =
                        v.trimmed() == QLatin1String("1") || v.trimmed() == QLatin1String("true");
            } else if (type == QLatin1String("str") || type == QLatin1String("e") ||
                       type == QLatin1String("d")) {
                if (has_v && !v.isEmpty())
                    value = v; // a formula's text, an error such as #DIV/0!, an ISO date
            } else if (has_v && !v.isEmpty()) {
                bool ok = false;
                const double number_value = v.trimmed().toDouble(&ok);
                if (!ok)
                    fail(QStringLiteral("cell %1 holds \"%2\", which is not a number")
                             .arg(ref, v.left(40)));
                value = number_value;
            }
            if (value.isValid())
                row.cells.emplace_back(column, value);
        }
        check_xml(xml, part);
        if (!on_row(row))
            return;
    }
}

qint64 Reader::check_rows() const
{
    qint64 rows = 0;
    for_each_row([&](const Row& row) {
        if (!row.cells.empty())
            rows = row.number;
        return true;
    });
    return rows;
}

} // namespace xlsx
