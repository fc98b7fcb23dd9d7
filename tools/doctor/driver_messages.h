#ifndef DBAPI_DOCTOR_DRIVER_MESSAGES_H
#define DBAPI_DOCTOR_DRIVER_MESSAGES_H

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace vexa_dbms {
namespace doctor {

// Holds back what Qt and its drivers print while it lives: a driver that drops a connect option
// says so on stderr, with the option's value, and the report names the key instead.
class DriverMessages
{
public:
    DriverMessages();
    ~DriverMessages();
    DriverMessages(const DriverMessages &) = delete;
    DriverMessages &operator=(const DriverMessages &) = delete;

    QStringList messages() const;
};

// The keys of connect options that the messages say a driver dropped ("Unknown connect option
// 'KEY'", "Illegal connect option value 'KEY=VALUE'"), in the order given; never a value.
QStringList droppedOptionKeys(const QStringList &messages);

} // namespace doctor
} // namespace vexa_dbms

#endif // DBAPI_DOCTOR_DRIVER_MESSAGES_H
