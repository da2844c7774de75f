#include "views/products/category_brand_dialog.h"

#include "controllers/product_controller.h"
#include "platform/dialogs.h"
#include "views/common/plain_tooltip.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

CategoryBrandDialog::CategoryBrandDialog(const QString& mode, QWidget* parent)
    : QDialog(parent), m_mode(mode)
{
    setObjectName(QStringLiteral("categoryBrandDialog"));
    setWindowTitle(is_category() ? QStringLiteral("Manage Categories")
                                 : QStringLiteral("Manage Brands"));
    setMinimumSize(360, 400);
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(15, 15, 15, 15);
    layout->setSpacing(10);

    m_table = new QTableWidget(0, 2, this);
    m_table->setObjectName(QStringLiteral("namedTable"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Description")});
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_table->verticalHeader()->setVisible(false);
    m_table->verticalHeader()->setDefaultSectionSize(36);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    m_table->setTextElideMode(Qt::ElideRight);
    layout->addWidget(m_table, 1);

    auto* form = new QFormLayout();
    form->setSpacing(10);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("nameInput"));
    m_description = new QLineEdit(this);
    m_description->setObjectName(QStringLiteral("descriptionInput"));
    form->addRow(QStringLiteral("Name:"), m_name);
    form->addRow(QStringLiteral("Description:"), m_description);
    layout->addLayout(form);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    auto* create = new QPushButton(
        is_category() ? QStringLiteral("Create Category") : QStringLiteral("Create Brand"), this);
    create->setObjectName(QStringLiteral("primaryButton"));
    create->setProperty("role", QStringLiteral("primary"));
    create->setDefault(true);
    connect(create, &QPushButton::clicked, this, &CategoryBrandDialog::handle_add);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(create, 1);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    load_list();
}

void CategoryBrandDialog::load_list()
{
    const auto entries =
        is_category() ? ProductController::get_categories() : ProductController::get_brands();
    m_table->setRowCount(static_cast<int>(entries.size()));
    for (int row = 0; row < static_cast<int>(entries.size()); ++row) {
        const auto& entry = entries[static_cast<size_t>(row)];
        auto* name = new QTableWidgetItem(entry.name);
        name->setToolTip(plain_tooltip(entry.name));
        m_table->setItem(row, 0, name);
        auto* description = new QTableWidgetItem(entry.description);
        description->setToolTip(plain_tooltip(entry.description));
        m_table->setItem(row, 1, description);
    }
}

void CategoryBrandDialog::handle_add()
{
    const QString name = m_name->text().trimmed();
    const QString description = m_description->text().trimmed();
    if (name.isEmpty()) {
        dialogs::warning(this, QStringLiteral("Input Error"), QStringLiteral("Name is required."));
        return;
    }
    const OpResult result = is_category() ? ProductController::save_category(name, description)
                                          : ProductController::save_brand(name, description);
    if (result.ok) {
        dialogs::information(this, QStringLiteral("Success"), result.message);
        m_name->clear();
        m_description->clear();
        load_list();
    } else {
        dialogs::critical(this, QStringLiteral("Error"), result.message);
    }
}
