/*
 * Sets TZ and calls tzset() so the C library notices, then restores the earlier state on
 * destruction, so nested scopes must end in reverse order.
 */
#ifndef DBAPI_TESTS_LOCAL_TIME_ZONE_H
#define DBAPI_TESTS_LOCAL_TIME_ZONE_H

#include <QtCore/QByteArray>
#include <QtCore/QtGlobal>

#include <ctime>

namespace test_zone {

// Switches the process's local time zone for one scope.
class LocalTimeZone
{
public:
    explicit LocalTimeZone(const char *zone) : m_had(qEnvironmentVariableIsSet("TZ")), m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~LocalTimeZone()
    {
        // Unset and empty are different states, so an absent variable is removed again.
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }
    LocalTimeZone(const LocalTimeZone &) = delete;
    LocalTimeZone &operator=(const LocalTimeZone &) = delete;

private:
    bool m_had;
    QByteArray m_old;
};

} // namespace test_zone

#endif // DBAPI_TESTS_LOCAL_TIME_ZONE_H
