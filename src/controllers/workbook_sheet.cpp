#include "controllers/workbook_sheet.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <zip.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <tuple>

namespace workbook {
namespace {

#ifdef Q_OS_WIN
std::filesystem::path fs_path(const QString& path)
{
    return std::filesystem::path(path.toStdU16String());
}
#else
std::filesystem::path fs_path(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}
#endif

// The longest text a cell holds, in characters (libxlsxwriter refuses more).
constexpr int kLongestText = 32767;
// The cache of number widths: 2^kLengthBits slots.
constexpr int kLengthBits = 12;
constexpr size_t kLengthSlots = size_t{1} << kLengthBits;
// Rows are written out in pieces of about this many bytes.
constexpr size_t kFlushAt = size_t{1} << 20;
// How hard the rows are compressed: the fastest level. The rows are most of
// such a file, and deflating them at the usual level took longer than
// everything else of the export; the file comes out about a quarter larger.
constexpr int kRowsCompression = 1;

void append_int(std::string& out, qint64 value)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, static_cast<size_t>(end - digits));
}

// A number as libxlsxwriter writes it ("%.16g").
void append_number(std::string& out, double value)
{
    char digits[40];
    const auto end =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 16).ptr;
    out.append(digits, static_cast<size_t>(end - digits));
}

// Column letters as a cell reference has them: 0 is A, 26 is AA.
std::string column_letters(int column)
{
    std::string letters;
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
    return letters;
}

// Characters (code points) of UTF-8 text.
int utf8_chars(std::string_view text)
{
    int count = 0;
    for (const char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    }
    return count;
}

// Text as XML character data, the way libxlsxwriter writes a cell's string:
// control characters as Excel's "_xHHHH_" (tab and line feed stay), then
// &, < and > as entities.
void append_escaped(std::string& out, std::string_view text)
{
    size_t plain = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const char* entity = c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : nullptr;
        const bool control = c < 0x20 && c != '\t' && c != '\n';
        if (!entity && !control)
            continue;
        out.append(text.data() + plain, i - plain);
        plain = i + 1;
        if (entity) {
            out += entity;
        } else {
            char code[8];
            std::snprintf(code, sizeof code, "_x%04X_", static_cast<unsigned>(c));
            out += code;
        }
    }
    out.append(text.data() + plain, text.size() - plain);
}

// Whether the bytes are well-formed UTF-8 (as SQLite does not promise of a text).
bool valid_utf8(std::string_view text)
{
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        size_t length = 0;
        char32_t point = 0;
        char32_t least = 0;
        if ((lead & 0xE0) == 0xC0) {
            length = 2;
            point = lead & 0x1F;
            least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            point = lead & 0x0F;
            least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            point = lead & 0x07;
            least = 0x10000;
        } else {
            return false;
        }
        if (i + length > text.size())
            return false;
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            point = (point << 6) | (next & 0x3F);
        }
        if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

bool is_space(char c)
{
    // What stays white space once control characters are escaped.
    return c == ' ' || c == '\t' || c == '\n';
}

// A cell reference ("Q12") as a row and column counted from 0.
bool parse_cell(std::string_view ref, int* row, int* column)
{
    size_t i = 0;
    int col = 0;
    for (; i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z'; ++i)
        col = col * 26 + (ref[i] - 'A' + 1);
    int number = 0;
    const auto parsed = std::from_chars(ref.data() + i, ref.data() + ref.size(), number);
    if (col == 0 || parsed.ec != std::errc() || parsed.ptr != ref.data() + ref.size() || number < 1)
        return false;
    *row = number - 1;
    *column = col - 1;
    return true;
}

std::string cell_name(int row, int column)
{
    std::string name = column_letters(column);
    append_int(name, row + 1);
    return name;
}

// The sheet's <dimension> made to cover the streamed rows as well.
void widen_dimension(std::string& xml, const RowStream& rows)
{
    static constexpr std::string_view kOpen = "<dimension ref=\"";
    const size_t open = xml.find(kOpen);
    if (open == std::string::npos)
        return;
    const size_t first = open + kOpen.size();
    const size_t past = xml.find('"', first);
    if (past == std::string::npos)
        throw std::runtime_error("the sheet's dimension is unreadable");
    const std::string_view ref(xml.data() + first, past - first);
    const size_t colon = ref.find(':');
    int top = 0, left = 0, bottom = 0, right = 0;
    if (!parse_cell(ref.substr(0, colon), &top, &left) ||
        !parse_cell(colon == std::string_view::npos ? ref : ref.substr(colon + 1), &bottom, &right))
        throw std::runtime_error("the sheet's dimension is unreadable");
    top = std::min(top, rows.first_row());
    bottom = std::max(bottom, rows.last_row());
    left = std::min(left, rows.first_column());
    right = std::max(right, rows.last_column());
    std::string wide = cell_name(top, left);
    if (top != bottom || left != right)
        wide += ':' + cell_name(bottom, right);
    xml.replace(first, past - first, wide);
}

// The sheet's XML as libxlsxwriter wrote it, cut where the streamed rows go:
// before the first row below them, or at the end of the rows.
std::pair<std::string, std::string> cut_for_rows(std::string xml, const RowStream& rows)
{
    widen_dimension(xml, rows);
    static constexpr std::string_view kRow = "<row r=\"";
    size_t at = std::string::npos;
    for (size_t pos = xml.find(kRow); pos != std::string::npos; pos = xml.find(kRow, pos + 1)) {
        int number = 0;
        const char* digits = xml.data() + pos + kRow.size();
        std::from_chars(digits, xml.data() + xml.size(), number);
        if (number - 1 >= rows.first_row() && number - 1 <= rows.last_row())
            throw std::logic_error("a sheet row was written among its streamed rows");
        if (number - 1 > rows.last_row()) {
            at = pos;
            break;
        }
    }
    if (at == std::string::npos)
        at = xml.find("</sheetData>");
    if (at == std::string::npos) {
        static constexpr std::string_view kEmpty = "<sheetData/>";
        const size_t empty = xml.find(kEmpty);
        if (empty == std::string::npos)
            throw std::runtime_error("the sheet has no rows part");
        return {xml.substr(0, empty) + "<sheetData>",
                "</sheetData>" + xml.substr(empty + kEmpty.size())};
    }
    return {xml.substr(0, at), xml.substr(at)};
}

// The sheet of the packed file: its head and tail as libxlsxwriter wrote
// them, and the streamed rows between.
struct SheetSource
{
    std::string head;
    QTemporaryFile* rows = nullptr;
    zip_uint64_t rows_size = 0;
    std::string tail;
    zip_uint64_t at = 0;
    zip_error_t error{};

    zip_uint64_t size() const { return head.size() + rows_size + tail.size(); }
};

zip_int64_t read_sheet(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto* sheet = static_cast<SheetSource*>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        sheet->at = 0;
        if (!sheet->rows->seek(0)) {
            zip_error_set(&sheet->error, ZIP_ER_SEEK, 0);
            return -1;
        }
        return 0;
    case ZIP_SOURCE_READ: {
        auto* out = static_cast<char*>(data);
        zip_uint64_t done = 0;
        const zip_uint64_t head = sheet->head.size();
        const zip_uint64_t body = head + sheet->rows_size;
        while (done < length && sheet->at < sheet->size()) {
            const zip_uint64_t room = length - done;
            zip_uint64_t n = 0;
            if (sheet->at < head) {
                n = std::min(room, head - sheet->at);
                std::memcpy(out + done, sheet->head.data() + sheet->at, n);
            } else if (sheet->at < body) {
                const qint64 got = sheet->rows->read(
                    out + done, static_cast<qint64>(std::min(room, body - sheet->at)));
                if (got <= 0) {
                    zip_error_set(&sheet->error, ZIP_ER_READ, 0);
                    return -1;
                }
                n = static_cast<zip_uint64_t>(got);
            } else {
                n = std::min(room, sheet->size() - sheet->at);
                std::memcpy(out + done, sheet->tail.data() + (sheet->at - body), n);
            }
            done += n;
            sheet->at += n;
        }
        return static_cast<zip_int64_t>(done);
    }
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
        return 0;
    case ZIP_SOURCE_STAT: {
        if (length < sizeof(zip_stat_t)) {
            zip_error_set(&sheet->error, ZIP_ER_INVAL, 0);
            return -1;
        }
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->size = sheet->size();
        // As libxlsxwriter dates its entries: 1 January 1980.
        std::tm dos_epoch{};
        dos_epoch.tm_year = 80;
        dos_epoch.tm_mday = 1;
        dos_epoch.tm_isdst = -1;
        st->mtime = std::mktime(&dos_epoch);
        st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&sheet->error, data, length);
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                              ZIP_SOURCE_SUPPORTS, -1);
    default:
        zip_error_set(&sheet->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

std::string read_entry(zip_t* archive, zip_uint64_t index)
{
    zip_stat_t st;
    if (zip_stat_index(archive, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        throw std::runtime_error(zip_strerror(archive));
    std::string text(static_cast<size_t>(st.size), '\0');
    zip_file_t* file = zip_fopen_index(archive, index, 0);
    if (!file)
        throw std::runtime_error(zip_strerror(archive));
    const zip_int64_t got = zip_fread(file, text.data(), st.size);
    zip_fclose(file);
    if (got != static_cast<zip_int64_t>(st.size))
        throw std::runtime_error("cannot read the workbook back");
    return text;
}

RowStream* stream_of(const Book& book, const char* entry)
{
    for (const auto& stream : book.streams()) {
        const std::string name =
            "xl/worksheets/sheet" + std::to_string(stream->sheet()->index + 1) + ".xml";
        if (!stream->empty() && name == entry)
            return stream.get();
    }
    return nullptr;
}

// Writes `to`: every part of `from` as it is, and the sheets with streamed
// rows with the rows in them.
void pack(const QString& from, const QString& to, const Book& book)
{
    int code = 0;
    std::unique_ptr<zip_t, void (*)(zip_t*)> in(
        zip_open(QFile::encodeName(from).constData(), ZIP_RDONLY, &code), zip_discard);
    if (!in)
        throw std::runtime_error("cannot read the workbook back");
    zip_t* out = zip_open(QFile::encodeName(to).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!out)
        throw std::runtime_error("cannot create the workbook");
    std::vector<std::unique_ptr<SheetSource>> sheets; // read until the file is closed
    bool cancelled = false;
    struct Cancel
    {
        const std::function<bool()>* go_on;
        bool* cancelled;
    } cancel{&book.go_on(), &cancelled};
    try {
        if (book.go_on())
            zip_register_cancel_callback_with_state(
                out,
                [](zip_t*, void* state) {
                    auto* c = static_cast<Cancel*>(state);
                    *c->cancelled = *c->cancelled || !(*c->go_on)();
                    return *c->cancelled ? 1 : 0;
                },
                nullptr, &cancel);
        const zip_int64_t entries = zip_get_num_entries(in.get(), 0);
        for (zip_int64_t i = 0; i < entries; ++i) {
            const auto index = static_cast<zip_uint64_t>(i);
            const char* name = zip_get_name(in.get(), index, ZIP_FL_ENC_RAW);
            if (!name)
                throw std::runtime_error(zip_strerror(in.get()));
            RowStream* rows = stream_of(book, name);
            zip_source_t* source = nullptr;
            if (rows) {
                auto sheet = std::make_unique<SheetSource>();
                std::tie(sheet->head, sheet->tail) =
                    cut_for_rows(read_entry(in.get(), index), *rows);
                sheet->rows = &rows->finish();
                sheet->rows_size = static_cast<zip_uint64_t>(sheet->rows->size());
                zip_error_init(&sheet->error);
                source = zip_source_function(out, read_sheet, sheet.get());
                sheets.push_back(std::move(sheet));
            } else {
                source = zip_source_zip(out, in.get(), index, 0, 0, -1);
            }
            if (!source)
                throw std::runtime_error(zip_strerror(out));
            const zip_int64_t added = zip_file_add(out, name, source, 0);
            if (added < 0) {
                zip_source_free(source);
                throw std::runtime_error(zip_strerror(out));
            }
            if (rows && zip_set_file_compression(out, static_cast<zip_uint64_t>(added),
                                                 ZIP_CM_DEFLATE, kRowsCompression) != 0)
                throw std::runtime_error(zip_strerror(out));
        }
        if (zip_close(out) != 0)
            throw std::runtime_error(zip_strerror(out));
    } catch (...) {
        zip_discard(out);
        for (const auto& sheet : sheets)
            zip_error_fini(&sheet->error);
        QFile::remove(to);
        if (cancelled)
            throw Cancelled();
        throw;
    }
    for (const auto& sheet : sheets)
        zip_error_fini(&sheet->error);
}

} // namespace

void check(lxw_error error)
{
    if (error != LXW_NO_ERROR)
        throw std::runtime_error(lxw_strerror(error));
}

// Characters as a person counts them (a letter outside the BMP is one).
int char_count(const QString& text)
{
    int count = 0;
    for (const QChar c : text) {
        if (!c.isLowSurrogate())
            ++count;
    }
    return count;
}

RowStream::RowStream(lxw_worksheet* sheet, Sheet* widths)
    : m_sheet(sheet), m_widths(widths),
      m_file(std::make_unique<QTemporaryFile>(
          QDir::temp().filePath(QStringLiteral("tillora-rows-XXXXXX.xml"))))
{
    if (!m_file->open())
        throw std::runtime_error(QStringLiteral("cannot write a temporary file: %1")
                                     .arg(m_file->errorString())
                                     .toStdString());
    m_buffer.reserve(kFlushAt + 4096);
}

RowStream::~RowStream() = default;

void RowStream::row(int row, double height)
{
    if (row <= m_last_row)
        throw std::logic_error("streamed rows must come in order");
    if (m_row_open)
        m_buffer += "</row>";
    if (m_buffer.size() >= kFlushAt)
        flush();
    if (m_first_row < 0)
        m_first_row = row;
    m_last_row = row;
    m_row_number.clear();
    append_int(m_row_number, row + 1);
    m_buffer += "<row r=\"";
    m_buffer += m_row_number;
    m_buffer += '"';
    if (height > 0.0 && height != LXW_DEF_ROW_HEIGHT) {
        m_buffer += " ht=\"";
        append_number(m_buffer, height);
        m_buffer += "\" customHeight=\"1\"";
    }
    m_buffer += '>';
    m_row_open = true;
}

void RowStream::cell(int column, lxw_format* format, std::string_view type)
{
    if (!m_row_open)
        throw std::logic_error("a streamed cell needs its row");
    if (m_first_column < 0 || column < m_first_column)
        m_first_column = column;
    m_last_column = std::max(m_last_column, column);
    m_buffer += "<c r=\"";
    if (static_cast<size_t>(column) >= m_letters.size()) {
        for (auto c = static_cast<int>(m_letters.size()); c <= column; ++c)
            m_letters.push_back(column_letters(c));
    }
    m_buffer += m_letters[static_cast<size_t>(column)];
    m_buffer += m_row_number;
    m_buffer += '"';
    if (const int s = style(format)) {
        m_buffer += " s=\"";
        append_int(m_buffer, s);
        m_buffer += '"';
    }
    m_buffer += type;
}

int RowStream::style(lxw_format* format)
{
    if (!format)
        return 0;
    for (const auto& [known, index] : m_styles) {
        if (known == format)
            return index;
    }
    // The same call libxlsxwriter makes for a cell: it registers the format
    // as used, so the styles part holds it.
    const int index = lxw_format_get_xf_index(format);
    m_styles.emplace_back(format, index);
    return index;
}

void RowStream::note(int column, int length)
{
    if (m_widths)
        m_widths->note(column, length);
}

void RowStream::text(int column, std::string_view utf8, lxw_format* format)
{
    // Malformed bytes are read the way QString reads them (as U+FFFD), as
    // the sheet's other cells are.
    if (!valid_utf8(utf8)) {
        text(column, QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())), format);
        return;
    }
    const int length = utf8_chars(utf8);
    // A C string ends at its first NUL.
    utf8 = utf8.substr(0, utf8.find('\0'));
    if (utf8.empty()) {
        if (format) {
            cell(column, format, {});
            m_buffer += "/>";
        }
        return;
    }
    if (utf8_chars(utf8) > kLongestText)
        throw std::runtime_error(lxw_strerror(LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED));
    cell(column, format, " t=\"inlineStr\"");
    m_buffer += is_space(utf8.front()) || is_space(utf8.back()) ? "><is><t xml:space=\"preserve\">"
                                                                : "><is><t>";
    append_escaped(m_buffer, utf8);
    m_buffer += "</t></is></c>";
    note(column, length);
}

void RowStream::text(int column, const QString& value, lxw_format* format)
{
    const QByteArray utf8 = value.toUtf8();
    text(column, std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())), format);
}

void RowStream::real(int column, double value, lxw_format* format)
{
    cell(column, format, {});
    m_buffer += "><v>";
    append_number(m_buffer, value);
    m_buffer += "</v></c>";
    if (!m_widths || value == 0.0)
        return;
    // The width Sheet::real notes, worked out once for each value while it
    // stays in the cache (the slot a value's bits pick; 0 is never kept).
    quint64 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    if (m_lengths.empty())
        m_lengths.resize(kLengthSlots, {0, 0});
    auto& slot = m_lengths[(bits * 0x9E3779B97F4A7C15ULL) >> (64 - kLengthBits)];
    if (slot.first != bits)
        slot = {bits, char_count(number_format::shortest(value))};
    note(column, slot.second);
}

void RowStream::integer(int column, qint64 value, lxw_format* format)
{
    cell(column, format, {});
    m_buffer += "><v>";
    append_number(m_buffer, static_cast<double>(value));
    m_buffer += "</v></c>";
    if (value != 0) {
        std::string digits;
        append_int(digits, value);
        note(column, static_cast<int>(digits.size()));
    }
}

void RowStream::formula(int column, std::string_view formula, double value, lxw_format* format)
{
    cell(column, format, {});
    m_buffer += "><f>";
    append_escaped(m_buffer, formula);
    m_buffer += "</f><v>";
    append_number(m_buffer, value);
    m_buffer += "</v></c>";
    note(column, utf8_chars(formula) + 1);
}

void RowStream::flush()
{
    if (m_buffer.empty())
        return;
    if (m_file->write(m_buffer.data(), static_cast<qint64>(m_buffer.size())) !=
        static_cast<qint64>(m_buffer.size()))
        throw std::runtime_error(QStringLiteral("cannot write a temporary file: %1")
                                     .arg(m_file->errorString())
                                     .toStdString());
    m_buffer.clear();
}

QTemporaryFile& RowStream::finish()
{
    if (m_row_open) {
        m_buffer += "</row>";
        m_row_open = false;
    }
    flush();
    if (!m_file->flush() || !m_file->seek(0))
        throw std::runtime_error(QStringLiteral("cannot write a temporary file: %1")
                                     .arg(m_file->errorString())
                                     .toStdString());
    return *m_file;
}

RowStream& Book::rows(lxw_worksheet* sheet, Sheet* widths)
{
    m_streams.push_back(std::make_unique<RowStream>(sheet, widths));
    return *m_streams.back();
}

void write_workbook(const QString& filepath, const std::function<void(Book&)>& fill)
{
    const QFileInfo target(filepath);
    const QString partial = target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                            QStringLiteral(".partial-%1").arg(QCoreApplication::applicationPid());
    const QString packed = partial + QStringLiteral("-packed");
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* handle = workbook_new_opt(QFile::encodeName(partial).constData(), &options);
    if (!handle)
        throw std::runtime_error("cannot start the workbook");
    Book book(handle);
    try {
        fill(book);
    } catch (...) {
        workbook_close(handle);
        QFile::remove(partial);
        throw;
    }
    const lxw_error closed = workbook_close(handle);
    if (closed != LXW_NO_ERROR) {
        QFile::remove(partial);
        throw std::runtime_error(lxw_strerror(closed));
    }
    QString written = partial;
    if (!book.streams().empty()) {
        try {
            pack(partial, packed, book);
        } catch (...) {
            QFile::remove(partial);
            throw;
        }
        QFile::remove(partial);
        written = packed;
    }
    std::error_code error;
    std::filesystem::rename(fs_path(written), fs_path(filepath), error);
    if (error) {
        QFile::remove(written);
        throw std::runtime_error(error.message());
    }
}

void write_workbook(const QString& filepath, const std::function<void(lxw_workbook*)>& fill)
{
    write_workbook(filepath, std::function<void(Book&)>([&](Book& book) { fill(book.handle()); }));
}

} // namespace workbook
