#pragma once

#include <QByteArray>
#include <QString>
#include <QtEndian>

#include <optional>
#include <vector>

// Builds zip files byte by byte, so that tests can make the damaged and
// hostile workbooks no ordinary writer would produce (sizes that lie,
// encrypted entries, parts missing).
namespace zip_bytes {

struct Entry
{
    QString name;
    QByteArray data;
    bool deflate = true;
    std::optional<quint32> declared_size; // the uncompressed size the headers claim
    bool encrypted = false;               // only the flag; the data stays as it is
};

inline Entry entry(const QString& name, const QByteArray& data)
{
    Entry e;
    e.name = name;
    e.data = data;
    return e;
}

inline quint32 crc32(const QByteArray& data)
{
    static quint32 table[256];
    static bool ready = false;
    if (!ready) {
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
        ready = true;
    }
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : data)
        crc = table[(crc ^ static_cast<quint8>(byte)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// Raw deflate: qCompress gives a 4-byte length, then a zlib stream (2-byte
// header, deflate data, 4-byte checksum).
inline QByteArray raw_deflate(const QByteArray& data)
{
    const QByteArray z = qCompress(data, 9);
    return z.mid(6, z.size() - 10);
}

inline void put16(QByteArray& out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

inline void put32(QByteArray& out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

inline QByteArray build(const std::vector<Entry>& entries)
{
    QByteArray out;
    QByteArray central;
    for (const Entry& e : entries) {
        const QByteArray name = e.name.toUtf8();
        const QByteArray stored = e.deflate ? raw_deflate(e.data) : e.data;
        const quint32 crc = crc32(e.data);
        const quint32 size = e.declared_size.value_or(static_cast<quint32>(e.data.size()));
        const quint16 flags = e.encrypted ? 1 : 0;
        const quint16 method = e.deflate ? 8 : 0;
        const auto offset = static_cast<quint32>(out.size());

        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, flags);
        put16(out, method);
        put16(out, 0);
        put16(out, 0x21);
        put32(out, crc);
        put32(out, static_cast<quint32>(stored.size()));
        put32(out, size);
        put16(out, static_cast<quint16>(name.size()));
        put16(out, 0);
        out += name;
        out += stored;

        put32(central, 0x02014b50);
        put16(central, 20);
        put16(central, 20);
        put16(central, flags);
        put16(central, method);
        put16(central, 0);
        put16(central, 0x21);
        put32(central, crc);
        put32(central, static_cast<quint32>(stored.size()));
        put32(central, size);
        put16(central, static_cast<quint16>(name.size()));
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, 0);
        put32(central, offset);
        central += name;
    }
    const auto central_offset = static_cast<quint32>(out.size());
    out += central;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<quint16>(entries.size()));
    put16(out, static_cast<quint16>(entries.size()));
    put32(out, static_cast<quint32>(central.size()));
    put32(out, central_offset);
    put16(out, 0);
    return out;
}

// The parts of a minimal workbook with one sheet, "Sheet1".
inline std::vector<Entry> workbook_entries(const QByteArray& sheet_xml,
                                           const QByteArray& shared_strings = {})
{
    std::vector<Entry> entries;
    entries.push_back(
        entry(QStringLiteral("[Content_Types].xml"),
              "<?xml version=\"1.0\"?><Types "
              "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"));
    entries.push_back(
        entry(QStringLiteral("_rels/.rels"),
              "<?xml version=\"1.0\"?><Relationships "
              "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
              "<Relationship Id=\"rId1\" "
              "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
              "officeDocument\" "
              "Target=\"xl/workbook.xml\"/></Relationships>"));
    entries.push_back(
        entry(QStringLiteral("xl/workbook.xml"),
              "<?xml version=\"1.0\"?><workbook "
              "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
              "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
              "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"));
    QByteArray rels =
        "<?xml version=\"1.0\"?><Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
        "Target=\"/xl/worksheets/sheet1.xml\"/>";
    if (!shared_strings.isEmpty())
        rels += "<Relationship Id=\"rId2\" "
                "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                "sharedStrings\" "
                "Target=\"sharedStrings.xml\"/>";
    rels += "</Relationships>";
    entries.push_back(entry(QStringLiteral("xl/_rels/workbook.xml.rels"), rels));
    entries.push_back(entry(QStringLiteral("xl/worksheets/sheet1.xml"), sheet_xml));
    if (!shared_strings.isEmpty())
        entries.push_back(entry(QStringLiteral("xl/sharedStrings.xml"), shared_strings));
    return entries;
}

// A worksheet part around the given <row> elements.
inline QByteArray sheet(const QByteArray& rows)
{
    return "<?xml version=\"1.0\"?><worksheet "
           "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
           "<sheetData>" +
           rows + "</sheetData></worksheet>";
}

} // namespace zip_bytes
