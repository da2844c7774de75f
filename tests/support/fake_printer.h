#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <optional>

// A roll printer on the network, in the test: it listens on a free port of
// this machine, keeps every byte it is sent, and answers the paper status
// query (DLE EOT 4) with `paper_status` when one is set.
class FakePrinter final
{
public:
    FakePrinter()
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                ++connections;
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    const QByteArray arrived = socket->readAll();
                    received += arrived;
                    if (paper_status && arrived.contains(QByteArray("\x10\x04\x04", 3)))
                        socket->write(QByteArray(1, *paper_status));
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                    received += socket->readAll();
                    ++closed;
                    socket->deleteLater();
                });
            }
        });
    }

    quint16 port() const { return m_server.serverPort(); }
    bool listening() const { return m_server.isListening(); }

    QByteArray received;
    int connections = 0;
    int closed = 0; // connections the sender has ended
    std::optional<char> paper_status;

private:
    QTcpServer m_server;
};

// A port of this machine nothing listens on.
inline quint16 closed_port()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}
