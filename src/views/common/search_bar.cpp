#include "views/common/search_bar.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

SearchBar make_search_bar(QWidget* parent, const QString& search_name, const QString& placeholder,
                          const QString& action_text)
{
    SearchBar bar;
    bar.row = new QHBoxLayout();
    bar.search = new QLineEdit(parent);
    bar.search->setObjectName(search_name);
    bar.search->setPlaceholderText(placeholder);
    bar.search->setFixedWidth(280);
    bar.row->addWidget(bar.search);
    bar.row->addStretch(1);
    bar.action = new QPushButton(action_text, parent);
    bar.action->setObjectName(QStringLiteral("primaryButton"));
    bar.action->setProperty("role", QStringLiteral("primary"));
    bar.row->addWidget(bar.action);
    return bar;
}
