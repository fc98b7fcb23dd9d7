#ifndef DBAPI_TESTS_SCRIPTED_CASES_H
#define DBAPI_TESTS_SCRIPTED_CASES_H

// Shared by the tests of this folder: every driver name of the facade reaches the stand-in
// (registered once for the whole program), one fixture resets the script, and one table
// says what each database type does differently.

#include "qstring_printer.h"
#include "scripted_driver.h"

#include <db_base_api.h>

#include <gtest/gtest.h>

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <ostream>
#include <string>
#include <vector>

// Readable QString values in gtest's failure messages.

namespace scripted_tests {

// Never printed: the checks only ask whether it shows up anywhere.
inline QString standInPassword()
{
    return QStringLiteral("st4nd-in-pw");
}

// Valid for every type; SQLite takes the database as a file name, which the stand-in ignores.
inline vexa_dbms::CDbPara standInPara(vexa_dbms::EDbType type)
{
    return vexa_dbms::CDbPara(type, QStringLiteral("10.1.2.3"), QStringLiteral("plant"),
                              QStringLiteral("operator"), standInPassword(), 4321);
}

struct DialectCase {
    vexa_dbms::EDbType type;
    const char *label;
    QString driverName;
    // What a successful open sends, in order.
    QStringList sessionStatements;
    // As the driver receives them; test_main names the application "dbapi_tests".
    QString connectOptions;
    bool reconnectsAfterLostConnection;
    bool decoratesDuplicateKey;
};

inline void PrintTo(const DialectCase &dialect, std::ostream *os)
{
    *os << dialect.label;
}

// What openGauss and Kingbase hand libpq when the program sets nothing.
inline QString pgDefaultOptions()
{
    return QStringLiteral("connect_timeout=10;keepalives=1;keepalives_idle=30;keepalives_interval=10;keepalives_count=3;tcp_user_timeout=60000");
}

inline const std::vector<DialectCase> &allDialects()
{
    static const std::vector<DialectCase> cases = {
        {vexa_dbms::DB_ORACLE, "Oracle", QStringLiteral("QOCI"), {}, QString(), false, false},
        {vexa_dbms::DB_MYSQL, "MySQL", QStringLiteral("QMYSQL"),
         {QStringLiteral("use plant"), QStringLiteral("set names 'utf8mb4'"),
          QStringLiteral("SET SESSION innodb_strict_mode = 'OFF'")},
         QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=10;MYSQL_OPT_READ_TIMEOUT=60;MYSQL_OPT_WRITE_TIMEOUT=60"),
         true, true},
        {vexa_dbms::DB_SQLITE, "SQLite", QStringLiteral("QSQLITE"), {}, QString(), false, false},
        {vexa_dbms::DB_OPENGAUSS, "OpenGauss", QStringLiteral("QPSQL"),
         {QStringLiteral("SET escape_string_warning = off"), QStringLiteral("SET search_path TO kelmoran;")}, pgDefaultOptions(), false, false},
        {vexa_dbms::DB_KINGBASE, "Kingbase", QStringLiteral("QPSQL"),
         {QStringLiteral("SET escape_string_warning = off"), QStringLiteral("SET search_path TO kelmoran;")}, pgDefaultOptions(), false, false},
    };
    return cases;
}

inline std::string dialectLabel(const ::testing::TestParamInfo<DialectCase> &info)
{
    return info.param.label;
}

inline QList<scripted::Event> eventsOfKind(const QString &kind)
{
    QList<scripted::Event> found;
    for (const scripted::Event &event : scripted::Script::instance().events()) {
        if (event.kind == kind)
            found << event;
    }
    return found;
}

class ScriptedTest : public ::testing::Test {
protected:
    void SetUp() override { script().reset(); }

    static scripted::Script &script() { return scripted::Script::instance(); }
};

template <typename Param>
class ScriptedTestWithParam : public ScriptedTest, public ::testing::WithParamInterface<Param> {
};

} // namespace scripted_tests

#endif // DBAPI_TESTS_SCRIPTED_CASES_H
