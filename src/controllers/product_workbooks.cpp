#include "controllers/product_workbooks.h"

#include "controllers/catalogue_writes.h"
#include "controllers/operation.h"
#include "controllers/product_fields.h"
#include "database/connection.h"
#include "platform/xlsx_reader.h"
#include "timestamps.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>
#include <unordered_map>

namespace {

const std::array<const char*, 11> kHeaders = {
    "Name",          "SKU",      "Barcode",  "Category",  "Brand",    "Purchase Price",
    "Selling Price", "Tax Rate", "Discount", "Stock Qty", "Min Alert"};

// How often the progress is told (and asked whether to go on).
constexpr qint64 kProgressStep = 200;

void check(lxw_error error)
{
    if (error != LXW_NO_ERROR)
        throw std::runtime_error(lxw_strerror(error));
}

void write_text(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, const QString& text)
{
    if (!text.isEmpty())
        check(worksheet_write_string(sheet, row, col, text.toUtf8().constData(), nullptr));
}

// The workbook is written beside the target under a temporary name and only
// then put in its place, so a failed export never leaves half a file there
// (nor destroys the file it was to replace).
void write_products(const QString& path, const ProductWorkbooks::Progress& progress)
{
    const QFileInfo target(path);
    QTemporaryFile temp(target.absoluteDir().filePath(QStringLiteral(".products-XXXXXX.xlsx")));
    if (!temp.open())
        throw std::runtime_error(
            QStringLiteral("cannot write in %1: %2")
                .arg(QDir::toNativeSeparators(target.absolutePath()), temp.errorString())
                .toStdString());
    temp.close();
    const QByteArray temp_name = QFile::encodeName(temp.fileName());

    // Constant memory: each row goes to disk as it is written.
    lxw_workbook_options options{LXW_TRUE, nullptr, LXW_TRUE};
    lxw_workbook* book = workbook_new_opt(temp_name.constData(), &options);
    if (!book)
        throw std::runtime_error("cannot create the workbook");
    bool closed = false;
    try {
        lxw_worksheet* sheet = workbook_add_worksheet(book, "Products");
        if (!sheet)
            throw std::runtime_error("cannot add the sheet");
        for (size_t col = 0; col < kHeaders.size(); ++col)
            check(worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(col), kHeaders[col],
                                         nullptr));

        // One read scope: the sheet is one consistent picture of the catalogue.
        get_db_read_session([&](Session& s) {
            const qint64 total = s.scalar_int("SELECT COUNT(*) FROM products").value_or(0);
            std::unordered_map<qint64, QString> categories;
            std::unordered_map<qint64, QString> brands;
            for (const auto& c : catalogue_writes::list(s, catalogue_writes::Named::Category))
                categories.emplace(c.id, c.name);
            for (const auto& b : catalogue_writes::list(s, catalogue_writes::Named::Brand))
                brands.emplace(b.id, b.name);
            auto name_or = [](const auto& names, const std::optional<qint64>& id,
                              const char* fallback) {
                const auto found = id ? names.find(*id) : names.end();
                return found == names.end() ? QString::fromLatin1(fallback) : found->second;
            };
            auto row = s.query(
                "SELECT name, sku, barcode, category_id, brand_id, purchase_price, selling_price, "
                "tax_rate, discount, stock_qty, min_stock_alert FROM products ORDER BY id");
            lxw_row_t r = 1;
            qint64 done = 0;
            while (row.executeStep()) {
                write_text(sheet, r, 0, column::text(row.getColumn(0)));
                write_text(sheet, r, 1, column::text(row.getColumn(1)));
                write_text(sheet, r, 2, column::text(row.getColumn(2)));
                write_text(
                    sheet, r, 3,
                    name_or(categories, column::opt_integer(row.getColumn(3)), "Uncategorized"));
                write_text(sheet, r, 4,
                           name_or(brands, column::opt_integer(row.getColumn(4)), "Generic"));
                for (int col = 5; col < 11; ++col)
                    check(worksheet_write_number(sheet, r, static_cast<lxw_col_t>(col),
                                                 column::real(row.getColumn(col)), nullptr));
                ++r;
                if (++done % kProgressStep == 0 && progress && !progress(done, total))
                    throw std::runtime_error("the export was cancelled");
            }
            if (progress)
                progress(done, total);
        });
        closed = true;
        check(workbook_close(book));
    } catch (...) {
        if (!closed)
            workbook_close(book);
        throw;
    }

    if (QFileInfo::exists(path) && !QFile::remove(path))
        throw std::runtime_error(
            QStringLiteral("cannot replace %1").arg(QDir::toNativeSeparators(path)).toStdString());
    if (!temp.rename(path))
        throw std::runtime_error(QStringLiteral("cannot write %1: %2")
                                     .arg(QDir::toNativeSeparators(path), temp.errorString())
                                     .toStdString());
    temp.setAutoRemove(false);
}

// A number used as text: its shortest decimal form, with no decimal point when
// it is whole (a barcode cell 1234567890128 gives "1234567890128").
QString number_text(double value)
{
    std::array<char, 400> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed);
    if (result.ec != std::errc())
        return QString::number(value, 'g', 17);
    return QString::fromLatin1(buffer.data(), static_cast<qsizetype>(result.ptr - buffer.data()));
}

QString cell_text(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
        return number_text(value.toDouble());
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QString:
        return value.toString();
    default:
        return {};
    }
}

// The numbers of a product row: the header the import looks for, the header
// as the export writes it (for messages), the form's bounds, and the value a
// blank cell keeps. A blank selling price is no price: it refuses the row.
struct NumberColumn
{
    const char* key;
    const char* label;
    product_fields::Range range;
    double fallback;
    bool required;
};

enum NumberIndex { Purchase, Selling, Tax, Discount, Stock, MinAlert, kNumberCount };

const std::array<NumberColumn, kNumberCount> kNumberColumns = {{
    {"purchase price", "Purchase Price", product_fields::kPurchasePrice, 0.0, false},
    {"selling price", "Selling Price", product_fields::kSellingPrice, 0.0, true},
    {"tax rate", "Tax Rate", product_fields::kTaxRate, 0.0, false},
    {"discount", "Discount", product_fields::kDiscount, 0.0, false},
    {"stock qty", "Stock Qty", product_fields::kStockQty, 0.0, false},
    {"min alert", "Min Alert", product_fields::kMinStockAlert, 5.0, false},
}};

const std::array<const char*, 5> kTextKeys = {"name", "sku", "barcode", "category", "brand"};

QString shown_number(double value)
{
    return QString::number(value, 'g', 15);
}

// A cell's text as a message quotes it: whole, unless it is long.
QString shown_text(const QString& text)
{
    constexpr int kLongest = 40;
    return QLatin1Char('"') +
           (text.size() > kLongest ? text.left(kLongest) + QStringLiteral("...") : text) +
           QLatin1Char('"');
}

// A number cell, or a text holding a decimal number with a point ("12.5"),
// within the column's bounds. A blank cell (absent, or only blanks) gives the
// column's fallback (or, where the column exists, nothing for a required
// one); anything else that is not such a number gives nothing, and `fault`
// says why.
std::optional<double> cell_number(const QVariant& value, const NumberColumn& column, bool present,
                                  QString* fault)
{
    static const QRegularExpression decimal(
        QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][+-]?\\d+)?$"));
    const QString label = QLatin1String(column.label);
    double number = 0.0;
    QString shown;
    switch (value.typeId()) {
    case QMetaType::Double:
        number = value.toDouble();
        shown = shown_number(number);
        break;
    case QMetaType::Bool:
        *fault = QStringLiteral("%1 %2 is not a number.")
                     .arg(label, value.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
        return std::nullopt;
    case QMetaType::QString: {
        const QString text = value.toString().trimmed();
        if (text.isEmpty())
            return cell_number(QVariant(), column, present, fault);
        if (!decimal.match(text).hasMatch()) {
            *fault = QStringLiteral("%1 %2 is not a number.").arg(label, shown_text(text));
            return std::nullopt;
        }
        bool ok = false;
        number = text.toDouble(&ok);
        // A decimal too large for a double is outside the bounds all the same.
        shown = ok ? shown_number(number) : text.left(40);
        if (!ok)
            number = std::numeric_limits<double>::infinity();
        else if (!std::isfinite(number))
            number = std::numeric_limits<double>::infinity();
        break;
    }
    default:
        if (column.required && present) {
            *fault = QStringLiteral("%1 is blank.").arg(label);
            return std::nullopt;
        }
        return column.fallback;
    }
    if (std::isnan(number) || (value.typeId() == QMetaType::Double && std::isinf(number))) {
        *fault = QStringLiteral("%1 %2 is not a number.").arg(label, shown);
        return std::nullopt;
    }
    if (!column.range.holds(number)) {
        *fault =
            QStringLiteral("%1 %2 is outside %3 to %4.")
                .arg(label, shown, shown_number(column.range.low), shown_number(column.range.high));
        return std::nullopt;
    }
    return number;
}

// A column's letters, as a spreadsheet heads it: 0 is A, 26 is AA.
QString column_letters(int column)
{
    QString letters;
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        letters.prepend(QLatin1Char(static_cast<char>('A' + (n - 1) % 26)));
    return letters;
}

// Categories (brands) by lower-case name, the first in name order winning, as
// the get-or-create of the catalogue finds them; new ones are added as made.
class NamedCache
{
public:
    NamedCache(Session& s, catalogue_writes::Named which) : m_which(which)
    {
        for (const auto& entry : catalogue_writes::list(s, which))
            m_ids.emplace(entry.name.toLower(), entry.id);
    }

    std::optional<qint64> get_or_create(Session& s, const QString& name)
    {
        if (name.isEmpty())
            return std::nullopt;
        const auto found = m_ids.find(name.toLower());
        if (found != m_ids.end())
            return found->second;
        std::optional<qint64> id;
        s.exec("SAVEPOINT import_named");
        try {
            if (catalogue_writes::save(s, m_which, name,
                                       QStringLiteral("Auto-created during import"))
                    .ok) {
                id = s.scalar_int(m_which == catalogue_writes::Named::Category
                                      ? "SELECT id FROM categories WHERE name = ?"
                                      : "SELECT id FROM brands WHERE name = ?",
                                  name);
            }
            s.exec("RELEASE import_named");
        } catch (const std::exception& e) {
            s.exec("ROLLBACK TO import_named");
            s.exec("RELEASE import_named");
            logger::error(QStringLiteral("Error creating '%1' during import: %2")
                              .arg(name, QString::fromUtf8(e.what())));
            return std::nullopt;
        }
        if (id)
            m_ids.emplace(name.toLower(), *id);
        return id;
    }

private:
    catalogue_writes::Named m_which;
    std::map<QString, qint64> m_ids;
};

struct Columns
{
    std::map<QString, int> by_key; // header key -> first column with it
    QStringList unused;            // other headers, as written, with their column

    bool has(const char* key) const { return by_key.count(QLatin1String(key)) > 0; }

    QVariant value(const xlsx::Row& row, const char* key) const
    {
        const auto found = by_key.find(QLatin1String(key));
        return found == by_key.end() ? QVariant() : row.value(found->second);
    }

    // A code column's cell as written: a long numeric barcode keeps every digit.
    QString text(const xlsx::Row& row, const char* key) const
    {
        const auto found = by_key.find(QLatin1String(key));
        return found == by_key.end() ? QString() : row.text(found->second);
    }
};

Columns read_columns(xlsx::Row header)
{
    std::sort(header.cells.begin(), header.cells.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList known;
    for (const char* key : kTextKeys)
        known << QLatin1String(key);
    for (const auto& column : kNumberColumns)
        known << QLatin1String(column.key);
    Columns columns;
    for (const auto& [column, value] : header.cells) {
        const QString text = cell_text(value).trimmed();
        const QString key = text.toLower();
        if (key.isEmpty())
            continue;
        if (known.contains(key) && !columns.by_key.count(key))
            columns.by_key.emplace(key, column);
        else
            columns.unused << QStringLiteral("%1 (%2)").arg(text, column_letters(column));
    }
    return columns;
}

// The rows the import keeps, held in a temporary table of this connection
// while the sheet is read: the store's write lock is taken only once every
// row is read and checked, for the writes alone, and a large sheet does not
// have to fit in memory.
constexpr const char* kStageColumns =
    "name, sku, barcode, category, brand, sku_number, purchase_price, selling_price, tax_rate, "
    "discount, stock_qty, min_stock_alert";

struct StagedRow
{
    QString name;
    std::optional<QString> sku;     // none: generated from sku_number
    std::optional<QString> barcode; // none: the SKU's
    std::optional<QString> category;
    std::optional<QString> brand;
    qint64 sku_number = 0;
    std::array<double, kNumberCount> numbers{};
};

class Staging
{
public:
    Staging()
    {
        get_db_read_session([](Session& s) {
            s.exec("DROP TABLE IF EXISTS temp.import_rows");
            const std::string sql =
                std::string("CREATE TEMP TABLE import_rows (") + kStageColumns + ")";
            s.exec(sql.c_str());
        });
    }
    ~Staging()
    {
        try {
            get_db_read_session(
                [](Session& s) { s.exec("DROP TABLE IF EXISTS temp.import_rows"); });
        } catch (...) {
            // Logged by the session; the table goes with the connection.
        }
    }
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;

    void add(StagedRow row)
    {
        m_batch.push_back(std::move(row));
        if (m_batch.size() >= 2000)
            flush();
    }

    // Writes the rows held in memory to the table (a temporary table takes
    // no lock of the store).
    void flush()
    {
        if (m_batch.empty())
            return;
        get_db_read_session([&](Session& s) {
            const std::string sql = std::string("INSERT INTO temp.import_rows (") + kStageColumns +
                                    ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
            auto insert = s.query(sql.c_str());
            for (const StagedRow& r : m_batch) {
                const auto& n = r.numbers;
                Session::rebind(insert, r.name, r.sku, r.barcode, r.category, r.brand, r.sku_number,
                                n[Purchase], n[Selling], n[Tax], n[Discount], n[Stock],
                                n[MinAlert]);
                insert.exec();
            }
            insert.reset();
        });
        m_count += static_cast<qint64>(m_batch.size());
        m_batch.clear();
    }

    qint64 count() const { return m_count + static_cast<qint64>(m_batch.size()); }

private:
    std::vector<StagedRow> m_batch;
    qint64 m_count = 0;
};

struct Counters
{
    int inserted = 0;
    int skipped = 0;
    int refused = 0;
    QStringList refused_rows; // the first kListedRefusals, "Row n: why"
    bool stopped = false;
};

// How many refused rows the result lists by number; the rest are counted.
constexpr int kListedRefusals = 20;

// Reads and checks every row, outside any lock of the store. Rows with a bad
// value are refused here; the others are staged.
void prepare_rows(const xlsx::Reader& reader, const Columns& columns, qint64 last_row,
                  const ProductWorkbooks::Progress& progress, Staging& staging, Counters& counters)
{
    const qint64 total = last_row - 1;
    qint64 done = 0;
    qint64 handled = 0;
    std::array<bool, kNumberCount> present{};
    for (int i = 0; i < kNumberCount; ++i)
        present[i] = columns.has(kNumberColumns[i].key);
    // Cells as written: a long numeric barcode keeps every digit.
    auto optional_text = [&](const xlsx::Row& row, const char* key) -> std::optional<QString> {
        const QString text = columns.text(row, key).trimmed();
        return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    };
    reader.for_each_row([&](const xlsx::Row& row) {
        if (row.number == 1)
            return true;
        if (++done % kProgressStep == 0 && progress && !progress(done, total)) {
            counters.stopped = true;
            return false;
        }
        StagedRow staged;
        staged.name = cell_text(columns.value(row, "name")).trimmed();
        if (staged.name.isEmpty())
            return true;
        // Refused rows count as handled: the numbers of generated SKUs follow
        // the sheet whatever happens to the rows.
        staged.sku_number = handled++;
        QStringList faults;
        for (int i = 0; i < kNumberCount; ++i) {
            QString fault;
            const auto number = cell_number(columns.value(row, kNumberColumns[i].key),
                                            kNumberColumns[i], present[i], &fault);
            if (number)
                staged.numbers[i] = *number;
            else
                faults << fault.chopped(1); // the full stop ends the line, once
        }
        if (!faults.isEmpty()) {
            if (++counters.refused <= kListedRefusals)
                counters.refused_rows << QStringLiteral("Row %1: %2.")
                                             .arg(row.number)
                                             .arg(faults.join(QStringLiteral("; ")));
            return true;
        }
        staged.sku = optional_text(row, "sku");
        staged.barcode = optional_text(row, "barcode");
        staged.category = optional_text(row, "category");
        staged.brand = optional_text(row, "brand");
        staging.add(std::move(staged));
        return true;
    });
    staging.flush();
    if (progress && !counters.stopped)
        progress(total, total);
}

// How often the progress is told while the store is written.
constexpr qint64 kWriteProgressStep = 5000;

// Writes the staged rows: the only part that holds the store's write lock,
// and one transaction.
void write_rows(qint64 staged_rows, const ProductWorkbooks::Progress& progress, Counters& counters)
{
    get_db_session([&](Session& s) {
        NamedCache categories(s, catalogue_writes::Named::Category);
        NamedCache brands(s, catalogue_writes::Named::Brand);
        catalogue_writes::NewProducts products(s);
        catalogue_writes::SkuGenerator skus(s);
        auto savepoint = s.query("SAVEPOINT import_row");
        auto release = s.query("RELEASE import_row");
        auto undo = s.query("ROLLBACK TO import_row");
        auto run = [](SQLite::Statement& statement) {
            statement.exec();
            statement.reset();
        };
        const QString created_at = timestamps::now_stored();
        const std::string sql =
            std::string("SELECT ") + kStageColumns + " FROM temp.import_rows ORDER BY rowid";
        auto staged = s.query(sql.c_str());
        qint64 done = 0;
        while (staged.executeStep()) {
            ProductSaveRequest request;
            const QString name = column::text(staged.getColumn(0));
            request.name = name;
            const auto sku = column::opt_text(staged.getColumn(1));
            const auto barcode = column::opt_text(staged.getColumn(2));
            // Made before the row is saved: it stays even when the row is skipped.
            request.category_id = categories.get_or_create(s, column::text(staged.getColumn(3)));
            request.brand_id = brands.get_or_create(s, column::text(staged.getColumn(4)));
            request.sku = sku ? *sku : skus.sku_for(name, column::integer(staged.getColumn(5)));
            request.barcode = barcode ? *barcode : *request.sku;
            request.purchase_price = column::real(staged.getColumn(6));
            request.selling_price = column::real(staged.getColumn(7));
            request.tax_rate = column::real(staged.getColumn(8));
            request.discount = column::real(staged.getColumn(9));
            request.stock_qty = column::real(staged.getColumn(10));
            request.min_stock_alert = column::real(staged.getColumn(11));

            // A savepoint per row: a refused or failed row leaves nothing behind,
            // and the rows before it stay, all in one transaction.
            run(savepoint);
            bool saved = false;
            try {
                saved = products.create(request, created_at).ok;
                run(release);
            } catch (const std::exception&) {
                run(undo);
                run(release);
            }
            ++(saved ? counters.inserted : counters.skipped);
            if (++done % kWriteProgressStep == 0 && progress && !progress(done, staged_rows)) {
                counters.stopped = true;
                break;
            }
        }
        staged.reset();
    });
}

QString result_message(const Counters& counters, const Columns& columns)
{
    QStringList lines{counters.stopped ? QStringLiteral("Import cancelled.")
                                       : QStringLiteral("Import complete."),
                      QStringLiteral("Successfully Inserted: %1").arg(counters.inserted),
                      QStringLiteral("Skipped (Existing): %1").arg(counters.skipped)};
    if (counters.refused > 0)
        lines << QStringLiteral("Refused (bad values): %1").arg(counters.refused);
    if (!columns.unused.isEmpty())
        lines << QStringLiteral("Columns not used: ") + columns.unused.join(QStringLiteral(", "));
    if (counters.refused > 0) {
        lines << QStringLiteral("Refused rows:");
        lines += counters.refused_rows;
        if (counters.refused > kListedRefusals)
            lines << QStringLiteral("... and %1 more.").arg(counters.refused - kListedRefusals);
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

OpResult ProductWorkbooks::export_products_to_excel(const QString& file_path,
                                                    const Progress& progress)
{
    return run_operation(
        [&] {
            write_products(file_path, progress);
            return OpResult{true, QStringLiteral("Export successful.")};
        },
        [](const QString& e) {
            logger::error(QStringLiteral("Error exporting products to excel: ") + e);
            return OpResult{false, QStringLiteral("Failed to export: ") + e};
        });
}

OpResult ProductWorkbooks::import_products_from_excel(const QString& file_path,
                                                      const Progress& progress,
                                                      const Confirm& confirm)
{
    Counters counters;
    return run_operation(
        [&]() -> OpResult {
            const xlsx::Reader reader(file_path);
            // The whole sheet is read once before anything is saved: a damaged
            // file changes nothing in the store.
            const qint64 last_row = reader.check_rows();
            if (last_row < 2)
                return {false, QStringLiteral("File is empty or missing headers.")};

            xlsx::Row header;
            reader.for_each_row([&](const xlsx::Row& row) {
                if (row.number == 1)
                    header = row;
                return false;
            });
            const Columns columns = read_columns(std::move(header));
            if (!columns.has("name"))
                return {false, QStringLiteral("Missing required column: name")};

            // Without a selling price every product would ring up at 0.00.
            if (!columns.has("selling price")) {
                QString question = QStringLiteral(
                    "The workbook has no Selling Price column: every product in it would be "
                    "saved with a selling price of 0.00.");
                if (!columns.unused.isEmpty())
                    question += QStringLiteral("\nColumns not used: ") +
                                columns.unused.join(QStringLiteral(", "));
                question += QStringLiteral("\n\nImport it anyway?");
                if (!confirm || !confirm(question))
                    return {false, QStringLiteral("Import cancelled: the workbook has no Selling "
                                                  "Price column. Nothing was imported.")};
            }

            Staging staging;
            QElapsedTimer clock;
            clock.start();
            prepare_rows(reader, columns, last_row, progress, staging, counters);
            const qint64 checked_ms = clock.restart();
            if (staging.count() > 0)
                write_rows(staging.count(), progress, counters);
            logger::info(QStringLiteral("Import of %1 rows: read and checked in %2 ms, written "
                                        "(the store locked) in %3 ms.")
                             .arg(last_row - 1)
                             .arg(checked_ms)
                             .arg(clock.elapsed()));
            return {true, result_message(counters, columns)};
        },
        [](const QString& e) {
            logger::error(QStringLiteral("Error importing from excel: ") + e);
            return OpResult{false, QStringLiteral("Failed to import: ") + e};
        });
}
