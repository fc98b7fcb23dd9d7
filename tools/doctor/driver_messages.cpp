/*
 * Replaces Qt's process-wide message handler while a DriverMessages lives, keeping texts about
 * connect options and passing the rest on. The state is global behind one mutex, so only one
 * instance may live at a time: a second would record capture() as its own predecessor.
 */
#include "driver_messages.h"

#include <QtCore/QMutex>
#include <QtCore/QRegularExpression>
#include <QtCore/QtGlobal>

namespace vexa_dbms {
namespace doctor {

namespace {

QMutex captureMutex;
QStringList captured;
QtMessageHandler previousHandler = nullptr;

bool aboutAnOption(const QString &message)
{
    return message.contains(QLatin1String("connect option"), Qt::CaseInsensitive);
}

void capture(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    QMutexLocker lock(&captureMutex);
    // Only a text about an option can hold its value; the rest goes where it went before.
    if (aboutAnOption(message)) {
        captured << message;
        return;
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

DriverMessages::DriverMessages()
{
    QMutexLocker lock(&captureMutex);
    captured.clear();
    // Installed under the lock, so a message from another thread waits in capture() until
    // previousHandler is set.
    previousHandler = qInstallMessageHandler(capture);
}

DriverMessages::~DriverMessages()
{
    qInstallMessageHandler(previousHandler);
}

QStringList DriverMessages::messages() const
{
    QMutexLocker lock(&captureMutex);
    return captured;
}

QStringList droppedOptionKeys(const QStringList &messages)
{
    // The key ends at the equals sign or quote: 'SSL_CA=/x' gives SSL_CA.
    static const QRegularExpression dropped(QStringLiteral("connect option[^']*'([^'=]*)"),
                                            QRegularExpression::CaseInsensitiveOption);
    QStringList keys;
    for (const QString &message : messages) {
        const QRegularExpressionMatch match = dropped.match(message);
        const QString key = match.captured(1).trimmed();
        if (match.hasMatch() && !key.isEmpty() && !keys.contains(key))
            keys << key;
    }
    return keys;
}

} // namespace doctor
} // namespace vexa_dbms
