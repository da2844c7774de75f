/*
 * Builds a form that adds a product, or edits the one passed in. In edit mode, the fields are
 * filled from that product and from its GST and weighing data, each read through
 * ProductController. Number and choice fields keep the stored value and a touched flag, and their
 * value() returns the stored value until the operator changes the widget, so values the widget
 * cannot show exactly are saved unchanged. save_product validates the name, fills in a missing SKU
 * and barcode, collects every field into one ProductSaveRequest and closes the dialog only when
 * the controller reports success.
 */
#include "views/products/product_form_dialog.h"

#include "controllers/gst.h"
#include "controllers/product_controller.h"
#include "controllers/product_fields.h"
#include "platform/dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Positions in m_numbers; they hold only because the constructor calls add_number in exactly this
// order.
enum NumberIndex { Purchase, Selling, Tax, Discount, Stock, MinAlert };

} // namespace

double ProductFormDialog::NumberField::value() const
{
    // A new product has no stored value, so the box is read; an edited field is read from the box
    // too. Otherwise the stored value wins: a stock of 10.125 shown as 10.13 is saved as 10.125.
    return touched || !stored ? box->value() : *stored;
}

std::optional<qint64> ProductFormDialog::ChoiceField::value() const
{
    // Left alone on a product whose category (brand) the list does not offer,
    // or that has none: it keeps what it had.
    if (editing && !touched && (!stored || box->findData(*stored) < 0))
        return stored;
    // A combo box with no entries has no current item, its data is invalid, and the field yields
    // no id.
    const QVariant id = box->currentData();
    return id.isValid() ? std::optional<qint64>(id.toLongLong()) : std::nullopt;
}

ProductFormDialog::ProductFormDialog(qint64 operator_id,
                                     const std::vector<CategoryRecord>& categories,
                                     const std::vector<BrandRecord>& brands,
                                     std::optional<CatalogueProduct> product,
                                     const QString& currency_symbol, QWidget* parent)
    : QDialog(parent), m_operator_id(operator_id), m_product(std::move(product)),
      m_currency(currency_symbol)
{
    // With no product passed, the dialog is in add mode; every stored value below is then empty
    // and the defaults apply.
    const bool editing = m_product.has_value();
    setObjectName(QStringLiteral("productFormDialog"));
    setWindowTitle(editing ? QStringLiteral("Edit Product") : QStringLiteral("Add New Product"));
    setMinimumSize(420, 700);
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    auto* form = new QFormLayout();
    form->setSpacing(10);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout->addLayout(form);

    // A null placeholder leaves the field without one.
    auto text_field = [&](const char* object_name, const char* placeholder) {
        auto* field = new QLineEdit(this);
        field->setObjectName(QLatin1String(object_name));
        if (placeholder)
            field->setPlaceholderText(QLatin1String(placeholder));
        return field;
    };
    m_name = text_field("nameInput", nullptr);
    m_sku = text_field("skuInput", "Auto-generated if empty");
    m_barcode = text_field("barcodeInput", "Scan barcode or leave for SKU");
    form->addRow(QStringLiteral("Product Name *:"), m_name);
    form->addRow(QStringLiteral("SKU / Item Code:"), m_sku);
    form->addRow(QStringLiteral("Barcode Number:"), m_barcode);

    const auto* p = editing ? &*m_product : nullptr;
    // add_choice keeps a reference to these member fields for its activated handler; they live as
    // long as the dialog.
    add_choice(m_category, "categoryInput", categories, p ? p->category_id : std::nullopt);
    add_choice(m_brand, "brandInput", brands, p ? p->brand_id : std::nullopt);
    form->addRow(QStringLiteral("Category *:"), m_category.box);
    form->addRow(QStringLiteral("Brand *:"), m_brand.box);

    // Picks one double member of the edited product through a pointer to member; in add mode it
    // yields no stored value.
    auto stored = [&](double CatalogueProduct::*member) {
        return p ? std::optional<double>(p->*member) : std::nullopt;
    };
    // The add_number calls below fix each field's index, which must match NumberIndex.
    m_numbers.reserve(6);
    using namespace product_fields;
    add_number("purchasePriceInput", kPurchasePrice, 0, stored(&CatalogueProduct::purchase_price));
    add_number("sellingPriceInput", kSellingPrice, 0, stored(&CatalogueProduct::selling_price));
    // Tax rate and alert level start at 5 in add mode; the other numbers start at 0.
    add_number("taxRateInput", kTaxRate, 5, stored(&CatalogueProduct::tax_rate));
    add_number("discountInput", kDiscount, 0, stored(&CatalogueProduct::discount));
    add_number("stockInput", kStockQty, 0, stored(&CatalogueProduct::stock_qty));
    add_number("minAlertInput", kMinStockAlert, 5, stored(&CatalogueProduct::min_stock_alert));
    m_numbers[Purchase].box->setPrefix(m_currency);
    m_numbers[Selling].box->setPrefix(m_currency);
    m_numbers[Discount].box->setSuffix(QStringLiteral("%"));
    form->addRow(QStringLiteral("Purchase Price *:"), m_numbers[Purchase].box);
    form->addRow(QStringLiteral("Selling Price *:"), m_numbers[Selling].box);
    form->addRow(QStringLiteral("Tax Rate (%) *:"), m_numbers[Tax].box);
    form->addRow(QStringLiteral("Discount (%) :"), m_numbers[Discount].box);
    form->addRow(QStringLiteral("Stock Quantity:"), m_numbers[Stock].box);
    form->addRow(QStringLiteral("Min Alert Level:"), m_numbers[MinAlert].box);

    // GST: the HSN code, the unit the quantity is printed in, and how the price is taxed.
    const ProductGst gst_data =
        p ? ProductController::get_product_gst(p->id).value_or(ProductGst{}) : ProductGst{};
    m_hsn = text_field("hsnInput", "Digits of the HSN code");
    m_hsn->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,8}")), m_hsn));
    // A product with no GST record falls back to a default ProductGst, so the field starts from
    // its default code.
    m_hsn->setText(gst_data.hsn_code);
    m_unit = new QComboBox(this);
    m_unit->setObjectName(QStringLiteral("unitInput"));
    for (const gst::Unit& unit : gst::units())
        m_unit->addItem(QStringLiteral("%1 - %2").arg(unit.code, unit.name), unit.code);
    // A unit that is stored but not offered, or empty, is not found (-1), and the first unit is
    // shown instead.
    const int unit_index = m_unit->findData(gst_data.unit);
    m_unit->setCurrentIndex(std::max(unit_index, 0));
    m_price_includes_tax = new QCheckBox(QStringLiteral("Selling price includes tax (MRP)"), this);
    m_price_includes_tax->setObjectName(QStringLiteral("priceIncludesTaxInput"));
    m_price_includes_tax->setChecked(gst_data.price_includes_tax);
    m_tax_exempt = new QCheckBox(QStringLiteral("Exempt from GST (not taxed at 0 %)"), this);
    m_tax_exempt->setObjectName(QStringLiteral("taxExemptInput"));
    m_tax_exempt->setChecked(gst_data.tax_exempt);
    form->addRow(QStringLiteral("HSN Code:"), m_hsn);
    form->addRow(QStringLiteral("Unit:"), m_unit);
    form->addRow(QString(), m_price_includes_tax);
    form->addRow(QString(), m_tax_exempt);

    // Loose goods: sold by weight in the unit above, and the item code the
    // shop's scale prints on its labels.
    const auto till = p ? ProductController::get_product(p->id) : std::nullopt;
    m_sold_by_weight =
        new QCheckBox(QStringLiteral("Sold by weight (price per unit, weighed to the gram)"), this);
    m_sold_by_weight->setObjectName(QStringLiteral("soldByWeightInput"));
    // Checked only when editing and the product read succeeds with weighing set; otherwise it
    // starts unchecked.
    m_sold_by_weight->setChecked(till && till->sold_by_weight);
    m_plu = text_field("pluInput", "Item code on the scale's labels");
    // Up to six digits, empty allowed; save_product sends a PLU only when the field is not empty.
    m_plu->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,6}")), m_plu));
    if (till && till->plu)
        m_plu->setText(QString::number(*till->plu));
    form->addRow(QString(), m_sold_by_weight);
    form->addRow(QStringLiteral("Scale PLU:"), m_plu);
    // Sets the starting precision before the connection, so the first call does not depend on a
    // toggled signal.
    show_quantities_to_the_gram(m_sold_by_weight->isChecked());
    connect(m_sold_by_weight, &QCheckBox::toggled, this,
            &ProductFormDialog::show_quantities_to_the_gram);

    if (p) {
        m_name->setText(p->name);
        m_sku->setText(p->sku);
        m_barcode->setText(p->barcode);
    }

    layout->addStretch(1);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* save = new QPushButton(QStringLiteral("Save Product"), this);
    save->setObjectName(QStringLiteral("primaryButton"));
    save->setProperty("role", QStringLiteral("primary"));
    save->setDefault(true);
    connect(save, &QPushButton::clicked, this, &ProductFormDialog::save_product);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    layout->addLayout(buttons);
}

ProductFormDialog::NumberField& ProductFormDialog::add_number(const char* object_name,
                                                              product_fields::Range range,
                                                              double initial,
                                                              std::optional<double> stored)
{
    const double low = range.low;
    const double high = range.high;
    auto* box = new QDoubleSpinBox(this);
    box->setObjectName(QLatin1String(object_name));
    box->setDecimals(2);
    // A stored value outside the usual range is shown as it is, not cut to
    // the range; typing stays within the range widened to it.
    if (stored && std::isfinite(*stored))
        box->setRange(std::min(low, std::floor(*stored)), std::max(high, std::ceil(*stored)));
    else
        box->setRange(low, high);
    // setValue runs before valueChanged is connected, so filling the box does not mark it touched.
    box->setValue(stored && std::isfinite(*stored) ? *stored : initial);
    box->setGroupSeparatorShown(false);
    const size_t index = m_numbers.size();
    m_numbers.push_back({box, stored, false});
    // Captures the index, not a pointer, so the handler still finds its field if m_numbers ever
    // reallocates.
    connect(box, &QDoubleSpinBox::valueChanged, this,
            [this, index] { m_numbers[index].touched = true; });
    return m_numbers.back();
}

void ProductFormDialog::show_quantities_to_the_gram(bool by_weight)
{
    // Only the stock and alert-level fields change precision.
    for (const int index : {Stock, MinAlert}) {
        NumberField& field = m_numbers[static_cast<size_t>(index)];
        // Showing more or fewer places is not an edit: an untouched field
        // keeps the stored value, shown again at the new precision.
        const QSignalBlocker blocker(field.box);
        // Without the blocker, cutting 10.125 to 2 places would emit valueChanged and mark the
        // field touched, and the rounded 10.13 would then be saved.
        field.box->setDecimals(by_weight ? 3 : 2);
        if (!field.touched && field.stored && std::isfinite(*field.stored))
            field.box->setValue(*field.stored);
    }
}

void ProductFormDialog::add_choice(ChoiceField& field, const char* object_name,
                                   const std::vector<NamedRecord>& entries,
                                   std::optional<qint64> stored)
{
    auto* box = new QComboBox(this);
    box->setObjectName(QLatin1String(object_name));
    // Each entry's id is the item data that ChoiceField::value and findData look up.
    for (const auto& entry : entries)
        box->addItem(entry.name, entry.id);
    // A stored id that is not offered, or no stored id at all, leaves the box on its first entry,
    // which value() will still ignore while untouched.
    if (stored) {
        const int found = box->findData(*stored);
        if (found >= 0)
            box->setCurrentIndex(found);
    }
    // editing and touched are set here, before the connection, so the field starts untouched.
    field = {box, stored, m_product.has_value(), false};
    // activated fires only on the operator's choice, not on setCurrentIndex above, so prefilling
    // does not count as a change.
    connect(box, &QComboBox::activated, this, [&field] { field.touched = true; });
}

void ProductFormDialog::save_product()
{
    const QString name = m_name->text().trimmed();
    if (name.isEmpty()) {
        dialogs::warning(this, QStringLiteral("Validation Error"),
                         QStringLiteral("Product Name cannot be empty."));
        return;
    }
    QString sku = m_sku->text().trimmed();
    QString barcode = m_barcode->text().trimmed();
    // Read before the SKU because a generated SKU is built from it.
    const double purchase_price = m_numbers[Purchase].value();
    if (sku.isEmpty()) {
        // The price's tenths with the fraction cut off: 1.80 gives 18, 2.35 gives 23.
        // Taken by another product: the next free number.
        const double tenths = std::trunc(purchase_price * 10);
        // (A stored price too large for a whole number starts from 0.)
        const qint64 number = std::abs(tenths) < 1e15 ? static_cast<qint64>(tenths) : 0;
        // When editing, the product's own id is passed along with the name and number.
        sku = ProductController::generate_sku(
            name, number, m_product ? std::optional<qint64>(m_product->id) : std::nullopt);
    }
    // The barcode falls back to the SKU, which may be the one just generated.
    if (barcode.isEmpty())
        barcode = sku;

    ProductSaveRequest request;
    if (m_product)
        request.id = m_product->id;
    request.name = name;
    request.sku = sku;
    request.barcode = barcode;
    request.category_id = m_category.value();
    request.brand_id = m_brand.value();
    request.purchase_price = purchase_price;
    request.selling_price = m_numbers[Selling].value();
    request.tax_rate = m_numbers[Tax].value();
    request.discount = m_numbers[Discount].value();
    request.stock_qty = m_numbers[Stock].value();
    request.min_stock_alert = m_numbers[MinAlert].value();
    // The form has no image field: an edit keeps the stored path.
    request.image_path = m_product ? m_product->image_path : QString();
    ProductGst gst_data;
    gst_data.hsn_code = m_hsn->text().trimmed();
    gst_data.unit = m_unit->currentData().toString();
    gst_data.price_includes_tax = m_price_includes_tax->isChecked();
    gst_data.tax_exempt = m_tax_exempt->isChecked();
    request.gst = gst_data;
    ProductWeighing weighing;
    weighing.sold_by_weight = m_sold_by_weight->isChecked();
    // The validator admits only digits, so a non-empty field converts to a whole number.
    if (!m_plu->text().isEmpty())
        weighing.plu = m_plu->text().toLongLong();
    request.weighing = weighing;

    const OpResult result = ProductController::save_product(m_operator_id, request);
    // On failure the dialog stays open with everything typed, so the operator can correct it and
    // save again.
    if (result.ok) {
        dialogs::information(this, QStringLiteral("Success"), result.message);
        accept();
    } else {
        dialogs::critical(this, QStringLiteral("Error"), result.message);
    }
}
