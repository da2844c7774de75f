#pragma once

#include <QImage>
#include <QSizeF>
#include <QString>

#include <vector>

// Pictures of PDF pages, drawn by poppler: what a raster printer prints and
// what the system printer is given. Every function throws std::runtime_error
// when the file cannot be read.
namespace pdf_raster {

// The number of pages and the size of one in points.
int page_count(const QString& pdf_path);
QSizeF page_size(const QString& pdf_path, int page);

// The page drawn `width_px` pixels wide (its height in proportion), on white.
QImage render_width(const QString& pdf_path, int page, int width_px);

// Every page drawn `width_px` pixels wide, from one reading of the file.
std::vector<QImage> render_all_width(const QString& pdf_path, int width_px);

// The page drawn at that resolution, in colour.
QImage render_dpi(const QString& pdf_path, int page, double dpi);

} // namespace pdf_raster
