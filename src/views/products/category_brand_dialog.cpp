/*
 * Manages either the category list or the brand list in one dialog; the mode string picks which,
 * and any mode other than "category" acts as brand. load_list fills a read-only table from
 * ProductController and stores each record's id on the row's name cell. The rename and delete
 * handlers read that id back from the chosen row. Every create, rename or delete result goes
 * through report, which reloads the table after a success, so the rows always come from a fresh
 * read rather than local edits.
 */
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

CategoryBrandDialog::CategoryBrandDialog(qint64 operator_id, const QString& mode, QWidget* parent)
    : QDialog(parent), m_operator_id(operator_id), m_mode(mode)
{
    setObjectName(QStringLiteral("categoryBrandDialog"));
    // Title, create button text and every controller call branch on is_category(), so a single
    // instance never mixes categories and brands.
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
    // Cells cannot be edited in place; names change only through handle_rename, so the table text
    // stays what load_list last read.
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
    // Enter in either line edit triggers create; the other buttons turn off auto-default so focus
    // on them never takes Enter away from it.
    create->setDefault(true);
    connect(create, &QPushButton::clicked, this, &CategoryBrandDialog::handle_add);
    m_rename = new QPushButton(QStringLiteral("Rename"), this);
    m_rename->setObjectName(QStringLiteral("renameButton"));
    m_rename->setAutoDefault(false);
    connect(m_rename, &QPushButton::clicked, this, &CategoryBrandDialog::handle_rename);
    m_delete = new QPushButton(QStringLiteral("Delete"), this);
    m_delete->setObjectName(QStringLiteral("deleteButton"));
    m_delete->setProperty("role", QStringLiteral("danger"));
    m_delete->setAutoDefault(false);
    connect(m_delete, &QPushButton::clicked, this, &CategoryBrandDialog::handle_delete);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(create, 1);
    buttons->addWidget(m_rename);
    buttons->addWidget(m_delete);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    // Rename and Delete work on exactly one row: chosen_row gives -1 both for no selection and for
    // several selected rows, and both buttons are then disabled.
    auto follow_choice = [this] {
        const bool chosen = chosen_row() >= 0;
        m_rename->setEnabled(chosen);
        m_delete->setEnabled(chosen);
    };
    connect(m_table, &QTableWidget::itemSelectionChanged, this, follow_choice);
    // Called once after loading: no row is selected yet, so Rename and Delete start disabled.
    load_list();
    follow_choice();
}

// Rebuilds every cell from a fresh read: setRowCount trims or extends the table to the new count,
// and an empty list leaves zero rows.
void CategoryBrandDialog::load_list()
{
    const auto entries =
        is_category() ? ProductController::get_categories() : ProductController::get_brands();
    m_table->setRowCount(static_cast<int>(entries.size()));
    for (int row = 0; row < static_cast<int>(entries.size()); ++row) {
        const auto& entry = entries[static_cast<size_t>(row)];
        auto* name = new QTableWidgetItem(entry.name);
        // The record id rides on the column-0 item; handle_rename and handle_delete read it from
        // there.
        name->setData(Qt::UserRole, entry.id);
        name->setToolTip(plain_tooltip(entry.name));
        m_table->setItem(row, 0, name);
        auto* description = new QTableWidgetItem(entry.description);
        description->setToolTip(plain_tooltip(entry.description));
        m_table->setItem(row, 1, description);
    }
}

void CategoryBrandDialog::handle_add()
{
    // Trimmed first, so a name of only spaces counts as empty and is refused before any save.
    const QString name = m_name->text().trimmed();
    const QString description = m_description->text().trimmed();
    if (name.isEmpty()) {
        dialogs::warning(this, QStringLiteral("Input Error"), QStringLiteral("Name is required."));
        return;
    }
    // Called without an id, unlike handle_rename, which passes the chosen row's id.
    const OpResult result = is_category()
                                ? ProductController::save_category(m_operator_id, name, description)
                                : ProductController::save_brand(m_operator_id, name, description);
    // Inputs clear only on success, so after a failed save the operator can correct the text
    // instead of retyping it.
    if (result.ok) {
        m_name->clear();
        m_description->clear();
    }
    report(result);
}

QString CategoryBrandDialog::kind() const
{
    return is_category() ? QStringLiteral("Category") : QStringLiteral("Brand");
}

int CategoryBrandDialog::chosen_row() const
{
    // Counts whole selected rows; with SelectRows behaviour a click selects one full row.
    const auto rows = m_table->selectionModel()->selectedRows();
    return rows.size() == 1 ? rows.first().row() : -1;
}

void CategoryBrandDialog::handle_rename()
{
    const int row = chosen_row();
    if (row < 0)
        return;
    // The id comes from the hidden data, not from the name, so renaming a record whose name
    // matches another's still targets the right one.
    const qint64 id = m_table->item(row, 0)->data(Qt::UserRole).toLongLong();
    const QString old_name = m_table->item(row, 0)->text();
    const auto typed = dialogs::get_text(this, QStringLiteral("Rename %1").arg(kind()),
                                         QStringLiteral("New name:"), old_name);
    // A cancelled prompt yields no value and ends the rename without a message.
    if (!typed)
        return;
    const QString name = typed->trimmed();
    if (name.isEmpty()) {
        dialogs::warning(this, QStringLiteral("Input Error"), QStringLiteral("Name is required."));
        return;
    }
    // An unchanged name, after trimming, returns silently without a save or a message: typing "
    // Tea " over "Tea" does nothing.
    if (name == old_name)
        return;
    // The current description is resent from column 1, so a rename changes only the name.
    const QString description = m_table->item(row, 1)->text();
    report(is_category() ? ProductController::save_category(m_operator_id, name, description, id)
                         : ProductController::save_brand(m_operator_id, name, description, id));
}

void CategoryBrandDialog::handle_delete()
{
    const int row = chosen_row();
    if (row < 0)
        return;
    const qint64 id = m_table->item(row, 0)->data(Qt::UserRole).toLongLong();
    // The prompt uses the lower-cased kind and the row's name, for example: Delete the brand
    // "Acme"?
    if (!dialogs::question(this, QStringLiteral("Confirm Delete"),
                           QStringLiteral("Delete the %1 \"%2\"?")
                               .arg(kind().toLower(), m_table->item(row, 0)->text())))
        return;
    // A refused delete comes back as a failed OpResult; report then shows its message and leaves
    // the list as it was.
    report(is_category() ? ProductController::delete_category(m_operator_id, id)
                         : ProductController::delete_brand(m_operator_id, id));
}

void CategoryBrandDialog::report(const OpResult& result)
{
    // Success shows the controller's message and then reloads; a failure shows the message as an
    // error and keeps the table unchanged.
    if (result.ok) {
        dialogs::information(this, QStringLiteral("Success"), result.message);
        load_list();
    } else {
        dialogs::critical(this, QStringLiteral("Error"), result.message);
    }
}
