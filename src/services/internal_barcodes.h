#pragma once

#include <QString>
#include <QStringList>

// Codes for goods that carry none of their own: "20" and ten random digits,
// printed as Code 128 (no check digit). Neither stored nor compared with the
// catalogue.
namespace internal_barcodes {

QString generate();

// `count` distinct codes, in no particular order.
QStringList generate_distinct(int count);

} // namespace internal_barcodes
