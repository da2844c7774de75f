#include "platform/printer_link.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>

#if defined(Q_OS_WIN)
#include <qt_windows.h>
#include <winspool.h>
#elif defined(Q_OS_UNIX)
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#endif

#include <algorithm>

namespace printer_link {
namespace {

Outcome failed(const QString& message)
{
    Outcome o;
    o.message = message;
    return o;
}

bool write_all(QTcpSocket& socket, const QByteArray& bytes, const QDeadlineTimer& deadline)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 written = socket.write(bytes.constData() + done, bytes.size() - done);
        if (written < 0)
            return false;
        done += written;
        while (socket.bytesToWrite() > 0) {
            if (deadline.hasExpired() ||
                !socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
                return false;
        }
    }
    return true;
}

Outcome send_network(const Target& target, const Job& job, const QDeadlineTimer& deadline,
                     const StatusCheck& check)
{
    QTcpSocket socket;
    socket.connectToHost(target.address, target.port);
    if (!socket.waitForConnected(static_cast<int>(deadline.remainingTime())))
        return failed(QStringLiteral("the printer at %1:%2 did not answer (%3)")
                          .arg(target.address)
                          .arg(target.port)
                          .arg(socket.errorString()));
    Outcome outcome;
    const auto lost = [&] {
        return failed(QStringLiteral("the printer at %1:%2 stopped taking data (%3)")
                          .arg(target.address)
                          .arg(target.port)
                          .arg(socket.errorString()));
    };
    if (!write_all(socket, job.head, deadline))
        return lost();
    if (!job.status_query.isEmpty()) {
        if (!write_all(socket, job.status_query, deadline))
            return lost();
        // Printers that do not answer status queries still print: silence is
        // no fault.
        const int wait =
            static_cast<int>(std::min<qint64>(check.wait_ms, deadline.remainingTime()));
        if (socket.bytesAvailable() > 0 || socket.waitForReadyRead(wait)) {
            char status = 0;
            if (socket.getChar(&status)) {
                outcome.answered = true;
                outcome.status = status;
                if (check.stop && check.stop(status)) {
                    outcome.message = check.refusal;
                    return outcome;
                }
            }
        }
    }
    if (!write_all(socket, job.body, deadline))
        return lost();
    socket.disconnectFromHost();
    if (socket.state() != QAbstractSocket::UnconnectedState)
        socket.waitForDisconnected(static_cast<int>(std::max<qint64>(0, deadline.remainingTime())));
    outcome.ok = true;
    return outcome;
}

#if defined(Q_OS_UNIX)
// A printer that is off or jammed can leave a device file blocked: writes
// wait for it only until the deadline. A device that is not there is never
// made as a plain file.
Outcome send_device(const Target& target, const QByteArray& bytes, const QDeadlineTimer& deadline)
{
    const QByteArray path = QFile::encodeName(target.address);
    const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return failed(QStringLiteral("cannot open %1 (%2)")
                          .arg(target.address, QString::fromLocal8Bit(std::strerror(errno))));
    qint64 done = 0;
    QString error;
    while (done < bytes.size()) {
        const ssize_t written =
            ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (written > 0) {
            done += written;
            continue;
        }
        if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            error = QString::fromLocal8Bit(std::strerror(errno));
            break;
        }
        pollfd waiting{fd, POLLOUT, 0};
        const qint64 left = deadline.remainingTime();
        if (left <= 0 || ::poll(&waiting, 1, static_cast<int>(left)) <= 0) {
            error = QStringLiteral("the printer took nothing for too long");
            break;
        }
    }
    ::close(fd);
    if (!error.isEmpty())
        return failed(QStringLiteral("writing to %1 failed (%2)").arg(target.address, error));
    Outcome outcome;
    outcome.ok = true;
    return outcome;
}
#else
Outcome send_device(const Target& target, const QByteArray& bytes, const QDeadlineTimer&)
{
    QFile device(target.address);
    if (!device.open(QIODevice::WriteOnly | QIODevice::Unbuffered | QIODevice::ExistingOnly))
        return failed(
            QStringLiteral("cannot open %1 (%2)").arg(target.address, device.errorString()));
    if (device.write(bytes) != bytes.size())
        return failed(
            QStringLiteral("writing to %1 failed (%2)").arg(target.address, device.errorString()));
    Outcome outcome;
    outcome.ok = true;
    return outcome;
}
#endif

Outcome send_cups(const Target& target, const QByteArray& bytes, const QDeadlineTimer& deadline)
{
    if (!plain_queue_name(target.address))
        return failed(QStringLiteral("\"%1\" is not a printer queue name").arg(target.address));
    QProcess lp;
    lp.start(QStringLiteral("lp"),
             {QStringLiteral("-d"), target.address, QStringLiteral("-o"), QStringLiteral("raw")});
    if (!lp.waitForStarted(static_cast<int>(deadline.remainingTime())))
        return failed(QStringLiteral("the lp command could not be run (%1)").arg(lp.errorString()));
    lp.write(bytes);
    lp.closeWriteChannel();
    if (!lp.waitForFinished(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())))) {
        lp.kill();
        lp.waitForFinished(1000);
        return failed(
            QStringLiteral("the print queue %1 did not take the job in time").arg(target.address));
    }
    if (lp.exitStatus() != QProcess::NormalExit || lp.exitCode() != 0) {
        const QString said = QString::fromLocal8Bit(lp.readAllStandardError()).trimmed();
        return failed(QStringLiteral("the print queue %1 refused the job (%2)")
                          .arg(target.address, said.isEmpty() ? lp.errorString() : said));
    }
    Outcome outcome;
    outcome.ok = true;
    return outcome;
}

#if defined(Q_OS_WIN)
Outcome send_spooler(const Target& target, const QByteArray& bytes)
{
    std::wstring name = target.address.toStdWString();
    HANDLE printer = nullptr;
    if (!OpenPrinterW(name.data(), &printer, nullptr))
        return failed(QStringLiteral("cannot open the printer \"%1\"").arg(target.address));
    std::wstring document = L"Tillora receipt";
    std::wstring datatype = L"RAW";
    DOC_INFO_1W info{document.data(), nullptr, datatype.data()};
    bool ok = false;
    if (StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&info)) != 0) {
        if (StartPagePrinter(printer)) {
            DWORD written = 0;
            ok = WritePrinter(printer, const_cast<char*>(bytes.constData()),
                              static_cast<DWORD>(bytes.size()), &written) &&
                 written == static_cast<DWORD>(bytes.size());
            EndPagePrinter(printer);
        }
        EndDocPrinter(printer);
    }
    ClosePrinter(printer);
    if (!ok)
        return failed(QStringLiteral("the printer \"%1\" refused the job").arg(target.address));
    Outcome outcome;
    outcome.ok = true;
    return outcome;
}
#else
Outcome send_spooler(const Target&, const QByteArray&)
{
    return failed(QStringLiteral("Windows printers are only reached on Windows"));
}
#endif

} // namespace

bool plain_queue_name(const QString& queue)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_.@+-]{0,126}$"));
    return plain.match(queue).hasMatch();
}

Outcome send(const Target& target, const Job& job, int timeout_ms, const StatusCheck& check)
{
    const QDeadlineTimer deadline(std::max(1, timeout_ms));
    if (target.address.trimmed().isEmpty())
        return failed(QStringLiteral("no printer address is set"));
    switch (target.kind) {
    case Kind::Network:
        return send_network(target, job, deadline, check);
    case Kind::Device:
        return send_device(target, job.head + job.body, deadline);
    case Kind::Cups:
        return send_cups(target, job.head + job.body, deadline);
    case Kind::Spooler:
        return send_spooler(target, job.head + job.body);
    }
    return failed(QStringLiteral("unknown printer kind"));
}

} // namespace printer_link
