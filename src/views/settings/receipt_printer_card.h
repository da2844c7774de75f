#pragma once

#include "services/receipt_printer.h"

#include <QFrame>

#include <map>
#include <utility>
#include <vector>

class PrinterJobs;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

// The receipt printer: where receipts go (the desktop's PDF viewer, a
// network printer, a device, a CUPS queue or, on Windows, a printer by name),
// the paper, and the cash drawer hanging on the printer. Test Print tries the
// fields as they stand, saved or not.
class ReceiptPrinterCard final : public QFrame
{
    Q_OBJECT

public:
    explicit ReceiptPrinterCard(QWidget* parent);

    void load(const std::map<QString, QString>& stored);
    // The printer as the fields describe it.
    ReceiptPrinterSetup setup() const;
    // The settings rows to store, the paper width among them.
    std::vector<std::pair<QString, QString>> values() const;

    PrinterJobs* jobs() const { return m_jobs; }

public slots:
    void test_print();

private:
    void show_kind();
    void width_changed();

    QComboBox* m_kind = nullptr;
    QLabel* m_address_label = nullptr;
    QLineEdit* m_address = nullptr;
    QLabel* m_port_label = nullptr;
    QSpinBox* m_port = nullptr;
    QComboBox* m_width = nullptr;
    QSpinBox* m_dots = nullptr;
    QComboBox* m_drawer = nullptr;
    QSpinBox* m_pulse = nullptr;
    QPushButton* m_test = nullptr;
    PrinterJobs* m_jobs = nullptr;
    int m_shown_width = 80;
};
