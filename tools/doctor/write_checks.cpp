/*
 * Tests writing with a scratch table: creates it, stores strings that are hard to escape or
 * encode, compares what comes back, and drops it. The three steps share m_tableName, which
 * createTable sets, so it must run before roundTrip and dropTable. When a step fails, the error
 * number, SQLSTATE or message text selects the advice, which separates missing rights, read-only
 * servers, escaping trouble and character set trouble.
 */
#include "checks_impl.h"

#include <QtCore/QUuid>
#include <QtSql/QSqlQuery>

namespace vexa_dbms {
namespace doctor {

namespace {

// One test value: what names it in messages, and escapes decides which hint a damaged copy leads
// to.
struct HardString
{
    QString what;
    QString text;
    bool escapes; // needs the escaping, not the character set
};

// What escaping and character sets most often get wrong.
QVector<HardString> hardStrings()
{
    // If the server takes backslashes as escapes and the library does not double them, \n and \t
    // in the path turn into a newline and a tab, and the last backslash swallows the closing
    // quote. Emoji take four bytes in UTF-8, more than MySQL's three-byte utf8 can hold.
    return {
        {QStringLiteral("apostrophes"), QStringLiteral("it's 'quoted', '' and \"double\" %1"), true},
        {QStringLiteral("backslashes"), QStringLiteral("C:\\new\\table \\' \\\\ ends in \\"), true},
        {QStringLiteral("CJK"), QStringLiteral("中文 漢字 かな 한글"), false},
        {QStringLiteral("emoji"), QStringLiteral("emoji 😀 🚀"), false},
    };
}

} // namespace

Outcome Checks::createTable()
{
    // Twelve hex digits of a fresh UUID make a clash with an existing table very unlikely. The
    // name has 13 + 12 = 25 characters, all lowercase letters, digits or underscores, so it needs
    // no quoting.
    m_tableName = QStringLiteral("dbapi_doctor_") +
        QString::fromLatin1(QUuid::createUuid().toRfc4122().toHex().left(12));
    // Oracle has no TEXT type, so it gets a national character column, long enough for the test
    // strings.
    const QString sql =
        QString(m_options.type == DB_ORACLE
                    ? QStringLiteral("CREATE TABLE %1 (id NUMBER(10) PRIMARY KEY, v NVARCHAR2(200))")
                    : QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY, v TEXT)"))
            .arg(m_tableName);
    if (m_db.execute(sql))
        return passed(sql);
    // The error text is taken before writeRefusedHint, which may run a query of its own.
    const QString error = sql + QStringLiteral(": ") + lastError();
    return failed(error, writeRefusedHint());
}

QString Checks::writeRefusedHint()
{
    // Number and code are copied first, before the recovery query below can run.
    const int number = m_db.getLastErrorNumber();
    const QString code = m_db.getLastErrorCode();
    const QString &user = m_options.user;
    const QString without = QStringLiteral("; or leave --write out to check without writing");
    // 1142 is a command denied on a table, 1044 access denied to the database.
    if (m_options.type == DB_MYSQL && (number == 1142 || number == 1044))
        return QStringLiteral("%1 may not create tables in %2: GRANT CREATE, DROP, INSERT, SELECT ON `%2`.* TO "
                              "'%1'@'<client address>'")
                   .arg(user, m_options.database) + without;
    // 25006 means a read-only transaction, which has two causes with different cures: a standby
    // takes no writes at all, while a session setting can be changed. If the recovery query fails,
    // the setting is assumed.
    if (isPostgresFamily(m_options.type) && code == QLatin1String("25006")) {
        QVariantList row;
        QString error;
        if (fetch(QStringLiteral("select pg_is_in_recovery()"), row, error) && row.value(0).toBool())
            return QStringLiteral("%1 is a standby in recovery mode (pg_is_in_recovery() is true): it takes no "
                                  "writes. ")
                       .arg(m_options.host) +
                toThePrimary();
        return QStringLiteral("the session is read-only (default_transaction_read_only or the login's own "
                              "setting): ALTER ROLE %1 SET default_transaction_read_only = off")
            .arg(user);
    }
    // 42501 is PostgreSQL's SQLSTATE for insufficient privilege.
    if (isPostgresFamily(m_options.type) && code == QLatin1String("42501"))
        return QStringLiteral("%1 may not create tables in schema %2: GRANT CREATE ON SCHEMA %2 TO %1")
                   .arg(user, firstSchema()) + without;
    if (m_options.type == DB_SQLITE)
        return openHint();
    return QStringLiteral("--write needs the right to create and drop a table here") + without;
}

// Each id is the string's index plus one, so a returned row finds its original by number: id 2
// gives index 1, the backslashes.
Outcome Checks::roundTrip()
{
    const QVector<HardString> strings = hardStrings();
    QList<QList<QVariant>> rows;
    QStringList kinds;
    for (int i = 0; i < strings.size(); ++i) {
        rows.append({i + 1, strings.at(i).text});
        kinds << strings.at(i).what;
    }
    const QList<QString> columns{QStringLiteral("id"), QStringLiteral("v")};
    const QString charsetHint =
        QStringLiteral("the table and the connection must hold any character: utf8mb4 / UTF8 "
                       "(see the charset step)");
    const QString escapingHint =
        QStringLiteral("the library's escaping does not match the server's string mode "
                       "(see the string-mode step)");
    if (!m_db.insert(m_tableName, columns, rows, rows.size())) {
        const QString error = m_db.getLastErrorString();
        // A syntax error in a generated insert suggests that a quote or backslash ended a literal
        // early. 1064 is MySQL's number and 42601 PostgreSQL's code; the text matches cover
        // drivers that give neither.
        const bool syntax = m_db.getLastErrorNumber() == 1064 ||
            m_db.getLastErrorCode() == QLatin1String("42601") ||
            error.contains(QLatin1String("syntax error")) ||
            error.contains(QLatin1String("unrecognized token"));
        QString hint = QStringLiteral("see the error");
        // 1366 is MySQL's incorrect value error, raised when a column cannot hold a character.
        if (syntax)
            hint = escapingHint;
        else if (m_db.getLastErrorNumber() == 1366)
            hint = charsetHint;
        return failed(QStringLiteral("insert: ") + lastError(), hint);
    }

    QSqlQuery query;
    if (!m_db.select(m_tableName, columns,
                     QList<CDbOrder>{CDbOrder(QStringLiteral("id"), CDbOrder::ORDER_ASC)}, query))
        return failed(QStringLiteral("select: ") + lastError(), QStringLiteral("see the error"));
    QStringList differences;
    bool escapingBroken = false;
    int count = 0;
    // The count also rises for rows that continue skips, so it covers every row read.
    for (; query.next(); ++count) {
        const int index = query.value(0).toInt() - 1;
        const QString back = query.value(1).toString();
        if (index < 0 || index >= strings.size() || back.toUtf8() == strings.at(index).text.toUtf8())
            continue;
        differences << QStringLiteral("%1 came back as [%2]").arg(strings.at(index).what, back);
        escapingBroken = escapingBroken || strings.at(index).escapes;
    }
    if (count != strings.size())
        differences << QStringLiteral("%1 of %2 rows came back").arg(count).arg(strings.size());
    // One damaged escaping string is enough to choose the escaping hint, even if the emoji came
    // back wrong too. If just the emoji differ, or rows are missing, the charset hint is given.
    if (!differences.isEmpty())
        return failed(differences.join(QStringLiteral("; ")), escapingBroken ? escapingHint : charsetHint);
    return passed(QStringLiteral("%1 values with %2 stored and read back byte for byte")
                      .arg(strings.size())
                      .arg(kinds.join(QStringLiteral(", "))));
}

Outcome Checks::dropTable()
{
    if (m_db.drop(m_tableName))
        return passed(m_tableName + QStringLiteral(" dropped"));
    // The name is random, so the user needs it here to find the leftover table.
    return failed(lastError(), QStringLiteral("drop the table %1 by hand").arg(m_tableName));
}

} // namespace doctor
} // namespace vexa_dbms
