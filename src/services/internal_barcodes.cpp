#include "services/internal_barcodes.h"

#include <QRandomGenerator>
#include <QSet>

namespace internal_barcodes {

QString generate()
{
    QString code = QStringLiteral("20");
    for (int i = 0; i < 10; ++i)
        code += QChar(u'0' + QRandomGenerator::global()->bounded(10));
    return code;
}

QStringList generate_distinct(int count)
{
    QSet<QString> codes;
    codes.reserve(count);
    while (codes.size() < count)
        codes.insert(generate());
    return QStringList(codes.begin(), codes.end());
}

} // namespace internal_barcodes
