#include "views/common/currency_setting.h"

#include "database/settings_store.h"

QString currency_symbol_setting()
{
    const auto settings = read_settings();
    if (settings) {
        const auto found = settings->find(QStringLiteral("currency_symbol"));
        if (found != settings->end())
            return found->second;
    }
    return QStringLiteral("$");
}
