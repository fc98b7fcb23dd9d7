// A stand-in for an openGauss server's first answer, for scripts/checks/doctor: listens on
// 127.0.0.1 (a free port, printed as "port N"), refuses SSL and GSS encryption, and answers
// every startup packet with openGauss's default password request, authentication request 10
// (SHA-256) with its salt, token and iteration count, which the stock libpq reads as SASL.
// It sends nothing else and ends by itself after 120 s.

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtCore/QtEndian>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <cstdio>

namespace {

QByteArray int32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, reinterpret_cast<uchar *>(bytes.data()));
    return bytes;
}

QByteArray sha256Request()
{
    const QByteArray body = int32(10) + int32(2) // request 10; the password is stored as SHA-256
        + QByteArray(64, 'a')                     // salt
        + QByteArray(8, 'b')                      // token
        + int32(10000);                           // iterations
    return QByteArray(1, 'R') + int32(quint32(body.size() + 4)) + body;
}

void answer(QTcpSocket *socket, QByteArray &pending)
{
    pending += socket->readAll();
    while (pending.size() >= 8) {
        const quint32 length = qFromBigEndian<quint32>(reinterpret_cast<const uchar *>(pending.constData()));
        if (length < 8 || length > 10000) {
            socket->abort();
            return;
        }
        if (quint32(pending.size()) < length)
            return;
        const quint32 code = qFromBigEndian<quint32>(reinterpret_cast<const uchar *>(pending.constData() + 4));
        pending.remove(0, int(length));
        const bool encryptionRequest = length == 8 && (code == 80877103 || code == 80877104);
        socket->write(encryptionRequest ? QByteArray(1, 'N') : sha256Request());
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        std::fprintf(stderr, "fake_opengauss: %s\n", server.errorString().toLocal8Bit().constData());
        return 1;
    }
    QObject::connect(&server, &QTcpServer::newConnection, [&server] {
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            auto *pending = new QByteArray;
            QObject::connect(socket, &QTcpSocket::readyRead, [socket, pending] { answer(socket, *pending); });
            QObject::connect(socket, &QTcpSocket::disconnected, [socket, pending] {
                delete pending;
                socket->deleteLater();
            });
        }
    });
    QTimer::singleShot(120000, &app, &QCoreApplication::quit);
    std::printf("port %u\n", unsigned(server.serverPort()));
    std::fflush(stdout);
    return app.exec();
}
