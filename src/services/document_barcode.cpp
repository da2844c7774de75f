#include "services/document_barcode.h"

#include "config.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

#include <zint.h>

namespace {

// Modules of white beside the bars: what scanners need to find the code.
constexpr int kQuietModules = 10;
// Bars 36 modules tall: about 9 mm on a roll.
constexpr double kBarModules = 36.0;

// The code's modules from left to right as runs: bar, space, bar, ...,
// each run's width in modules, the quiet zones included. Throws when the
// number cannot be encoded.
std::vector<int> runs_of(const QString& number)
{
    for (const QChar c : number) {
        // Scanners misread Code 128 made from anything but printable ASCII.
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            throw std::invalid_argument(
                QStringLiteral("Code 128 cannot carry the character '%1'").arg(c).toStdString());
    }
    std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> symbol(ZBarcode_Create(), ZBarcode_Delete);
    if (!symbol)
        throw std::runtime_error("the barcode encoder could not start");
    symbol->symbology = BARCODE_CODE128;
    symbol->scale = 0.5f; // one pixel a module
    symbol->height = 1.0f;
    symbol->show_hrt = 0;
    symbol->input_mode = DATA_MODE;
    const QByteArray data = number.toLatin1();
    const int status = ZBarcode_Encode_and_Buffer(
        symbol.get(), reinterpret_cast<const unsigned char*>(data.constData()),
        static_cast<int>(data.size()), 0);
    if (status >= ZINT_ERROR)
        throw std::invalid_argument(symbol->errtxt);
    // The first row of the picture: a dark pixel is a bar module.
    std::vector<int> runs{kQuietModules};
    bool bar = false;
    for (int x = 0; x < symbol->bitmap_width; ++x) {
        const bool dark = static_cast<unsigned char>(symbol->bitmap[x * 3]) < 128;
        if (dark != bar) {
            runs.push_back(0);
            bar = dark;
        }
        ++runs.back();
    }
    if (bar)
        runs.push_back(0);
    runs.back() += kQuietModules;
    return runs;
}

int modules_of(const std::vector<int>& runs)
{
    int total = 0;
    for (const int r : runs)
        total += r;
    return total;
}

// A table of one row: a column per run, the bars filled.
pdf::Block table_of(const std::vector<int>& runs, double module)
{
    using namespace pdf;
    auto t = std::make_shared<Table>();
    for (const int r : runs)
        t->columns.push_back(r * module);
    t->rows.push_back(std::vector<Cell>(runs.size()));
    t->row_heights = {kBarModules * module};
    t->paddings.push_back({Range{}, 0.0, 0.0, 0.0, 0.0});
    for (int c = 1; c < static_cast<int>(runs.size()); c += 2)
        t->fills.push_back({Range{c, 0, c, 0}, Color{}});
    return t;
}

// A module's width in points and how many dots of the paper it is (0 when
// the paper's dots are not known).
struct ModuleSize
{
    double points;
    int dots;
};

std::optional<pdf::Block> drawn(const QString& number, std::initializer_list<ModuleSize> sizes,
                                double room)
{
    if (number.trimmed().isEmpty() || sizes.size() == 0)
        return std::nullopt;
    try {
        std::vector<int> runs = runs_of(number);
        // The first module width that fits, else the last narrowed to the room.
        double module = 0.0;
        for (const ModuleSize& size : sizes) {
            std::vector<int> sized = runs;
            // Centred on paper an even number of dots wide, a code of an odd
            // number of dots would sit half a dot off: one more module of white.
            if (size.dots % 2 == 1 && modules_of(sized) % 2 == 1)
                sized.back() += 1;
            module = std::min(size.points, room / modules_of(sized));
            if (module >= size.points || &size == sizes.end() - 1) {
                runs = sized;
                break;
            }
        }
        return table_of(runs, module);
    } catch (const std::exception& e) {
        logger::error(QStringLiteral("Error generating the barcode of %1: %2")
                          .arg(number, QString::fromUtf8(e.what())));
        return std::nullopt;
    }
}

} // namespace

namespace document_barcode {

std::optional<pdf::Block> bars(const QString& number, double module_points, double room)
{
    return drawn(number, {{module_points, 0}}, room);
}

std::optional<pdf::Block> roll_bars(const QString& number, double page_width, int dots, double room)
{
    const double dot = page_width / (dots > 0 ? dots : 384);
    return drawn(number, {{2 * dot, 2}, {dot, 1}}, room);
}

} // namespace document_barcode
