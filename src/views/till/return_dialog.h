#pragma once

#include "controllers/return_records.h"
#include "views/common/sale_document.h"
#include "views/till/key_burst.h"

#include <QDialog>

#include <optional>

class QCheckBox;
class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QTableWidgetItem;
class QuantityDelegate;

// Goods taken back at the till: the sale is found by its invoice number
// (typed, scanned from the receipt, or picked from the customer's bills),
// the cashier says how much of each line comes back and whether it goes
// back on the shelf, gives a reason, and confirms. The refund and where it
// goes are shown as the quantities change. Accepted once the return is
// recorded; credit_note() is then what to print.
class ReturnDialog final : public QDialog
{
    Q_OBJECT

public:
    enum Column { Product, Sold, Returned, Left, Quantity, Stock, Refund, ColumnCount };

    // `customer_id` is the customer chosen at the till (whose bills can be
    // picked from); `settings` the till's, for the currency and the document.
    ReturnDialog(qint64 user_id, std::optional<qint64> customer_id, const QString& customer_name,
                 const SettingsMap& settings, QWidget* parent);

    // Looks the sale up as if the number had been typed and Enter pressed;
    // false (the cashier told why) when there is none to take back from.
    bool find(const QString& typed);

    const std::optional<ReturnableSale>& sale() const { return m_sale; }
    // The return as the dialog stands: the lines with a quantity, the reason.
    ReturnRequest request() const;
    // The recorded credit note, once accepted.
    const std::optional<CreditNoteRecord>& credit_note() const { return m_note; }
    sale_document::Kind document() const;

    // Records the return when it can be; otherwise says why and changes nothing.
    void confirm();
    // A manager's approval for an operator without the right to take returns.
    void set_approval(std::optional<quint64> approval) { m_approval = approval; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class QuantityDelegate;

    void build_lines_table();
    void pick_from_history();
    void show_sale();
    void set_void(bool whole);
    void quantity_edited(QTableWidgetItem* item);
    void update_refund();
    void set_refund_text(int row, const QString& text);
    double quantity_of(int row) const;
    QString quantity_text(const ReturnableLine& line, double quantity) const;
    QString money(double value) const;
    // What a key typed into an open quantity cell is: part of a quantity, a
    // person's Enter, the Enter ending a scan, or a character no quantity has.
    enum class EditorKey { Pass, Enter, ScanEnded, NoQuantity };
    EditorKey editor_key(QKeyEvent* key);
    // A scan that began outside the number field goes on in it, in place of
    // what the field held.
    void move_scan_to_number(QKeyEvent* key);
    // A key sent to a quantity cell closed by a scan, for the number field.
    void forward_to_number(QKeyEvent* key);
    void scanned(const QString& code);

    qint64 m_user_id;
    std::optional<qint64> m_customer_id;
    QString m_customer_name;
    SettingsMap m_settings;
    QString m_currency;
    std::optional<ReturnableSale> m_sale;
    std::optional<CreditNoteRecord> m_note;
    std::optional<quint64> m_approval;
    bool m_refreshing = false;

    // Tells a scanner typing the receipt's number from a person.
    KeyBurst m_keys;
    QString m_text_before_run; // of the text field a run began in
    bool m_forwarding = false;

    QLineEdit* m_number = nullptr;
    QPushButton* m_find = nullptr;
    QPushButton* m_history = nullptr;
    QLabel* m_summary = nullptr;
    QTableWidget* m_lines = nullptr;
    QuantityDelegate* m_delegate = nullptr;
    QCheckBox* m_void = nullptr;
    QComboBox* m_reason = nullptr;
    QLabel* m_refund = nullptr;
    QLabel* m_tenders = nullptr;
    QLabel* m_points = nullptr;
    QLabel* m_problem = nullptr;
    QRadioButton* m_roll = nullptr;
    QRadioButton* m_a4 = nullptr;
    QPushButton* m_confirm = nullptr;
};
