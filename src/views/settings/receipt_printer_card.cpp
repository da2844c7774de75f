/*
 * Settings card for the receipt printer: connection kind and address, paper width and dots per
 * line, and the cash drawer's pin and pulse. kKindTexts fills the kind list and supplies the
 * address texts, while show_kind hides fields the chosen kind does not use and gates Test Print.
 * load fills the controls from stored settings without letting width_changed disturb the stored
 * dots; setup and values read the controls back out. test_print builds the page here and hands the
 * printing to m_jobs, whose callback restores the button.
 */
#include "views/settings/receipt_printer_card.h"

#include "config.h"
#include "platform/dialogs.h"
#include "views/common/printer_jobs.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

using Kind = ReceiptPrinterSetup::Kind;

// One row per printer kind: its name in the list, the address field's label, and that field's
// placeholder.
struct KindText
{
    Kind kind;
    const char* name;
    const char* address_label;
    const char* placeholder;
};

// The Spooler row exists only in Windows builds, so elsewhere that kind is not offered.
const KindText kKindTexts[] = {
    {Kind::None, "None (open the receipt PDF)", "", ""},
    {Kind::Network, "Network printer", "Host / IP:", "192.168.1.50"},
    {Kind::Device, "Local device", "Device:", "/dev/usb/lp0"},
    {Kind::Cups, "CUPS queue (raw)", "Queue:", "receipt"},
#if defined(Q_OS_WIN)
    {Kind::Spooler, "Windows printer (raw)", "Printer name:", "POS-80"},
#endif
};

// A kind missing from the table falls back to the first row, whose label and placeholder are
// empty.
const KindText& texts_of(Kind kind)
{
    for (const KindText& t : kKindTexts) {
        if (t.kind == kind)
            return t;
    }
    return kKindTexts[0];
}

} // namespace

ReceiptPrinterCard::ReceiptPrinterCard(QWidget* parent)
    : QFrame(parent), m_jobs(new PrinterJobs(this))
{
    setObjectName(QStringLiteral("card"));
    setProperty("role", QStringLiteral("card"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    auto* title = new QLabel(QStringLiteral("<h3>Receipt Printer</h3>"), this);
    title->setTextFormat(Qt::RichText);
    layout->addWidget(title);

    auto* form = new QFormLayout();
    form->setSpacing(10);
    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("printerKindSelect"));
    for (const KindText& t : kKindTexts)
        m_kind->addItem(QLatin1String(t.name), static_cast<int>(t.kind));
    form->addRow(QStringLiteral("Printer:"), m_kind);

    m_address_label = new QLabel(this);
    m_address = new QLineEdit(this);
    m_address->setObjectName(QStringLiteral("printerAddressInput"));
    form->addRow(m_address_label, m_address);
    m_port_label = new QLabel(QStringLiteral("Port:"), this);
    m_port = new QSpinBox(this);
    m_port->setObjectName(QStringLiteral("printerPortInput"));
    m_port->setRange(1, 65535);
    m_port->setValue(9100);
    form->addRow(m_port_label, m_port);

    m_width = new QComboBox(this);
    m_width->setObjectName(QStringLiteral("rollWidthSelect"));
    m_width->addItem(QStringLiteral("80mm (Standard)"), 80);
    m_width->addItem(QStringLiteral("58mm (Narrow)"), 58);
    form->addRow(QStringLiteral("Receipt Roll Width:"), m_width);
    m_dots = new QSpinBox(this);
    m_dots->setObjectName(QStringLiteral("printerDotsInput"));
    m_dots->setRange(64, 2048);
    m_dots->setSingleStep(8);
    m_dots->setValue(576);
    m_dots->setToolTip(QStringLiteral("Printable dots across the paper: 384 on 58 mm, 576 on "
                                      "80 mm at 203 dpi"));
    form->addRow(QStringLiteral("Dots per Line:"), m_dots);

    m_drawer = new QComboBox(this);
    m_drawer->setObjectName(QStringLiteral("drawerPinSelect"));
    m_drawer->addItem(QStringLiteral("Pin 2"), 2);
    m_drawer->addItem(QStringLiteral("Pin 5"), 5);
    // Data 0 means no drawer; the pulse field is disabled while it is chosen.
    m_drawer->addItem(QStringLiteral("No drawer"), 0);
    form->addRow(QStringLiteral("Cash Drawer:"), m_drawer);
    m_pulse = new QSpinBox(this);
    m_pulse->setObjectName(QStringLiteral("drawerPulseInput"));
    m_pulse->setRange(10, 500);
    m_pulse->setSingleStep(10);
    m_pulse->setSuffix(QStringLiteral(" ms"));
    m_pulse->setValue(100);
    form->addRow(QStringLiteral("Drawer Pulse:"), m_pulse);
    layout->addLayout(form);

    m_test = new QPushButton(QStringLiteral("Test Print"), this);
    m_test->setObjectName(QStringLiteral("testPrintButton"));
    layout->addWidget(m_test, 0, Qt::AlignLeft);
    layout->addStretch(1);

    connect(m_kind, &QComboBox::currentIndexChanged, this, &ReceiptPrinterCard::show_kind);
    connect(m_width, &QComboBox::currentIndexChanged, this, &ReceiptPrinterCard::width_changed);
    connect(m_drawer, &QComboBox::currentIndexChanged, this,
            [this] { m_pulse->setEnabled(m_drawer->currentData().toInt() != 0); });
    connect(m_test, &QPushButton::clicked, this, &ReceiptPrinterCard::test_print);
    show_kind();
}

void ReceiptPrinterCard::show_kind()
{
    const auto kind = static_cast<Kind>(m_kind->currentData().toInt());
    const KindText& t = texts_of(kind);
    const bool prints = kind != Kind::None;
    m_address_label->setText(QLatin1String(t.address_label));
    m_address->setPlaceholderText(QLatin1String(t.placeholder));
    m_address_label->setVisible(prints);
    m_address->setVisible(prints);
    m_port_label->setVisible(kind == Kind::Network);
    m_port->setVisible(kind == Kind::Network);
    // Test Print stays disabled while m_jobs reports a running job, whatever kind is picked.
    m_test->setEnabled(prints && m_jobs->running() == 0);
}

void ReceiptPrinterCard::width_changed()
{
    // Dots left at the old paper's usual count follow the new paper.
    const int width = m_width->currentData().toInt();
    // m_shown_width is the width before this change. Dots still at the old paper's default move to
    // the new paper's; a value the user typed is kept. If default_dots gives 576 for 80 mm and 384
    // for 58 mm, switching to 58 mm turns 576 into 384, but 512 stays 512.
    if (m_dots->value() == receipt_printer::default_dots(m_shown_width))
        m_dots->setValue(receipt_printer::default_dots(width));
    m_shown_width = width;
}

void ReceiptPrinterCard::load(const std::map<QString, QString>& stored)
{
    const ReceiptPrinterSetup s = ReceiptPrinterSetup::from_settings(stored);
    int kind = m_kind->findData(static_cast<int>(s.kind));
    // A stored kind this build does not list, such as Spooler outside Windows, is shown as the
    // first kind.
    m_kind->setCurrentIndex(kind >= 0 ? kind : 0);
    m_address->setText(s.address);
    m_address->setCursorPosition(0);
    m_port->setValue(s.port);
    // Set before the width changes, with the combo's signals blocked, so width_changed does not
    // replace the stored dots set just after.
    m_shown_width = s.width_mm;
    {
        const QSignalBlocker quiet(m_width);
        m_width->setCurrentIndex(m_width->findData(s.width_mm));
    }
    m_dots->setValue(s.dots);
    m_drawer->setCurrentIndex(m_drawer->findData(s.drawer_pin));
    m_pulse->setValue(s.pulse_ms);
    // Called explicitly because setCurrentIndex emits no change when the kind's index stays the
    // same, yet the labels must match the loaded kind.
    show_kind();
}

ReceiptPrinterSetup ReceiptPrinterCard::setup() const
{
    ReceiptPrinterSetup s;
    s.kind = static_cast<Kind>(m_kind->currentData().toInt());
    // Trimmed, so an address of only spaces counts as empty in test_print.
    s.address = m_address->text().trimmed();
    s.port = m_port->value();
    s.width_mm = m_width->currentData().toInt();
    s.dots = m_dots->value();
    s.drawer_pin = m_drawer->currentData().toInt();
    s.pulse_ms = m_pulse->value();
    return s;
}

std::vector<std::pair<QString, QString>> ReceiptPrinterCard::values() const
{
    const ReceiptPrinterSetup s = setup();
    auto rows = s.to_settings();
    rows.emplace_back(QStringLiteral("receipt_printer_width"), QString::number(s.width_mm));
    return rows;
}

void ReceiptPrinterCard::test_print()
{
    const ReceiptPrinterSetup s = setup();
    if (!s.prints())
        return;
    if (s.address.isEmpty()) {
        dialogs::warning(this, QStringLiteral("Test Print"),
                         QStringLiteral("Enter where the printer is first."));
        m_address->setFocus();
        return;
    }
    QString pdf;
    pdf::Drawing drawing;
    // The page is built before the button is disabled, so a failure leaves the card as it was and
    // only reports the error.
    try {
        pdf = receipt_printer::test_page_pdf(s, &drawing);
    } catch (const std::exception& e) {
        dialogs::critical(
            this, QStringLiteral("Test Print"),
            QStringLiteral("The test page could not be made: %1").arg(QString::fromUtf8(e.what())));
        return;
    }
    m_test->setEnabled(false);
    // The job captures its own copies of the page, drawing and setup, so edits on the card
    // meanwhile do not change what is printed.
    m_jobs->run([pdf, drawing, s] { return receipt_printer::print_pdf(pdf, drawing, s, true); },
                [this](const printer_link::Outcome& outcome) {
                    // Restores the Test Print button from the current kind and m_jobs->running()
                    // before the result is shown.
                    show_kind();
                    if (outcome.ok) {
                        logger::info(QStringLiteral("Test page sent to the receipt printer"));
                        dialogs::information(this, QStringLiteral("Test Print"),
                                             QStringLiteral("The test page was sent to the "
                                                            "printer."));
                        return;
                    }
                    logger::error(QStringLiteral("Test print failed: %1").arg(outcome.message));
                    dialogs::warning(
                        this, QStringLiteral("Test Print"),
                        QStringLiteral("Nothing was printed: %1.").arg(outcome.message));
                });
}
