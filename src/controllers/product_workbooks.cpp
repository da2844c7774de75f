#include "controllers/product_workbooks.h"

#include "controllers/audit.h"
#include "controllers/catalogue_writes.h"
#include "controllers/gst.h"
#include "controllers/gst_profile.h"
#include "controllers/operation.h"
#include "controllers/product_fields.h"
#include "controllers/rights.h"
#include "controllers/workbook_sheet.h"
#include "database/connection.h"
#include "database/models.h"
#include "database/row_reader.h"
#include "database/stock_ledger.h"
#include "platform/xlsx_reader.h"
#include "scale_barcode.h"
#include "timestamps.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

namespace {

const std::array<const char*, 17> kHeaders = {"Name",
                                              "SKU",
                                              "Barcode",
                                              "Category",
                                              "Brand",
                                              "Purchase Price",
                                              "Selling Price",
                                              "Tax Rate",
                                              "Discount",
                                              "Stock Qty",
                                              "Min Alert",
                                              "HSN Code",
                                              "Unit",
                                              "Price Includes Tax",
                                              "Tax Exempt",
                                              "Sold By Weight",
                                              "PLU"};

// How often the progress is told (and asked whether to go on).
constexpr qint64 kProgressStep = 200;

void check(lxw_error error)
{
    if (error != LXW_NO_ERROR)
        throw std::runtime_error(lxw_strerror(error));
}

// The workbook is written beside the target under a temporary name and only
// then put in its place, so a failed export never leaves half a file there
// (nor destroys the file it was to replace). The product rows stream
// straight into the sheet (workbook::RowStream): a million products would
// otherwise take most of the export's time in per-cell work.
void write_products(const QString& path, const ProductWorkbooks::Progress& progress)
{
    // A folder that cannot be written fails at once, before any row is read.
    const QFileInfo target(path);
    {
        QTemporaryFile probe(target.absoluteDir().filePath(QStringLiteral(".products-XXXXXX")));
        if (!probe.open())
            throw std::runtime_error(
                QStringLiteral("cannot write in %1: %2")
                    .arg(QDir::toNativeSeparators(target.absolutePath()), probe.errorString())
                    .toStdString());
    }

    workbook::write_workbook(path, [&](workbook::Book& book) {
        lxw_worksheet* sheet = workbook_add_worksheet(book.handle(), "Products");
        if (!sheet)
            throw std::runtime_error("cannot add the sheet");
        for (size_t col = 0; col < kHeaders.size(); ++col)
            check(worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(col), kHeaders[col],
                                         nullptr));
        // Stock of goods sold by weight to the gram.
        lxw_format* grams = workbook_add_format(book.handle());
        format_set_num_format(grams, "0.000");
        workbook::RowStream& rows = book.rows(sheet);

        // One read scope: the sheet is one consistent picture of the catalogue.
        get_db_read_session([&](Session& s) {
            const qint64 total = s.scalar_int("SELECT COUNT(*) FROM products").value_or(0);
            std::unordered_map<qint64, QByteArray> categories;
            std::unordered_map<qint64, QByteArray> brands;
            for (const auto& c : catalogue_writes::list(s, catalogue_writes::Named::Category))
                categories.emplace(c.id, c.name.toUtf8());
            for (const auto& b : catalogue_writes::list(s, catalogue_writes::Named::Brand))
                brands.emplace(b.id, b.name.toUtf8());
            auto name_or = [](const auto& names, const RowReader& row, int column,
                              std::string_view fallback) {
                const auto found =
                    row.is_null(column) ? names.end() : names.find(row.integer(column));
                return found == names.end()
                           ? fallback
                           : std::string_view(found->second.constData(), found->second.size());
            };
            const QByteArray default_unit = gst::default_unit().toUtf8();
            RowReader row(
                s, "SELECT name, sku, barcode, category_id, brand_id, purchase_price, "
                   "selling_price, tax_rate, discount, stock_qty, min_stock_alert, hsn_code, unit, "
                   "IFNULL(price_includes_tax, 0), IFNULL(tax_exempt, 0), "
                   "IFNULL(sold_by_weight, 0), plu FROM products ORDER BY id");
            qint64 done = 0;
            int r = 1;
            while (row.next()) {
                rows.row(r);
                rows.text(0, row.utf8(0), nullptr);
                rows.text(1, row.utf8(1), nullptr);
                rows.text(2, row.utf8(2), nullptr);
                rows.text(3, name_or(categories, row, 3, "Uncategorized"), nullptr);
                rows.text(4, name_or(brands, row, 4, "Generic"), nullptr);
                const bool by_weight = row.integer(15) != 0;
                for (int col = 5; col < 11; ++col)
                    rows.real(col, row.real(col), by_weight && col >= 9 ? grams : nullptr);
                // The HSN code as text: "0401" keeps its zero.
                rows.text(11, row.utf8(11), nullptr);
                const std::string_view unit = row.utf8(12);
                rows.text(12,
                          unit.empty()
                              ? std::string_view(default_unit.constData(), default_unit.size())
                              : unit,
                          nullptr);
                for (int col = 13; col < 16; ++col)
                    rows.text(col,
                              row.integer(col) != 0 ? std::string_view("Yes")
                                                    : std::string_view("No"),
                              nullptr);
                if (!row.is_null(16))
                    rows.real(16, static_cast<double>(row.integer(16)), nullptr);
                ++r;
                if (++done % kProgressStep == 0 && progress && !progress(done, total))
                    throw workbook::Cancelled();
            }
            if (progress && !progress(done, total))
                throw workbook::Cancelled();
            // Packing the file still asks, with the rows as they ended.
            book.set_go_on([&progress, done, total] { return !progress || progress(done, total); });
        });
    });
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

// What GST needs of a product. A workbook without these columns (one from
// before they were written) still imports: new products then take no HSN
// code, NOS, prices before tax and taxable; updated ones keep their own.
const std::array<const char*, 4> kGstKeys = {"hsn code", "unit", "price includes tax",
                                             "tax exempt"};

// Loose goods. A workbook without these columns (one from before they were
// written) still imports: new products are sold by the piece with no PLU,
// updated ones keep their own.
const std::array<const char*, 2> kWeighingKeys = {"sold by weight", "plu"};

// A PLU cell: a whole number of 1 to 6 digits, as a number or as text
// ("00123" is 123, as a scale's label prints it). No value for a blank cell;
// `fault` says why any other is refused.
std::optional<qint64> cell_plu(const QVariant& value, const QString& text, QString* fault)
{
    static const QRegularExpression digits(QStringLiteral("^\\d{1,6}$"));
    QString shown = text.trimmed();
    if (value.typeId() == QMetaType::Double) {
        const double number = value.toDouble();
        if (number >= 1 && number <= 999999 && number == std::floor(number))
            return static_cast<qint64>(number);
    } else if (shown.isEmpty()) {
        return std::nullopt;
    } else if (digits.match(shown).hasMatch() && shown.toLongLong() >= 1) {
        return shown.toLongLong();
    }
    *fault = QStringLiteral("PLU %1 is not an item code of 1 to 6 digits.").arg(shown_text(shown));
    return std::nullopt;
}

// The shop's rule for HSN codes, read once per import.
struct HsnRule
{
    int digits = 4;
    gst::Registration registration = gst::Registration::Unregistered;
};

// A yes/no cell: Yes, No, TRUE, FALSE, 1 or 0 (any case), or a boolean or
// number cell. No value for a blank cell; `fault` says why any other is refused.
std::optional<bool> cell_flag(const QVariant& value, const char* label, QString* fault)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Double:
        if (value.toDouble() == 1.0 || value.toDouble() == 0.0)
            return value.toDouble() == 1.0;
        break;
    case QMetaType::QString: {
        const QString text = value.toString().trimmed().toLower();
        if (text.isEmpty())
            return std::nullopt;
        if (text == QLatin1String("yes") || text == QLatin1String("true") ||
            text == QLatin1String("1"))
            return true;
        if (text == QLatin1String("no") || text == QLatin1String("false") ||
            text == QLatin1String("0"))
            return false;
        break;
    }
    default:
        return std::nullopt;
    }
    *fault = QStringLiteral("%1 %2 is not Yes or No.")
                 .arg(QLatin1String(label), shown_text(cell_text(value).trimmed()));
    return std::nullopt;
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
    for (const char* key : kGstKeys)
        known << QLatin1String(key);
    for (const char* key : kWeighingKeys)
        known << QLatin1String(key);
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
// while the sheet is read: a large sheet does not have to fit in memory, and
// the store's write lock is taken only once every row is read, checked and
// planned, for a few set-based statements.
//
// A blank number cell is NULL here: a new product takes the column's default,
// an updated one keeps its own value. stock_qty is stored as the product
// stores it. The plan fills the last five columns: what happens to the row,
// its SKU and barcode, the product it matched and, for an update, the change
// of stock the ledger records.
constexpr const char* kStageColumns =
    "row_number, name, sku, barcode, sku_number, sku_code, category, category_key, brand, "
    "brand_key, purchase_price, selling_price, tax_rate, discount, stock_qty, min_stock_alert, "
    "price_blank, hsn_code, unit, price_includes_tax, tax_exempt, sold_by_weight, plu";

constexpr const char* kStageTable =
    "CREATE TEMP TABLE import_rows (row_number INTEGER, name TEXT, sku TEXT, barcode TEXT, "
    "sku_number INTEGER, sku_code TEXT, category TEXT, category_key TEXT, brand TEXT, "
    "brand_key TEXT, purchase_price REAL, selling_price REAL, tax_rate REAL, discount REAL, "
    "stock_qty REAL, min_stock_alert REAL, price_blank INTEGER, hsn_code TEXT, unit TEXT, "
    "price_includes_tax INTEGER, tax_exempt INTEGER, sold_by_weight INTEGER, plu INTEGER, "
    "action INTEGER, "
    "final_sku TEXT, final_barcode TEXT, product_id INTEGER, stock_change REAL)";

// Categories and brands of the import by their lower-case name (kind 0 is a
// category, 1 a brand): the first spelling in the sheet, and the id.
constexpr const char* kNamesTable =
    "CREATE TEMP TABLE import_names (kind INTEGER NOT NULL, key TEXT NOT NULL, name TEXT, "
    "first INTEGER, id INTEGER, PRIMARY KEY (kind, key))";

// What the plan does with a staged row.
enum Action { Insert = 1, Unchanged = 2, Update = 3, Refused = 4 };

struct StagedRow
{
    qint64 row_number = 0;
    QString name;
    std::optional<QString> sku;     // none: generated from sku_number
    std::optional<QString> barcode; // none: the SKU's
    qint64 sku_number = 0;
    QString sku_code; // the SKU given, or the first one generated
    std::optional<QString> category;
    std::optional<QString> brand;
    std::array<std::optional<double>, kNumberCount> numbers{};
    bool price_blank = false; // a blank selling price, refused unless the row updates
    // GST data; no value: a blank cell or no such column.
    std::optional<QString> hsn_code;
    std::optional<QString> unit;
    std::optional<bool> price_includes_tax;
    std::optional<bool> tax_exempt;
    // Loose goods; no value: a blank cell or no such column.
    std::optional<bool> sold_by_weight;
    std::optional<qint64> plu;
};

std::optional<QString> lower_key(const std::optional<QString>& name)
{
    return name ? std::optional<QString>(name->toLower()) : std::nullopt;
}

class Staging
{
public:
    Staging()
    {
        get_db_read_session([](Session& s) {
            s.exec("DROP TABLE IF EXISTS temp.import_rows");
            s.exec("DROP TABLE IF EXISTS temp.import_names");
            s.exec(kStageTable);
            s.exec(kNamesTable);
        });
    }
    ~Staging()
    {
        try {
            get_db_read_session([](Session& s) {
                s.exec("DROP TABLE IF EXISTS temp.import_rows");
                s.exec("DROP TABLE IF EXISTS temp.import_names");
            });
        } catch (...) {
            // Logged by the session; the tables go with the connection.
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
            const std::string sql =
                std::string("INSERT INTO temp.import_rows (") + kStageColumns +
                ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
            auto insert = s.query(sql.c_str());
            for (const StagedRow& r : m_batch) {
                const auto& n = r.numbers;
                Session::rebind(insert, r.row_number, r.name, r.sku, r.barcode, r.sku_number,
                                r.sku_code, r.category, lower_key(r.category), r.brand,
                                lower_key(r.brand), n[Purchase], n[Selling], n[Tax], n[Discount],
                                n[Stock], n[MinAlert], r.price_blank, r.hsn_code, r.unit,
                                r.price_includes_tax, r.tax_exempt, r.sold_by_weight, r.plu);
                insert.exec();
            }
            insert.reset();
        });
        m_count += static_cast<qint64>(m_batch.size());
        m_batch.clear();
    }

    qint64 count() const { return m_count + static_cast<qint64>(m_batch.size()); }

    // Once every row is staged: the categories and brands the rows name,
    // each under its first spelling.
    static void group_names()
    {
        get_db_read_session([](Session& s) {
            s.exec("INSERT INTO temp.import_names (kind, key, name, first) SELECT 0, "
                   "category_key, category, MIN(rowid) FROM temp.import_rows WHERE "
                   "category_key IS NOT NULL GROUP BY category_key");
            s.exec("INSERT INTO temp.import_names (kind, key, name, first) SELECT 1, brand_key, "
                   "brand, MIN(rowid) FROM temp.import_rows WHERE brand_key IS NOT NULL "
                   "GROUP BY brand_key");
        });
    }

private:
    std::vector<StagedRow> m_batch;
    qint64 m_count = 0;
};

// How many refused rows the result lists by number; the rest are counted.
constexpr int kListedRefusals = 20;

// Refused rows: how many, and the first kListedRefusals by row number.
struct Refusals
{
    qint64 count = 0;
    std::vector<std::pair<qint64, QString>> listed; // row number, reason

    void add(qint64 row, const QString& reason)
    {
        ++count;
        listed.emplace_back(row, reason);
        std::sort(listed.begin(), listed.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        if (listed.size() > static_cast<size_t>(kListedRefusals))
            listed.pop_back();
    }
};

struct Counters
{
    qint64 inserted = 0;
    qint64 updated = 0;
    qint64 unchanged = 0;
    qint64 blank = 0;
    Refusals bad_values;  // found while the sheet is read
    Refusals plan_values; // a new product without a selling price, found by the plan
    Refusals conflicts;   // codes repeated or of two products, found by the plan
    Refusals failed;      // rows the store refused to save
    bool stopped = false;
};

bool is_blank(const QVariant& value)
{
    return !value.isValid() ||
           (value.typeId() == QMetaType::QString && value.toString().trimmed().isEmpty());
}

// Reads and checks every row, outside any lock of the store. Rows with a bad
// value are refused here; the others are staged.
void prepare_rows(const xlsx::Reader& reader, const Columns& columns, qint64 last_row,
                  bool update_existing, const HsnRule& hsn_rule,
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
        staged.row_number = row.number;
        staged.name = cell_text(columns.value(row, "name")).trimmed();
        if (staged.name.isEmpty()) {
            // A row with something in it but no name is counted; one with
            // nothing at all is no row of the sheet.
            if (std::any_of(row.cells.begin(), row.cells.end(),
                            [](const auto& cell) { return !is_blank(cell.second); }))
                ++counters.blank;
            return true;
        }
        // Refused rows count as handled: the numbers of generated SKUs follow
        // the sheet whatever happens to the rows.
        staged.sku_number = handled++;
        QStringList faults;
        bool only_blank_price = true;
        for (int i = 0; i < kNumberCount; ++i) {
            const NumberColumn& column = kNumberColumns[i];
            const QVariant cell = columns.value(row, column.key);
            if (is_blank(cell)) {
                if (column.required && present[i])
                    faults << QStringLiteral("%1 is blank").arg(QLatin1String(column.label));
                continue;
            }
            QString fault;
            const auto number = cell_number(cell, column, present[i], &fault);
            if (number) {
                staged.numbers[i] = i == Stock ? stored_stock(*number) : *number;
            } else {
                faults << fault.chopped(1); // the full stop ends the line, once
                only_blank_price = false;
            }
        }
        const qsizetype number_faults = faults.size();
        if (const QString hsn = columns.text(row, "hsn code").trimmed(); !hsn.isEmpty()) {
            const QString problem = gst::hsn_problem(hsn, hsn_rule.digits, hsn_rule.registration);
            if (problem.isEmpty())
                staged.hsn_code = hsn;
            else
                faults
                    << QStringLiteral("HSN Code %1: %2").arg(shown_text(hsn), problem.chopped(1));
        }
        if (const QString unit = columns.text(row, "unit").trimmed().toUpper(); !unit.isEmpty()) {
            if (gst::is_unit(unit))
                staged.unit = unit;
            else
                faults
                    << QStringLiteral("Unit %1 is not a unit quantity code").arg(shown_text(unit));
        }
        for (const auto& [key, label, flag] :
             {std::make_tuple("price includes tax", "Price Includes Tax",
                              &staged.price_includes_tax),
              std::make_tuple("tax exempt", "Tax Exempt", &staged.tax_exempt)}) {
            QString fault;
            *flag = cell_flag(columns.value(row, key), label, &fault);
            if (!fault.isEmpty())
                faults << fault.chopped(1);
        }
        {
            QString fault;
            staged.sold_by_weight =
                cell_flag(columns.value(row, "sold by weight"), "Sold By Weight", &fault);
            if (fault.isEmpty())
                staged.plu = cell_plu(columns.value(row, "plu"), columns.text(row, "plu"), &fault);
            if (!fault.isEmpty())
                faults << fault.chopped(1);
            // Weighed goods are kept in a unit a scale weighs in; the row
            // names it (the export always writes the unit).
            if (staged.sold_by_weight.value_or(false) &&
                !(staged.unit && scale_barcode::is_weighed_unit(*staged.unit)))
                faults << QStringLiteral("Sold By Weight needs a Unit of KGS, GMS, LTR or MLT");
        }
        if (faults.size() > number_faults)
            only_blank_price = false;
        // A product already in the store keeps its price when the cell is
        // blank; whether the row is one is known only once it is planned.
        if (update_existing && faults.size() == 1 && only_blank_price) {
            staged.price_blank = true;
            faults.clear();
        }
        if (!faults.isEmpty()) {
            counters.bad_values.add(row.number,
                                    faults.join(QStringLiteral("; ")) + QLatin1Char('.'));
            return true;
        }
        staged.sku = optional_text(row, "sku");
        staged.barcode = optional_text(row, "barcode");
        staged.sku_code = staged.sku
                              ? *staged.sku
                              : catalogue_writes::generated_sku(staged.name, staged.sku_number);
        staged.category = optional_text(row, "category");
        staged.brand = optional_text(row, "brand");
        staging.add(std::move(staged));
        return true;
    });
    staging.flush();
    if (progress && !counters.stopped)
        progress(total, total);
}

qint64 data_version(Session& s)
{
    return s.scalar_int("PRAGMA main.data_version").value_or(-1);
}

// A product of the store that the workbook names, as it is now.
struct Matched
{
    qint64 id = 0;
    std::size_t name = 0;           // hash of the name
    std::array<double, 4> values{}; // purchase, selling, tax, stock
    std::optional<qint64> category_id;
    std::optional<qint64> brand_id;
    QString hsn_code; // empty when none
    QString unit;     // empty when none (read as NOS)
    bool price_includes_tax = false;
    bool tax_exempt = false;
    bool sold_by_weight = false;
    std::optional<qint64> plu;
};

std::size_t name_hash(const QString& name)
{
    return std::hash<std::string>()(name.toStdString());
}

// Lower-case names of the categories (brands) of the store, the first in
// name order winning, as the catalogue's get-or-create finds them.
std::unordered_map<std::string, qint64> named_keys(Session& s, catalogue_writes::Named which)
{
    std::unordered_map<std::string, qint64> keys;
    for (const auto& entry : catalogue_writes::list(s, which))
        keys.emplace(entry.name.toLower().toStdString(), entry.id);
    return keys;
}

// What the import will do: each staged row is planned as a new product, an
// existing one left as it is or updated, or refused (a code repeated in the
// workbook, or SKU and barcode of two products), and its SKU is settled. The
// plan reads the store once (the products the workbook's codes name) and is
// written into the staged rows, so the writes are a few set-based statements.
struct Plan
{
    qint64 version = -1; // the store's data version the plan was made on
    qint64 changing = 0; // existing products whose values the workbook changes
    Refusals values;
    Refusals conflicts;
};

class Planner
{
public:
    Planner(Session& s, bool update_existing) : m_s(s), m_update(update_existing) {}

    Plan run()
    {
        Plan plan;
        plan.version = data_version(m_s);
        load_matches();
        m_category_keys = named_keys(m_s, catalogue_writes::Named::Category);
        m_brand_keys = named_keys(m_s, catalogue_writes::Named::Brand);

        auto write = m_s.query("UPDATE temp.import_rows SET action = ?, final_sku = ?, "
                               "final_barcode = ?, product_id = ?, stock_change = ? "
                               "WHERE rowid = ?");
        auto rows = m_s.query("SELECT rowid, row_number, name, sku, barcode, sku_number, "
                              "sku_code, category_key, brand_key, purchase_price, selling_price, "
                              "tax_rate, stock_qty, price_blank, hsn_code, unit, "
                              "price_includes_tax, tax_exempt, sold_by_weight, plu "
                              "FROM temp.import_rows "
                              "ORDER BY rowid");
        while (rows.executeStep()) {
            const qint64 rowid = column::integer(rows.getColumn(0));
            const qint64 row_number = column::integer(rows.getColumn(1));
            const QString name = column::text(rows.getColumn(2));
            const std::size_t name_id = name_hash(name);
            const bool sku_given = !rows.getColumn(3).isNull();
            const auto barcode_given = column::opt_text(rows.getColumn(4));
            const std::string sku =
                sku_given ? column::text(rows.getColumn(6)).toStdString()
                          : free_sku(name, name_id, column::integer(rows.getColumn(5)),
                                     column::text(rows.getColumn(6)));
            const std::string barcode = barcode_given ? barcode_given->toStdString() : sku;

            Action action = Insert;
            QString reason;
            const Matched* product = nullptr;
            double stock_change = 0.0;
            Use& sku_use = m_uses[sku];
            Use& barcode_use = m_uses[barcode];
            const auto by_sku = m_by_sku.find(sku);
            const auto by_barcode = m_by_barcode.find(barcode);
            const Matched* sku_product = by_sku == m_by_sku.end() ? nullptr : by_sku->second;
            const Matched* barcode_product =
                by_barcode == m_by_barcode.end() ? nullptr : by_barcode->second;
            if (sku_use.sku_row != 0) {
                action = Refused;
                reason =
                    QStringLiteral("SKU repeated in the workbook (row %1).").arg(sku_use.sku_row);
            } else if (barcode_use.barcode_row != 0) {
                action = Refused;
                reason = QStringLiteral("Barcode repeated in the workbook (row %1).")
                             .arg(barcode_use.barcode_row);
            } else if (sku_product && barcode_product && sku_product != barcode_product) {
                action = Refused;
                reason = QStringLiteral("SKU and barcode belong to two different products.");
            } else if (sku_product || barcode_product) {
                product = sku_product ? sku_product : barcode_product;
                const auto seen = m_product_rows.find(product->id);
                if (seen != m_product_rows.end()) {
                    action = Refused;
                    reason = QStringLiteral("Same product as row %1.").arg(seen->second);
                } else {
                    m_product_rows.emplace(product->id, row_number);
                    action = Unchanged;
                    if (m_update && changes(rows, *product, &stock_change)) {
                        action = Update;
                        ++plan.changing;
                    }
                }
            } else if (column::integer(rows.getColumn(13)) != 0) {
                action = Refused;
            }
            if (action == Insert) {
                sku_use.inserted_name = barcode_use.inserted_name = name_id;
                sku_use.inserted = barcode_use.inserted = true;
            }
            if (action == Refused && reason.isEmpty()) {
                plan.values.add(row_number, QStringLiteral("Selling Price is blank."));
            } else if (action == Refused) {
                plan.conflicts.add(row_number, reason);
            } else {
                sku_use.sku_row = row_number;
                barcode_use.barcode_row = row_number;
            }
            Session::rebind(write, static_cast<int>(action), QString::fromStdString(sku),
                            QString::fromStdString(barcode),
                            product ? std::optional<qint64>(product->id) : std::nullopt,
                            stock_change, rowid);
            write.exec();
        }
        rows.reset();
        write.reset();
        return plan;
    }

private:
    // A code of the workbook: the first rows that use it as SKU and as
    // barcode, and the name of the new product that takes it.
    struct Use
    {
        qint64 sku_row = 0;
        qint64 barcode_row = 0;
        bool inserted = false;
        std::size_t inserted_name = 0;
    };

    // The products whose SKU or barcode is one the workbook names: one join
    // on each unique index.
    void load_matches()
    {
        const std::string sql =
            std::string("SELECT ") + kMatchedColumns +
            " FROM products WHERE id IN ("
            "SELECT p.id FROM temp.import_rows r CROSS JOIN products p ON p.sku = r.sku_code "
            "UNION SELECT p.id FROM temp.import_rows r CROSS JOIN products p "
            "ON p.barcode = r.sku_code "
            "UNION SELECT p.id FROM temp.import_rows r CROSS JOIN products p "
            "ON p.barcode = r.barcode)";
        auto row = m_s.query(sql.c_str());
        while (row.executeStep())
            add_product(row);
    }

    static constexpr const char* kMatchedColumns =
        "id, name, sku, barcode, purchase_price, selling_price, tax_rate, stock_qty, "
        "category_id, brand_id, IFNULL(hsn_code, ''), IFNULL(unit, ''), "
        "IFNULL(price_includes_tax, 0), IFNULL(tax_exempt, 0), IFNULL(sold_by_weight, 0), plu";

    // A product read with kMatchedColumns, once.
    void add_product(SQLite::Statement& row)
    {
        const qint64 id = column::integer(row.getColumn(0));
        if (!m_loaded.insert(id).second)
            return;
        auto product = std::make_unique<Matched>();
        product->id = id;
        product->name = name_hash(column::text(row.getColumn(1)));
        for (int i = 0; i < 4; ++i)
            product->values[static_cast<size_t>(i)] = column::real(row.getColumn(4 + i));
        product->category_id = column::opt_integer(row.getColumn(8));
        product->brand_id = column::opt_integer(row.getColumn(9));
        product->hsn_code = column::text(row.getColumn(10));
        product->unit = column::text(row.getColumn(11));
        product->price_includes_tax = column::integer(row.getColumn(12)) != 0;
        product->tax_exempt = column::integer(row.getColumn(13)) != 0;
        product->sold_by_weight = column::integer(row.getColumn(14)) != 0;
        product->plu = column::opt_integer(row.getColumn(15));
        const auto sku = column::opt_text(row.getColumn(2));
        const auto barcode = column::opt_text(row.getColumn(3));
        if (sku && !sku->isEmpty()) {
            m_by_sku.emplace(sku->toStdString(), product.get());
            m_store_users[sku->toStdString()].push_back(product->name);
        }
        if (barcode && !barcode->isEmpty()) {
            m_by_barcode.emplace(barcode->toStdString(), product.get());
            m_store_users[barcode->toStdString()].push_back(product->name);
        }
        m_products.push_back(std::move(product));
    }

    // The generated SKU's next free number: a code another product (of the
    // store, or new from this workbook) uses under another name is taken; one
    // used only under this name is this product entered again.
    std::string free_sku(const QString& name, std::size_t name_id, qint64 number,
                         const QString& first)
    {
        for (qint64 n = number;; ++n) {
            std::string sku =
                (n == number ? first : catalogue_writes::generated_sku(name, n)).toStdString();
            if (n != number)
                load_prefix(name);
            bool by_another = false;
            const auto store = m_store_users.find(sku);
            if (store != m_store_users.end())
                for (const std::size_t user : store->second)
                    by_another = by_another || user != name_id;
            const auto use = m_uses.find(sku);
            if (use != m_uses.end() && use->second.inserted && use->second.inserted_name != name_id)
                by_another = true;
            if (!by_another)
                return sku;
        }
    }

    // The store's codes that start as a name's generated SKUs do, read once
    // (a range of each unique index) when its first number is taken.
    void load_prefix(const QString& name)
    {
        const QString prefix = catalogue_writes::generated_sku(name, 0).chopped(1);
        if (!m_prefixes.insert(prefix.toStdString()).second)
            return;
        // "-" + 1 is ".": every code that starts with the prefix sorts below it.
        const QString end = prefix.chopped(1) + QLatin1Char('.');
        for (const char* where : {" FROM products WHERE sku >= ? AND sku < ?",
                                  " FROM products WHERE barcode >= ? AND barcode < ?"}) {
            const std::string sql = std::string("SELECT ") + kMatchedColumns + where;
            auto row = m_s.query(sql.c_str(), prefix, end);
            while (row.executeStep())
                add_product(row);
        }
    }

    // Whether the row changes the product (a blank cell keeps its value), and
    // the change of stock it makes.
    bool changes(SQLite::Statement& row, const Matched& product, double* stock_change) const
    {
        bool changed = false;
        for (int i = 0; i < 4; ++i) {
            const auto value = column::opt_real(row.getColumn(9 + i));
            changed = changed || (value && *value != product.values[static_cast<size_t>(i)]);
        }
        const auto stock = column::opt_real(row.getColumn(12));
        if (stock && *stock != product.values[3])
            *stock_change = stored_stock(*stock - product.values[3]);
        const auto differs = [](const std::unordered_map<std::string, qint64>& keys,
                                const std::optional<QString>& key,
                                const std::optional<qint64>& current) {
            if (!key)
                return false;
            const auto found = keys.find(key->toStdString());
            return found == keys.end() || found->second != current;
        };
        const auto hsn = column::opt_text(row.getColumn(14));
        const auto unit = column::opt_text(row.getColumn(15));
        const QString current_unit = product.unit.isEmpty() ? gst::default_unit() : product.unit;
        const auto flag_differs = [&](int index, bool current) {
            const auto value = column::opt_integer(row.getColumn(index));
            return value && (*value != 0) != current;
        };
        changed = changed || (hsn && *hsn != product.hsn_code) || (unit && *unit != current_unit) ||
                  flag_differs(16, product.price_includes_tax) ||
                  flag_differs(17, product.tax_exempt) || flag_differs(18, product.sold_by_weight);
        const auto plu = column::opt_integer(row.getColumn(19));
        changed = changed || (plu && plu != product.plu);
        return changed ||
               differs(m_category_keys, column::opt_text(row.getColumn(7)), product.category_id) ||
               differs(m_brand_keys, column::opt_text(row.getColumn(8)), product.brand_id);
    }

    Session& m_s;
    bool m_update;
    std::vector<std::unique_ptr<Matched>> m_products;
    std::unordered_set<qint64> m_loaded; // ids of m_products
    std::unordered_map<std::string, const Matched*> m_by_sku;
    std::unordered_map<std::string, const Matched*> m_by_barcode;
    std::unordered_map<std::string, std::vector<std::size_t>> m_store_users;
    std::unordered_set<std::string> m_prefixes;
    std::unordered_map<std::string, Use> m_uses;
    std::unordered_map<qint64, qint64> m_product_rows; // product id -> the row that matched it
    std::unordered_map<std::string, qint64> m_category_keys;
    std::unordered_map<std::string, qint64> m_brand_keys;
};

// Categories (brands) the staged rows name and the store lacks are created,
// each under its first spelling in the sheet, and every name of the rows
// gets its id in temp.import_names. Rows refused by the plan make their
// category too, as they always have.
void create_named(Session& s, catalogue_writes::Named which, const QString& created_at)
{
    const bool category = which == catalogue_writes::Named::Category;
    const int kind = category ? 0 : 1;
    s.exec("UPDATE temp.import_names SET id = NULL WHERE kind = ?", kind);
    {
        // Few rows: the names of the store, the first in name order winning,
        // as the catalogue's get-or-create finds them.
        auto known = s.query("UPDATE temp.import_names SET id = ? WHERE kind = ? AND key = ? "
                             "AND id IS NULL");
        for (const auto& entry : catalogue_writes::list(s, which)) {
            Session::rebind(known, entry.id, kind, entry.name.toLower());
            known.exec();
        }
        known.reset();
    }
    const char* table = category ? "categories" : "brands";
    const std::string create =
        std::string("INSERT INTO ") + table +
        " (name, description, created_at) SELECT name, ?, ? FROM temp.import_names WHERE "
        "kind = ? AND id IS NULL ORDER BY first";
    s.exec(create.c_str(), QStringLiteral("Auto-created during import"), created_at, kind);
    const std::string map = std::string("UPDATE temp.import_names SET id = (SELECT t.id FROM ") +
                            table +
                            " t WHERE t.name = import_names.name) WHERE kind = ? AND id IS NULL";
    s.exec(map.c_str(), kind);
}

// The search index takes the whole import in one go: its pending terms are
// kept in memory and written as one segment, with no merging while the rows
// go in (the merging is what makes a bulk insert slow). The settings are put
// back before the transaction ends, so no other connection sees them; a
// rollback puts them back too.
class SearchIndexBulk
{
public:
    explicit SearchIndexBulk(Session& s) : m_s(s)
    {
        m_exists = s.scalar_int("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?",
                                QString::fromLatin1(models::search_index_table()))
                       .has_value();
        if (!m_exists)
            return;
        const std::string read =
            std::string("SELECT v FROM ") + models::search_index_table() + "_config WHERE k = ?";
        for (Setting& setting : m_settings) {
            auto row = s.query(read.c_str(), QString::fromLatin1(setting.key));
            if (row.executeStep())
                setting.before = column::integer(row.getColumn(0));
        }
        for (const Setting& setting : m_settings)
            set(setting.key, setting.bulk);
    }

    void restore()
    {
        if (m_exists)
            for (const Setting& setting : m_settings)
                set(setting.key, setting.before);
    }

private:
    struct Setting
    {
        const char* key;
        qint64 before; // SQLite's default, unless the store set its own
        qint64 bulk;
    };

    void set(const char* key, qint64 value)
    {
        const std::string sql = std::string("INSERT INTO ") + models::search_index_table() + "(" +
                                models::search_index_table() + ", rank) VALUES (?, ?)";
        m_s.exec(sql.c_str(), QString::fromLatin1(key), value);
    }

    Session& m_s;
    bool m_exists = false;
    std::array<Setting, 2> m_settings{
        {{"automerge", 4, 0}, {"hashsize", qint64{1024} * 1024, qint64{64} << 20}}};
};

// The note of a stock change an update makes.
constexpr const char* kUpdateNote = "Stock counted in the product workbook import.";

// Writes the planned rows with rowids lo..hi: new products and their opening
// stock, and updates with their ledger rows. Throws on a store error.
void write_range(Session& s, qint64 lo, qint64 hi, const QString& created_at, bool updates)
{
    const qint64 last_id = s.scalar_int("SELECT MAX(id) FROM products").value_or(0);
    s.exec("INSERT INTO products (name, sku, barcode, category_id, brand_id, purchase_price, "
           "selling_price, tax_rate, discount, stock_qty, min_stock_alert, image_path, "
           "created_at, hsn_code, unit, price_includes_tax, tax_exempt, sold_by_weight, plu) "
           "SELECT r.name, r.final_sku, r.final_barcode, "
           "(SELECT n.id FROM temp.import_names n WHERE n.kind = 0 AND n.key = r.category_key), "
           "(SELECT n.id FROM temp.import_names n WHERE n.kind = 1 AND n.key = r.brand_key), "
           "COALESCE(r.purchase_price, 0.0), COALESCE(r.selling_price, 0.0), "
           "COALESCE(r.tax_rate, 0.0), COALESCE(r.discount, 0.0), COALESCE(r.stock_qty, 0.0), "
           "COALESCE(r.min_stock_alert, 5.0), NULL, ?3, r.hsn_code, COALESCE(r.unit, 'NOS'), "
           "COALESCE(r.price_includes_tax, 0), COALESCE(r.tax_exempt, 0), "
           "COALESCE(r.sold_by_weight, 0), r.plu "
           "FROM temp.import_rows r WHERE r.rowid BETWEEN ?1 AND ?2 AND r.action = 1 "
           "ORDER BY r.rowid",
           lo, hi, created_at);
    // Opening stock enters through the ledger, so the two always agree. The
    // statement above gave its products the ids after the last one.
    s.exec("INSERT INTO stock_history (product_id, quantity_changed, change_type, reference_id, "
           "notes, created_at) "
           "SELECT id, stock_qty, 'Manual Adjustment', NULL, 'Initial stock seeding.', ? "
           "FROM products WHERE id > ? AND stock_qty > 0 ORDER BY id",
           created_at, last_id);
    if (!updates)
        return;
    // An update's stock is a counted correction, recorded like the adjustment
    // screen's.
    s.exec("INSERT INTO stock_history (product_id, quantity_changed, change_type, reference_id, "
           "notes, created_at, reason) "
           "SELECT r.product_id, r.stock_change, 'Manual Adjustment', NULL, ?4, ?3, ?5 "
           "FROM temp.import_rows r WHERE r.rowid BETWEEN ?1 AND ?2 AND r.action = 3 "
           "AND r.stock_change != 0 ORDER BY r.rowid",
           lo, hi, created_at, kUpdateNote, QStringLiteral("Count correction"));
    s.exec("UPDATE products SET "
           "purchase_price = COALESCE(r.purchase_price, products.purchase_price), "
           "selling_price = COALESCE(r.selling_price, products.selling_price), "
           "tax_rate = COALESCE(r.tax_rate, products.tax_rate), "
           "stock_qty = COALESCE(r.stock_qty, products.stock_qty), "
           "hsn_code = COALESCE(r.hsn_code, products.hsn_code), "
           "unit = COALESCE(r.unit, products.unit), "
           "price_includes_tax = COALESCE(r.price_includes_tax, products.price_includes_tax), "
           "tax_exempt = COALESCE(r.tax_exempt, products.tax_exempt), "
           "sold_by_weight = COALESCE(r.sold_by_weight, products.sold_by_weight), "
           "plu = COALESCE(r.plu, products.plu), "
           "category_id = CASE WHEN r.category_key IS NULL THEN products.category_id ELSE "
           "(SELECT n.id FROM temp.import_names n WHERE n.kind = 0 AND n.key = r.category_key) "
           "END, "
           "brand_id = CASE WHEN r.brand_key IS NULL THEN products.brand_id ELSE "
           "(SELECT n.id FROM temp.import_names n WHERE n.kind = 1 AND n.key = r.brand_key) END "
           "FROM temp.import_rows r WHERE r.rowid BETWEEN ?1 AND ?2 AND r.action = 3 "
           "AND products.id = r.product_id",
           lo, hi);
}

// Writes rows lo..hi, each range under a savepoint: when the store refuses
// a statement, the range is split until the row it refuses is found, which
// is then refused alone and leaves nothing behind.
void write_rows_in(Session& s, qint64 lo, qint64 hi, const QString& created_at, bool updates,
                   Refusals& refused)
{
    s.exec("SAVEPOINT import_rows");
    try {
        write_range(s, lo, hi, created_at, updates);
        s.exec("RELEASE import_rows");
        return;
    } catch (const std::exception& e) {
        s.exec("ROLLBACK TO import_rows");
        s.exec("RELEASE import_rows");
        if (lo == hi) {
            const auto row = s.scalar_int(
                "SELECT row_number FROM temp.import_rows WHERE rowid = ? AND action IN (1, 3)", lo);
            if (!row)
                throw; // not a row's fault
            s.exec("UPDATE temp.import_rows SET action = 4 WHERE rowid = ?", lo);
            refused.add(*row, QStringLiteral("Not saved: %1.").arg(QString::fromUtf8(e.what())));
            return;
        }
    }
    const qint64 middle = lo + (hi - lo) / 2;
    write_rows_in(s, lo, middle, created_at, updates, refused);
    write_rows_in(s, middle + 1, hi, created_at, updates, refused);
}

// The only part that holds the store's write lock, and one transaction. When
// another writer changed the store since the plan was made, it is made again
// here; the rest is set-based.
void write_rows(qint64 acting_user_id, const QString& file_name, const Plan& made,
                bool update_existing, Counters& counters)
{
    get_db_session([&](Session& s) {
        Plan plan = made;
        if (data_version(s) != made.version)
            plan = Planner(s, update_existing).run();
        counters.plan_values = plan.values;
        counters.conflicts = plan.conflicts;
        const QString created_at = timestamps::now_stored();
        create_named(s, catalogue_writes::Named::Category, created_at);
        create_named(s, catalogue_writes::Named::Brand, created_at);
        const qint64 last = s.scalar_int("SELECT MAX(rowid) FROM temp.import_rows").value_or(0);
        SearchIndexBulk search_index(s);
        write_rows_in(s, 1, last, created_at, update_existing, counters.failed);
        search_index.restore();
        auto counts = s.query("SELECT action, COUNT(*) FROM temp.import_rows GROUP BY action");
        while (counts.executeStep()) {
            const qint64 n = column::integer(counts.getColumn(1));
            switch (column::integer(counts.getColumn(0))) {
            case Insert:
                counters.inserted = n;
                break;
            case Update:
                counters.updated = n;
                break;
            case Unchanged:
                counters.unchanged = n;
                break;
            default:
                break;
            }
        }
        // One entry for the whole import: what it did, not every row.
        const qint64 refused = counters.bad_values.count + counters.plan_values.count +
                               counters.conflicts.count + counters.failed.count;
        audit::record(s, acting_user_id,
                      {audit::action::kCatalogueImport, file_name, std::nullopt,
                       QStringLiteral("inserted %1, updated %2, unchanged %3, refused %4")
                           .arg(counters.inserted)
                           .arg(counters.updated)
                           .arg(counters.unchanged)
                           .arg(refused),
                       std::nullopt});
    });
}

QString result_message(const Counters& counters, const Columns& columns, bool update_existing)
{
    QStringList lines{counters.stopped ? QStringLiteral("Import cancelled.")
                                       : QStringLiteral("Import complete."),
                      QStringLiteral("Successfully Inserted: %1").arg(counters.inserted)};
    if (update_existing)
        lines << QStringLiteral("Updated (Existing): %1").arg(counters.updated);
    lines << QStringLiteral("Skipped (Existing): %1").arg(counters.unchanged);
    const qint64 bad_values = counters.bad_values.count + counters.plan_values.count;
    if (bad_values > 0)
        lines << QStringLiteral("Refused (bad values): %1").arg(bad_values);
    if (counters.conflicts.count > 0)
        lines << QStringLiteral("Refused (SKU or barcode): %1").arg(counters.conflicts.count);
    if (counters.failed.count > 0)
        lines << QStringLiteral("Refused (not saved): %1").arg(counters.failed.count);
    if (counters.blank > 0)
        lines << QStringLiteral("Blank rows (no name): %1").arg(counters.blank);
    if (!columns.unused.isEmpty())
        lines << QStringLiteral("Columns not used: ") + columns.unused.join(QStringLiteral(", "));

    // Every refused row by number, whatever refused it: the first ones, then a count.
    std::vector<std::pair<qint64, QString>> listed;
    qint64 refused = 0;
    for (const Refusals* r :
         {&counters.bad_values, &counters.plan_values, &counters.conflicts, &counters.failed}) {
        listed.insert(listed.end(), r->listed.begin(), r->listed.end());
        refused += r->count;
    }
    if (refused > 0) {
        std::stable_sort(listed.begin(), listed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        if (listed.size() > static_cast<size_t>(kListedRefusals))
            listed.resize(kListedRefusals);
        lines << QStringLiteral("Refused rows:");
        for (const auto& [row, reason] : listed)
            lines << QStringLiteral("Row %1: %2").arg(row).arg(reason);
        if (refused > kListedRefusals)
            lines << QStringLiteral("... and %1 more.").arg(refused - kListedRefusals);
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

OpResult ProductWorkbooks::export_products_to_excel(const QString& file_path,
                                                    const Progress& progress)
try {
    return run_operation(
        [&] {
            write_products(file_path, progress);
            return OpResult{true, QStringLiteral("Export successful.")};
        },
        [](const QString& e) {
            logger::error(QStringLiteral("Error exporting products to excel: ") + e);
            return OpResult{false, QStringLiteral("Failed to export: ") + e};
        });
} catch (const workbook::Cancelled&) {
    logger::info(QStringLiteral("Product export cancelled: ") + file_path);
    return {false, QStringLiteral("The export was cancelled.")};
}

OpResult ProductWorkbooks::import_products_from_excel(qint64 acting_user_id,
                                                      const QString& file_path,
                                                      const Progress& progress,
                                                      const Confirm& confirm,
                                                      const ImportOptions& options)
{
    if (!rights::allowed(acting_user_id, Right::Import)) {
        logger::warning(QStringLiteral("Operator %1 was refused: %2")
                            .arg(QString::number(acting_user_id), rights::refusal(Right::Import)));
        return {false, rights::refusal(Right::Import)};
    }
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

            HsnRule hsn_rule;
            get_db_read_session([&](Session& s) {
                const SettingsMap settings = gst_profile::read_settings(s);
                hsn_rule = {gst::hsn_digits(settings), gst::registration(settings)};
            });
            Staging staging;
            QElapsedTimer clock;
            clock.start();
            prepare_rows(reader, columns, last_row, options.update_existing, hsn_rule, progress,
                         staging, counters);
            Staging::group_names();
            Plan plan;
            if (staging.count() > 0)
                plan = get_db_read_session(
                    [&](Session& s) { return Planner(s, options.update_existing).run(); });
            const qint64 checked_ms = clock.restart();
            // The owner sees how many products the workbook changes before any is.
            if (plan.changing > 0) {
                const QString question =
                    QStringLiteral("%1 %2 already in the store will be updated from the workbook "
                                   "(selling price, cost, tax, stock, category, brand, HSN "
                                   "code, unit or tax flags; blank cells keep the current "
                                   "values). Stock changes are recorded "
                                   "in the stock ledger as count corrections.\n\nUpdate %3 and "
                                   "import the workbook?")
                        .arg(plan.changing)
                        .arg(plan.changing == 1 ? QStringLiteral("product")
                                                : QStringLiteral("products"))
                        .arg(plan.changing == 1 ? QStringLiteral("it") : QStringLiteral("them"));
                if (!confirm || !confirm(question))
                    return {false, QStringLiteral("Import cancelled: nothing was imported or "
                                                  "updated.")};
                clock.restart();
            }
            if (staging.count() > 0)
                write_rows(acting_user_id, QFileInfo(file_path).fileName(), plan,
                           options.update_existing, counters);
            const qint64 locked_ms = clock.elapsed();
            if (options.locked_ms)
                *options.locked_ms = locked_ms;
            logger::info(QStringLiteral("Import of %1 rows: read and checked in %2 ms, written "
                                        "(the store locked) in %3 ms.")
                             .arg(last_row - 1)
                             .arg(checked_ms)
                             .arg(locked_ms));
            return {true, result_message(counters, columns, options.update_existing)};
        },
        [](const QString& e) {
            logger::error(QStringLiteral("Error importing from excel: ") + e);
            return OpResult{false, QStringLiteral("Failed to import: ") + e};
        });
}
