#pragma once

#include "controllers/tenders.h"
#include "views/common/sale_document.h"
#include "views/till/key_burst.h"

#include <QDialog>

#include <optional>
#include <utility>
#include <vector>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QListWidget;
class QRadioButton;

// Takes the payment of a sale in one or more tenders: each adds its amount
// (Ctrl+Enter), Enter pays what remains with the selected one; cash alone
// gives change. It also says which document the sale is printed as. A
// barcode scanned while it is open is refused, never taken as an amount or
// a choice.
class POSCheckoutDialog final : public QDialog
{
    Q_OBJECT

public:
    // The chosen customer's points and credit, for paying with them.
    struct CustomerAccount
    {
        QString customer;
        qint64 balance = 0; // loyalty points
        double point_value = 1.0;
        double credit_limit = 0.0;
        double balance_due = 0.0;
    };

    POSCheckoutDialog(double net_payable, const QString& currency_symbol = QStringLiteral("$"),
                      QWidget* parent = nullptr);

    // What the sale records: "Split" for more than one tender.
    QString payment_method() const;
    // The tenders taken, once accepted.
    const std::vector<Tender>& tenders() const { return m_paid; }
    // The cash handed over, and the change given back from it.
    double amount_received() const { return m_received; }
    double change() const { return m_change; }

    // The sale's customer, if one is chosen; without one neither points nor
    // credit can pay.
    void set_customer_account(std::optional<CustomerAccount> account)
    {
        m_account = std::move(account);
    }
    // Cash above the payable plus this is confirmed before the sale completes.
    void set_largest_note(double amount) { m_largest_note = amount; }

    // The document preselected for this sale.
    void set_document(sale_document::Kind kind);
    sale_document::Kind document() const;
    // Whether the cashier picked the document (rather than leaving the preselection).
    bool document_picked() const { return m_document_picked; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void handle_method_changed(const QString& method);
    void calculate_change();
    void handle_completion();
    void add_part();
    void remove_last_part();

private:
    // The amount typed in, to the paisa: none typed takes what remains.
    double entered() const;
    double remaining() const;
    // Whether the selected tender may pay `amount` more (points, credit,
    // change from cash only); says why not.
    bool tender_may_pay(double amount);
    bool points_cover(double amount);
    bool credit_covers(double amount);
    bool cash_is_plausible(double received, double due);
    void take(Tender tender);
    // Pays what remains with `last`, and closes.
    void finish(Tender last);
    void show_parts();
    void select_tender(int index);
    void refuse_scan(const QString& code);

    double m_net = 0.0;
    // The payable as shown (cents, halves to even): what the field starts
    // with, what cash must cover and what the change is counted from.
    double m_payable = 0.0;
    QString m_symbol;
    QString m_method = QStringLiteral("Cash");
    double m_received = 0.0;
    double m_change = 0.0;
    QComboBox* m_methods = nullptr;
    QDoubleSpinBox* m_received_field = nullptr;
    QLabel* m_change_label = nullptr;
    QLabel* m_remaining_label = nullptr;
    QListWidget* m_parts = nullptr;
    std::vector<Tender> m_tenders; // the parts taken so far
    std::vector<Tender> m_paid;    // all of them, once paid in full
    QRadioButton* m_roll = nullptr;
    QRadioButton* m_a4 = nullptr;
    bool m_document_picked = false;
    std::optional<CustomerAccount> m_account;
    double m_largest_note = 2000.0;
    KeyBurst m_keys;
    // The amount received, the mode and the document before the keys now
    // arriving began: a scan changes none of them.
    double m_received_before_run = 0.0;
    int m_method_before_run = 0;
    std::size_t m_parts_before_run = 0;
    sale_document::Kind m_document_before_run = sale_document::Kind::Roll;
    bool m_picked_before_run = false;
};
