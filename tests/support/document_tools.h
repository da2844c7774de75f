#pragma once

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <vector>

// Reading documents back as a person's tools would: poppler for PDFs, zbar
// for barcode pictures.
namespace document_tools {

// Runs a program and returns its standard output ("" when it failed to run).
QString run(const QString& program, const QStringList& arguments);

int page_count(const QString& pdf);
QSizeF page_size(const QString& pdf, int page = 1); // points
// "Helvetica-Bold no" for each font: its name and whether it is embedded.
QStringList fonts(const QString& pdf);
// The text, laid out roughly as on the page.
QString text(const QString& pdf, int page = 0);
// One word as pdftotext -bbox places it: its text and its box in points,
// y growing down the page.
struct Word
{
    QString text;
    QRectF box;
    int page = 1;
};
std::vector<Word> words(const QString& pdf);

// The data of every barcode zbarimg finds, "TYPE:data" each.
QStringList decode(const QString& png);
// ... of the page drawn at that resolution, in grey.
QStringList decode_page(const QString& pdf, int dpi, int page = 1);

} // namespace document_tools
