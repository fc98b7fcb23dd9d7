#ifndef DBAPI_DOCTOR_OPTIONS_H
#define DBAPI_DOCTOR_OPTIONS_H

#include <db_base_api.h>

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace vexa_dbms {
namespace doctor {

struct Options
{
    EDbType type = DB_MYSQL;
    QString typeName; // as given: mysql, oracle, sqlite, opengauss, kingbase
    QString host;
    int port = 0;     // 0 for sqlite
    QString database; // the file path for sqlite
    bool databaseFromUser = false; // no --database: the user name stands in
    QString user;
    bool write = false;
    bool json = false;
    // --option key=value, in the order given: the library's connection options.
    QStringList connectOptions;
};

enum class Parsed { Run, Help, WrongUsage };

// On Help, message is the help text; on WrongUsage, what is wrong.
Parsed parseArguments(const QStringList &arguments, Options &options, QString &message);

// Whether the arguments ask for the JSON report, also when they are wrong otherwise.
bool wantsJson(const QStringList &arguments);

struct Password
{
    QString text;
    QString source;  // where it came from; empty when there is none
    QString problem; // why there is none
    // A private key's passphrase from DBAPI_SSLPASSWORD, empty without it.
    QString keyPassphrase;
};

// From DBAPI_PASSWORD, else typed at a prompt without echo when stdin is a terminal.
Password readPassword(const Options &options);

} // namespace doctor
} // namespace vexa_dbms

#endif // DBAPI_DOCTOR_OPTIONS_H
