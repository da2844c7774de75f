/*
 * Appends a row with a stretch and a Close button at the right to the layout; clicking the button
 * accepts the dialog, and the button is returned.
 */
#include "views/common/close_button_row.h"

#include <QBoxLayout>
#include <QDialog>
#include <QPushButton>

QPushButton* add_close_button_row(QDialog* dialog, QBoxLayout* layout)
{
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("Close"), dialog);
    close->setObjectName(QStringLiteral("closeButton"));
    row->addWidget(close);
    layout->addLayout(row);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    return close;
}
