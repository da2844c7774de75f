#pragma once

#include "controllers/product_records.h"

#include <QAbstractListModel>
#include <QComboBox>

#include <optional>
#include <vector>

class QAbstractItemView;
class QCompleter;

// How a picker names a product: "Name (Stock: 40.0)" or the name alone.
enum class ProductLabel { NameAndStock, Name };

QString product_label(const BarcodeProduct& product, ProductLabel kind);

// The products matching what was typed, at most a page of them, in id order.
class ProductChoiceModel final : public QAbstractListModel
{
    Q_OBJECT

public:
    static constexpr int kShown = 200;

    ProductChoiceModel(ProductLabel kind, QObject* parent);

    // Runs the catalogue search for `text` (trimmed) and shows its first matches.
    void search(const QString& text);
    const BarcodeProduct* product_at(int row) const;
    int count() const { return static_cast<int>(m_products.size()); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    ProductLabel m_kind;
    std::vector<BarcodeProduct> m_products;
};

// An editable drop-down over the whole catalogue that never holds it: typing
// part of a name, SKU or barcode lists the matches, a scanned barcode (typed
// and Enter) chooses its product, and the arrow lists the catalogue from its
// first product. The entry shows the chosen product; its item carries the id.
class ProductPicker final : public QComboBox
{
    Q_OBJECT

public:
    explicit ProductPicker(ProductLabel kind, QWidget* parent = nullptr);

    // Chooses the catalogue's first product; false when there is none.
    bool choose_first();
    void choose(const BarcodeProduct& product);

    const std::optional<BarcodeProduct>& product() const { return m_chosen; }
    qint64 product_id() const { return m_chosen ? m_chosen->id : 0; }
    // The chosen product as the entry shows it.
    QString product_text() const;

    QAbstractItemView* suggestions() const;
    ProductChoiceModel* suggestion_model() const { return m_model; }

    void showPopup() override;
    void hidePopup() override;

signals:
    void product_chosen(qint64 product_id);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void show_matches(const QString& typed);
    void choose_typed();
    void restore_text();

    ProductLabel m_kind;
    ProductChoiceModel* m_model = nullptr;
    QCompleter* m_completer = nullptr;
    std::optional<BarcodeProduct> m_chosen;
};
