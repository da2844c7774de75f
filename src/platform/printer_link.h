#pragma once

#include <QByteArray>
#include <QString>

// Bytes sent to a printer as they are, with no driver between: over the
// network (a raw socket, port 9100), to a device file (/dev/usb/lp0, a serial
// port), through CUPS as a raw job, or, on Windows, through the spooler as a
// RAW document. Every send ends within its time limit; none throws.
namespace printer_link {

enum class Kind { Network, Device, Cups, Spooler };

struct Target
{
    Kind kind = Kind::Network;
    QString address; // host, device path, CUPS queue or Windows printer name
    quint16 port = 9100;
};

// What a printer is sent: `head` first, then, where the link can hear the
// printer answer, `status_query` (its one-byte answer is handed back), then
// `body`.
struct Job
{
    QByteArray head;
    QByteArray status_query;
    QByteArray body;
};

struct Outcome
{
    bool ok = false;
    QString message; // why it failed, for a person
    // The printer's answer to the status query, when it gave one.
    bool answered = false;
    char status = 0;
};

// How long to listen for the status answer, and what in it stops the job:
// when `stop` says so the body is not sent and the outcome fails with
// `refusal`.
struct StatusCheck
{
    int wait_ms = 300;
    bool (*stop)(char status) = nullptr;
    QString refusal;
};

Outcome send(const Target& target, const Job& job, int timeout_ms,
             const StatusCheck& check = StatusCheck{});

// Whether a CUPS queue name is one lp is given as it is: no option, no
// path, no space.
bool plain_queue_name(const QString& queue);

} // namespace printer_link
