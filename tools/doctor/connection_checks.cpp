#include "checks_impl.h"

#include <QtSql/QSqlQuery>
#include <QtSql/QSqlRecord>

namespace vexa_dbms {
namespace doctor {

QString Checks::lastError() const
{
    // Driver texts are the one place the password could come back from; it is never shown.
    QString text = m_db.getLastErrorString().simplified();
    if (!m_password.text.isEmpty())
        text.replace(m_password.text, QStringLiteral("********"));
    const QString code = m_db.getLastErrorCode();
    return QStringLiteral("error %1%2: %3")
        .arg(m_db.getLastErrorNumber())
        .arg(code.isEmpty() ? QString() : QStringLiteral(", code ") + code, text);
}

bool Checks::fetch(const QString &sql, QVariantList &row, QString &error)
{
    QSqlQuery query;
    if (!m_db.execute(sql, query)) {
        error = sql + QStringLiteral(": ") + lastError();
        return false;
    }
    if (!query.next()) {
        error = sql + QStringLiteral(": no row");
        return false;
    }
    for (int column = 0; column < query.record().count(); ++column)
        row << query.value(column);
    return true;
}

Outcome Checks::openThroughLibrary()
{
    if (m_db.open()) {
        if (m_options.type == DB_SQLITE)
            return passed(QStringLiteral("opened ") + m_options.database);
        return passed(QStringLiteral("connected to %1 port %2, database %3, as %4")
                          .arg(m_options.host)
                          .arg(m_options.port)
                          .arg(m_options.database, m_options.user));
    }
    QString detail = lastError();
    const QString failedSql = m_db.getLastErrorSqlString();
    if (!failedSql.isEmpty())
        detail += QStringLiteral(" (in ") + failedSql + QLatin1Char(')');
    return failed(detail, openHint());
}

QString Checks::openHint() const
{
    const int number = m_db.getLastErrorNumber();
    const QString code = m_db.getLastErrorCode();
    const QString text = m_db.getLastErrorString();
    const auto says = [&text](const char *words) {
        return text.contains(QLatin1String(words), Qt::CaseInsensitive);
    };
    const QString &user = m_options.user;
    const QString &database = m_options.database;
    const QString wrongLogin =
        QStringLiteral("check the user (--user %1) and the password (DBAPI_PASSWORD or the "
                       "prompt): the server refused this login")
            .arg(user);
    const QString noDatabase =
        QStringLiteral("database %1 does not exist: create it or correct --database").arg(database);

    switch (m_options.type) {
    case DB_MYSQL:
        if (number == 1045)
            return wrongLogin;
        if (number == 1044)
            return QStringLiteral("database %2 does not exist or %1 has no rights on it: create it, correct "
                                  "--database, or GRANT ALL ON %2.* TO '%1'@'<client address>'")
                .arg(user, database);
        if (number == 1049)
            return noDatabase;
        if (number == 1130)
            return QStringLiteral("the server takes no login %1 from this address: CREATE USER "
                                  "'%1'@'<client address>'")
                .arg(user);
        if (number == 2002 && m_options.host == QLatin1String("localhost"))
            return QStringLiteral("the MySQL client takes localhost for its default socket file: use "
                                  "--host 127.0.0.1 for TCP");
        if (number == 2002 || number == 2003)
            return closedPortHint();
        break;
    case DB_OPENGAUSS:
    case DB_KINGBASE:
        // Qt's QPSQL gives no SQLSTATE for a failed connect: read libpq's text.
        if (code == QLatin1String("28P01") || says("password authentication failed"))
            return wrongLogin;
        if (code == QLatin1String("3D000") || (says("database") && says("does not exist")))
            return noDatabase;
        if (says("no pg_hba.conf entry"))
            return QStringLiteral("the server's pg_hba.conf has no line for this address, user and "
                                  "database: add one and reload");
        if (says("connection refused"))
            return closedPortHint();
        break;
    case DB_SQLITE:
        if (number == 14)
            return QStringLiteral("SQLite cannot open the file: the folder must exist and be writable");
        break;
    case DB_ORACLE:
        if (code == QLatin1String("1017") || says("ORA-01017"))
            return wrongLogin;
        // Qt's OCI driver names the database as the SID when a host is given.
        if (says("ORA-12505") || says("ORA-12514"))
            return QStringLiteral("the listener does not know the SID %1: correct --database")
                .arg(database);
        if (says("ORA-12541"))
            return closedPortHint();
        break;
    }
    return QStringLiteral("the driver's text above says what failed");
}

Outcome Checks::sessionStatement(const QString &sql)
{
    if (m_db.execute(sql))
        return passed(sql);
    return failed(sql + QStringLiteral(": ") + lastError(), openHint());
}

Outcome Checks::setNames()
{
    const QString utf8mb4 = QStringLiteral("set names 'utf8mb4'");
    if (m_db.execute(utf8mb4))
        return passed(utf8mb4);
    const QString refused = lastError();
    if (m_db.execute(QStringLiteral("set names 'utf8'")))
        return passed(
            QStringLiteral("set names 'utf8' (utf8mb4 refused: %1): 3 bytes per character, no emoji")
                .arg(refused));
    return failed(QStringLiteral("set names 'utf8mb4' and 'utf8' refused: ") + lastError(),
                  QStringLiteral("the server needs a UTF-8 character set; open() fails without it"));
}

Outcome Checks::strictModeOff()
{
    const QString sql = QStringLiteral("SET SESSION innodb_strict_mode = 'OFF'");
    if (m_db.execute(sql))
        return passed(sql);
    // open() ignores this one: servers without InnoDB refuse it.
    return passed(sql + QStringLiteral(" refused, which open() ignores: ") + lastError());
}

} // namespace doctor
} // namespace vexa_dbms
