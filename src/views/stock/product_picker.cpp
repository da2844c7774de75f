#include "views/stock/product_picker.h"

#include "controllers/product_controller.h"
#include "number_format.h"
#include "views/common/plain_tooltip.h"
#include "views/shell/theme.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QCompleter>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>

#include <algorithm>

QString product_label(const BarcodeProduct& product, ProductLabel kind)
{
    if (kind == ProductLabel::Name)
        return product.name;
    return product.name + QStringLiteral(" (Stock: ") +
           number_format::fixed(product.stock_qty, product.sold_by_weight ? 3 : 1) +
           QLatin1Char(')');
}

ProductChoiceModel::ProductChoiceModel(ProductLabel kind, QObject* parent)
    : QAbstractListModel(parent), m_kind(kind)
{
}

void ProductChoiceModel::search(const QString& text)
{
    beginResetModel();
    m_products = ProductController::find_products(text.trimmed(), kShown);
    endResetModel();
}

const BarcodeProduct* ProductChoiceModel::product_at(int row) const
{
    if (row < 0 || row >= count())
        return nullptr;
    return &m_products[static_cast<size_t>(row)];
}

int ProductChoiceModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant ProductChoiceModel::data(const QModelIndex& index, int role) const
{
    const BarcodeProduct* product = product_at(index.row());
    if (!product)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return product_label(*product, m_kind);
    case Qt::ToolTipRole: {
        QString tip = product->name;
        if (!product->sku.isEmpty())
            tip += QStringLiteral("\nSKU: ") + product->sku;
        if (!product->barcode.isEmpty())
            tip += QStringLiteral("\nBarcode: ") + product->barcode;
        return plain_tooltip(tip);
    }
    case Qt::UserRole:
        return product->id;
    default:
        return {};
    }
}

ProductPicker::ProductPicker(ProductLabel kind, QWidget* parent) : QComboBox(parent), m_kind(kind)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // A long name must not widen the dialog; the entry scrolls instead.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(12);
    setToolTip(QStringLiteral("Type part of a name, SKU or barcode, or scan a barcode."));
    // The combo's own completer would search only the one item it holds.
    setCompleter(nullptr);
    lineEdit()->setPlaceholderText(QStringLiteral("Name, SKU or barcode..."));

    m_model = new ProductChoiceModel(kind, this);
    m_completer = new QCompleter(m_model, this);
    // The model holds only the matches, so the completer shows all of it.
    m_completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    m_completer->setMaxVisibleItems(12);
    m_completer->setWidget(lineEdit());
    m_completer->popup()->setObjectName(QStringLiteral("completerPopup"));
    m_completer->popup()->setProperty("role", QStringLiteral("picker-suggestions"));
    // A window of its own: the dark theme does not reach it through the dialog.
    theme::apply_stylesheet(m_completer->popup());
    if (auto* list = qobject_cast<QListView*>(m_completer->popup()))
        list->setUniformItemSizes(true);

    connect(lineEdit(), &QLineEdit::textEdited, this, &ProductPicker::show_matches);
    // Enter while the list is open reaches the entry first: that decides.
    connect(lineEdit(), &QLineEdit::returnPressed, this, [this] {
        if (m_completer->popup()->isVisible())
            choose_typed();
    });
    connect(m_completer, qOverload<const QModelIndex&>(&QCompleter::activated), this,
            [this](const QModelIndex& index) {
                const auto* proxy =
                    qobject_cast<const QAbstractProxyModel*>(m_completer->completionModel());
                const QModelIndex source = proxy ? proxy->mapToSource(index) : index;
                if (const BarcodeProduct* product = m_model->product_at(source.row()))
                    choose(*product);
            });
    lineEdit()->installEventFilter(this);
}

bool ProductPicker::choose_first()
{
    const auto first = ProductController::find_products(QString(), 1);
    if (first.empty())
        return false;
    choose(first.front());
    return true;
}

void ProductPicker::choose(const BarcodeProduct& product)
{
    m_chosen = product;
    const QString text = product_label(product, m_kind);
    hidePopup();
    clear();
    addItem(text, product.id);
    setCurrentIndex(0);
    setEditText(text);
    lineEdit()->setCursorPosition(0);
    // A narrow entry may not show all of it.
    setToolTip(plain_tooltip(text));
    emit product_chosen(product.id);
}

QString ProductPicker::product_text() const
{
    return m_chosen ? product_label(*m_chosen, m_kind) : QString();
}

QAbstractItemView* ProductPicker::suggestions() const
{
    return m_completer->popup();
}

void ProductPicker::showPopup()
{
    // The arrow lists the catalogue from its start, or the matches of what is typed.
    const QString text = currentText();
    show_matches(text == product_text() ? QString() : text);
    lineEdit()->setFocus(Qt::PopupFocusReason);
}

void ProductPicker::hidePopup()
{
    m_completer->popup()->hide();
}

void ProductPicker::show_matches(const QString& typed)
{
    m_model->search(typed);
    if (m_model->count() == 0) {
        hidePopup();
        return;
    }
    // Wide enough for long names even when the entry is narrow.
    QRect below = lineEdit()->rect();
    below.setWidth(std::max(width(), 520));
    m_completer->complete(below);
}

void ProductPicker::choose_typed()
{
    const QString text = currentText().trimmed();
    QAbstractItemView* popup = m_completer->popup();
    const bool listed = popup->isVisible();
    const int row = listed && popup->currentIndex().isValid() ? popup->currentIndex().row() : 0;
    hidePopup();
    if (m_chosen && text == product_text().trimmed())
        return;
    // A scanned barcode names its product exactly, wherever it stands in the list.
    if (!text.isEmpty()) {
        if (const auto scanned = ProductController::get_product_by_barcode(text)) {
            choose(*scanned);
            return;
        }
    }
    if (!listed)
        m_model->search(text);
    if (const BarcodeProduct* product = m_model->product_at(row))
        choose(*product);
}

void ProductPicker::restore_text()
{
    // Leaving the entry shows again what is chosen, never a half-typed search.
    if (m_completer->popup()->isVisible())
        return;
    const QString shown = product_text();
    if (m_chosen && currentText() != shown) {
        setEditText(shown);
        lineEdit()->setCursorPosition(0);
    }
}

bool ProductPicker::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lineEdit()) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Enter (a scanner ends its code with it) chooses; it must never
            // reach the dialog's default button and save.
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                choose_typed();
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
                restore_text();
        }
    }
    return QComboBox::eventFilter(watched, event);
}

void ProductPicker::keyPressEvent(QKeyEvent* event)
{
    // The drop-down is its entry's focus proxy, so typed keys arrive here
    // first; an Enter the entry leaves unused would go on to the dialog.
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        choose_typed();
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}

void ProductPicker::focusOutEvent(QFocusEvent* event)
{
    QComboBox::focusOutEvent(event);
    if (event->reason() != Qt::PopupFocusReason)
        restore_text();
}
