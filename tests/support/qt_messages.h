#ifndef DBAPI_TESTS_QT_MESSAGES_H
#define DBAPI_TESTS_QT_MESSAGES_H

// Collects what Qt would print (qDebug, qWarning, ...) while one of these lives, so that a test
// can check that a path of the library prints nothing. One at a time, on the test's thread.

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QtGlobal>

class QtMessageCapture
{
public:
    QtMessageCapture() : m_previous(qInstallMessageHandler(&QtMessageCapture::collect))
    {
        active() = this;
    }
    ~QtMessageCapture()
    {
        active() = nullptr;
        qInstallMessageHandler(m_previous);
    }
    QtMessageCapture(const QtMessageCapture &) = delete;
    QtMessageCapture &operator=(const QtMessageCapture &) = delete;

    QStringList messages() const { return m_messages; }

private:
    static QtMessageCapture *&active()
    {
        static QtMessageCapture *capture = nullptr;
        return capture;
    }

    static void collect(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        if (active())
            active()->m_messages << message;
    }

    QtMessageHandler m_previous;
    QStringList m_messages;
};

#endif // DBAPI_TESTS_QT_MESSAGES_H
