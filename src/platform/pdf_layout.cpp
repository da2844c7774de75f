// The document model's helpers and the entry point. The engine itself is in
// parts: the libharu canvas (pdf_canvas), paragraphs (pdf_text_layout),
// tables (pdf_table_layout) and the flow down the pages (pdf_page_flow).
#include "platform/pdf_layout.h"

#include "platform/pdf_page_flow.h"

#include <QList>

#include <map>

namespace pdf {

Color Color::hex(const char* rrggbb)
{
    // Any '#' is dropped, so "#ff8000" and "ff8000" read the same.
    const QString text = QString::fromLatin1(rrggbb).remove(QLatin1Char('#'));
    bool ok = false;
    const uint value = text.toUInt(&ok, 16);
    // Wrong length or non-hex text gives the default Color, black: "fff" has three digits and
    // comes out black, not white.
    if (!ok || text.size() != 6)
        return {};
    // Each byte is scaled to 0..1: "#ff8000" gives r 1.0, g 128/255 ≈ 0.502, b 0.
    return {((value >> 16) & 0xff) / 255.0, ((value >> 8) & 0xff) / 255.0, (value & 0xff) / 255.0};
}

// Colour stays the default black and space_before stays 0; only the given fields are set.
Style style_of(Face face, double size, double leading, Align align, double space_after)
{
    Style s;
    s.face = face;
    s.size = size;
    s.leading = leading;
    s.align = align;
    s.space_after = space_after;
    return s;
}

Style body_style()
{
    return {};
}

Style heading1_style()
{
    Style s;
    s.face = Face::Bold;
    s.size = 18;
    s.leading = 22;
    s.space_after = 6;
    return s;
}

Style heading3_style()
{
    Style s;
    s.face = Face::Bold;
    s.size = 14;
    s.leading = 17;
    s.space_before = 12;
    s.space_after = 6;
    return s;
}

// A table with no columns is 0 wide; the page flow centres tables by this width.
double Table::width() const
{
    double total = 0.0;
    for (const double w : columns)
        total += w;
    return total;
}

Paragraph text(const QString& content, const Style& style)
{
    // One run with no face or size of its own, so it takes the face and size of the paragraph's
    // style.
    return Paragraph{style, {Run{content, std::nullopt, std::nullopt}}};
}

Paragraph labelled(const QString& label, const QString& value, const Style& style)
{
    // The value's run starts with a space so the bold label and the value never touch, and it
    // keeps the paragraph's face.
    return Paragraph{style,
                     {Run{label, Face::Bold, std::nullopt},
                      Run{QStringLiteral(" ") + value, std::nullopt, std::nullopt}}};
}

Cell cell(Block block)
{
    Cell c;
    c.content.push_back(std::move(block));
    return c;
}

Cell cell(std::vector<Block> blocks)
{
    return Cell{std::move(blocks)};
}

Cell text_cell(const QString& content, const Style& style)
{
    return cell(text(content, style));
}

QByteArray to_winansi(const QString& text)
{
    // Windows-1252 keeps Latin-1 except for 0x80-0x9F, which hold these.
    static const std::map<char32_t, char> extra = {
        {0x20AC, '\x80'}, {0x201A, '\x82'}, {0x0192, '\x83'}, {0x201E, '\x84'}, {0x2026, '\x85'},
        {0x2020, '\x86'}, {0x2021, '\x87'}, {0x02C6, '\x88'}, {0x2030, '\x89'}, {0x0160, '\x8A'},
        {0x2039, '\x8B'}, {0x0152, '\x8C'}, {0x017D, '\x8E'}, {0x2018, '\x91'}, {0x2019, '\x92'},
        {0x201C, '\x93'}, {0x201D, '\x94'}, {0x2022, '\x95'}, {0x2013, '\x96'}, {0x2014, '\x97'},
        {0x02DC, '\x98'}, {0x2122, '\x99'}, {0x0161, '\x9A'}, {0x203A, '\x9B'}, {0x0153, '\x9C'},
        {0x017E, '\x9E'}, {0x0178, '\x9F'}};
    QByteArray out;
    // Each code point becomes exactly one byte, so a '?' in the output stands for one character
    // unless the text had '?' itself; fits_standard_fonts compares those counts.
    for (const char32_t c : text.toUcs4()) {
        // ASCII and 0xA0-0xFF are the same in Windows-1252 and pass through; code points 0x80-0x9F
        // in the input are not keys of the table and become '?'.
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out.append(static_cast<char>(c));
        } else if (const auto found = extra.find(c); found != extra.end()) {
            out.append(found->second);
        } else {
            // For example "€" becomes 0x80 through the table, while "Ω" becomes '?'.
            out.append('?');
        }
    }
    return out;
}

int render(const Document& document, const QString& path, Drawing* drawing)
{
    // A fresh PageFlow for each call, so no layout state carries from one document to the next.
    detail::PageFlow flow;
    return flow.render(document, path, drawing);
}

} // namespace pdf
