#include "controllers/product_workbooks.h"

#include "controllers/catalogue_writes.h"
#include "controllers/operation.h"
#include "database/connection.h"
#include "platform/xlsx_reader.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <array>
#include <charconv>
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

// A number cell, or a text holding a decimal number with a point ("12.5");
// anything else (a decimal comma, words, an empty cell) gives the default.
double cell_number(const QVariant& value, double fallback)
{
    static const QRegularExpression decimal(
        QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][+-]?\\d+)?$"));
    switch (value.typeId()) {
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::Bool:
        return value.toBool() ? 1.0 : 0.0;
    case QMetaType::QString: {
        const QString text = value.toString().trimmed();
        bool ok = false;
        const double number = decimal.match(text).hasMatch() ? text.toDouble(&ok) : 0.0;
        return ok && std::isfinite(number) ? number : fallback;
    }
    default:
        return fallback;
    }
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

    std::optional<qint64> get_or_create(Session& s, const QVariant& value)
    {
        const QString name = cell_text(value).trimmed();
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

    QVariant value(const xlsx::Row& row, const char* key) const
    {
        const auto found = by_key.find(QLatin1String(key));
        return found == by_key.end() ? QVariant() : row.value(found->second);
    }
};

struct Counters
{
    int inserted = 0;
    int skipped = 0;
    bool stopped = false;
};

void import_rows(const xlsx::Reader& reader, const Columns& columns, qint64 last_row,
                 const ProductWorkbooks::Progress& progress, Counters& counters)
{
    get_db_session([&](Session& s) {
        NamedCache categories(s, catalogue_writes::Named::Category);
        NamedCache brands(s, catalogue_writes::Named::Brand);
        const qint64 total = last_row - 1;
        qint64 done = 0;
        reader.for_each_row([&](const xlsx::Row& row) {
            if (row.number == 1)
                return true;
            if (++done % kProgressStep == 0 && progress && !progress(done, total)) {
                counters.stopped = true;
                return false;
            }
            const QString name = cell_text(columns.value(row, "name")).trimmed();
            if (name.isEmpty())
                return true;
            ProductSaveRequest request;
            request.name = name;
            QString sku = cell_text(columns.value(row, "sku")).trimmed();
            QString barcode = cell_text(columns.value(row, "barcode")).trimmed();
            if (sku.isEmpty()) {
                sku = QStringLiteral("SKU-") + name.left(3).toUpper() + QLatin1Char('-') +
                      QString::number(counters.inserted + counters.skipped);
            }
            if (barcode.isEmpty())
                barcode = sku;
            request.sku = sku;
            request.barcode = barcode;
            request.category_id = categories.get_or_create(s, columns.value(row, "category"));
            request.brand_id = brands.get_or_create(s, columns.value(row, "brand"));
            request.purchase_price = cell_number(columns.value(row, "purchase price"), 0.0);
            request.selling_price = cell_number(columns.value(row, "selling price"), 0.0);
            request.tax_rate = cell_number(columns.value(row, "tax rate"), 0.0);
            request.discount = cell_number(columns.value(row, "discount"), 0.0);
            request.stock_qty = cell_number(columns.value(row, "stock qty"), 0.0);
            request.min_stock_alert = cell_number(columns.value(row, "min alert"), 5.0);

            // A savepoint per row: a refused or failed row leaves nothing behind,
            // and the rows before it stay, all in one transaction (one disk flush).
            s.exec("SAVEPOINT import_row");
            bool saved = false;
            try {
                saved = catalogue_writes::save_product(s, request).ok;
                s.exec("RELEASE import_row");
            } catch (const std::exception&) {
                s.exec("ROLLBACK TO import_row");
                s.exec("RELEASE import_row");
            }
            ++(saved ? counters.inserted : counters.skipped);
            return true;
        });
        if (progress && !counters.stopped)
            progress(total, total);
    });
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
                                                      const Progress& progress, const Confirm&)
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
            std::sort(header.cells.begin(), header.cells.end(),
                      [](const auto& a, const auto& b) { return a.first < b.first; });
            Columns columns;
            for (const auto& [column, value] : header.cells)
                columns.by_key.emplace(cell_text(value).trimmed().toLower(), column);
            if (!columns.by_key.count(QStringLiteral("name")))
                return {false, QStringLiteral("Missing required column: name")};

            import_rows(reader, columns, last_row, progress, counters);
            const QString first = counters.stopped ? QStringLiteral("Import cancelled.")
                                                   : QStringLiteral("Import complete.");
            return {true,
                    first + QStringLiteral("\nSuccessfully Inserted: %1\nSkipped (Existing): %2")
                                .arg(counters.inserted)
                                .arg(counters.skipped)};
        },
        [](const QString& e) {
            logger::error(QStringLiteral("Error importing from excel: ") + e);
            return OpResult{false, QStringLiteral("Failed to import: ") + e};
        });
}
