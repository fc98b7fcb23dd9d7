/*
 * Asks an open connection what the server is and how it is set up: version, character set, string
 * mode, schema and host name. The checks that run SQL themselves choose the query for the database
 * type, let fetch() fill a row or an error, and turn that into passed() with a detail or failed()
 * with a detail and a hint. The schema check relies on m_searchPathSql, which must be set before
 * it runs. The last check asks the library for the host name and refers back to an earlier step,
 * so it belongs after the other host name checks.
 */
#include "checks_impl.h"

#include <QtCore/QRegularExpression>

namespace vexa_dbms {
namespace doctor {

// The first query stands for any type that none of the branches replaces, MySQL among them.
Outcome Checks::serverVersion()
{
    QString sql = QStringLiteral("select version()");
    if (isPostgresFamily(m_options.type))
        sql = QStringLiteral("show server_version");
    else if (m_options.type == DB_SQLITE)
        sql = QStringLiteral("select 'SQLite ' || sqlite_version()");
    else if (m_options.type == DB_ORACLE)
        sql = QStringLiteral("select banner from v$version where rownum = 1");
    QVariantList row;
    QString error;
    if (!fetch(sql, row, error))
        return failed(error, QStringLiteral("the connection opened but runs no query: see the error"));
    return passed(row.value(0).toString());
}

// MySQL and the two PostgreSQL relatives are judged by the connection's encoding; for SQLite and
// Oracle the value is reported and passes whatever it is.
Outcome Checks::characterSet()
{
    QVariantList row;
    QString error;
    switch (m_options.type) {
    case DB_MYSQL: {
        if (!fetch(QStringLiteral("select @@character_set_connection, @@character_set_database"), row, error))
            return failed(error, openHint());
        const QString connection = row.value(0).toString();
        const QString detail =
            QStringLiteral("connection %1, database default %2").arg(connection, row.value(1).toString());
        // The exact name must be tested first, since utf8mb4 also starts with "utf8". After that,
        // utf8 and utf8mb3 pass with the note on 3 bytes, and latin1, for example, fails.
        if (connection == QLatin1String("utf8mb4"))
            return passed(detail);
        if (connection.startsWith(QLatin1String("utf8")))
            return passed(detail +
                          QStringLiteral(" (3 bytes per character: nothing outside the BMP, such as emoji)"));
        return failed(
            detail,
            QStringLiteral("the session's set names did not hold: look for an init_connect on the server"));
    }
    case DB_OPENGAUSS:
    case DB_KINGBASE: {
        if (!fetch(QStringLiteral("select pg_client_encoding(), current_setting('server_encoding')"), row,
                   error))
            return failed(error, openHint());
        const QString detail =
            QStringLiteral("client %1, server %2").arg(row.value(0).toString(), row.value(1).toString());
        // The client encoding alone decides; the server's own is shown for information.
        if (row.value(0).toString() == QLatin1String("UTF8"))
            return passed(detail);
        return failed(
            detail,
            QStringLiteral("Qt's driver asks for UTF8 at connect; remove what resets client_encoding "
                           "(PGCLIENTENCODING, ALTER ROLE ... SET client_encoding)"));
    }
    case DB_SQLITE:
        if (!fetch(QStringLiteral("pragma encoding"), row, error))
            return failed(error, openHint());
        return passed(row.value(0).toString());
    case DB_ORACLE:
        if (!fetch(QStringLiteral(
                       "select value from nls_database_parameters where parameter = 'NLS_CHARACTERSET'"),
                   row, error))
            return failed(error, openHint());
        return passed(row.value(0).toString());
    }
    return passed(QString());
}

// Reports the mode without judging it: the step fails only when the query for the mode fails.
// SQLite and Oracle run no query and keep the default text.
Outcome Checks::stringMode()
{
    QString mode = dialectName(m_options.type) + QStringLiteral(" reads backslashes as ordinary characters");
    QVariantList row;
    QString error;
    if (m_options.type == DB_MYSQL) {
        if (!fetch(QStringLiteral("select @@session.sql_mode"), row, error))
            return failed(error, openHint());
        mode = row.value(0).toString().contains(QLatin1String("NO_BACKSLASH_ESCAPES"))
            ? QStringLiteral("sql_mode has NO_BACKSLASH_ESCAPES")
            : QStringLiteral("sql_mode without NO_BACKSLASH_ESCAPES");
    } else if (isPostgresFamily(m_options.type)) {
        if (!fetch(QStringLiteral("show standard_conforming_strings"), row, error))
            return failed(error, openHint());
        mode = QStringLiteral("standard_conforming_strings = ") + row.value(0).toString();
    }
    // What the library's escaping does on this connection, shown rather than assumed.
    const QString sample = QStringLiteral("a'b\\c");
    // The sample is a'b\c. With only apostrophes doubled it is written as 'a''b\c', with
    // backslashes doubled too as 'a''b\\c'.
    const QString written = QLatin1Char('\'') + m_db.convertQuoteMarks(sample) + QLatin1Char('\'');
    // The literal is two backslashes. The sample holds a single one, so a pair can only come from
    // the escaping.
    const QString doubled = written.contains(QLatin1String("\\\\"))
        ? QStringLiteral("backslashes and apostrophes")
        : QStringLiteral("apostrophes");
    return passed(QStringLiteral("%1; values are written with %2 doubled: %3 as %4")
                      .arg(mode, doubled, sample, written));
}

// The first schema of the search path that open() set: kelmoran, or --option schema's first name.
QString Checks::firstSchema() const
{
    // The prefix is cut off by its length and not compared, so the statement must begin with
    // exactly this text and end in one semicolon.
    const QString prefix = QStringLiteral("SET search_path TO ");
    QString list = m_searchPathSql.mid(prefix.size());
    list.chop(1); // ";"
    // A quoted name may contain commas, so it is read character by character up to its closing
    // quote. From "My""App", public the result is My"App.
    if (list.startsWith(QLatin1Char('"'))) {
        QString name;
        for (int i = 1; i < list.size(); ++i) {
            if (list.at(i) == QLatin1Char('"')) {
                // Two quotes in a row stand for one quote inside the name; the extra ++i steps
                // over the second, which would otherwise end the name.
                if (i + 1 < list.size() && list.at(i + 1) == QLatin1Char('"')) {
                    name += QLatin1Char('"');
                    ++i;
                    continue;
                }
                break;
            }
            name += list.at(i);
        }
        return name;
    }
    // Without quotes the name ends at the first comma: kelmoran, public gives kelmoran.
    return list.section(QLatin1Char(','), 0, 0).trimmed();
}

// Fails when the schema is missing or the user lacks USAGE on it. A missing CREATE right still
// passes and only shortens the detail.
Outcome Checks::kelmoranSchema()
{
    const QString schema = firstSchema();
    QVariantList row;
    QString error;
    // The left join onto a one-row select returns a row even when the schema does not exist. The
    // oid is null then, which makes the first column false, and coalesce turns the null privileges
    // into false and a null current schema into an empty text.
    if (!fetch(QStringLiteral(
                   "select n.oid is not null, coalesce(has_schema_privilege(n.oid, 'USAGE'), false), "
                   "coalesce(has_schema_privilege(n.oid, 'CREATE'), false), current_setting('search_path'), "
                   "coalesce(current_schema()::text, '') "
                   "from (select 1) as one left join pg_namespace n on n.nspname = '%1'")
                   .arg(m_db.convertQuoteMarks(schema)),
               row, error))
        return failed(error, openHint());
    const QString &user = m_options.user;
    // As the search path writes it: quoted unless a plain lower-case name.
    const bool plain = QRegularExpression(QStringLiteral("^[a-z_][a-z0-9_$]*$")).match(schema).hasMatch();
    // This form goes into the suggested SQL, while the query above compares the bare name as text.
    // A schema named Sales must appear as "Sales", because PostgreSQL folds an unquoted name to
    // lower case.
    const QString sqlName =
        plain ? schema : QLatin1Char('"') + QString(schema).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
    const QString path =
        QStringLiteral("search_path = %1, current schema %2")
            .arg(row.value(3).toString(),
                 row.value(4).toString().isEmpty() ? QStringLiteral("none") : row.value(4).toString());
    // Must come before the privilege test: for a missing schema that column is false as well, and
    // the hint would grant rights on something that is not there.
    if (!row.value(0).toBool())
        return failed(
            QStringLiteral("schema %1 does not exist in database %2; %3").arg(schema, m_options.database, path),
            QStringLiteral("as the database owner: CREATE SCHEMA %2 AUTHORIZATION %1; or create it and "
                           "GRANT USAGE, CREATE ON SCHEMA %2 TO %1")
                .arg(user, sqlName));
    if (!row.value(1).toBool())
        return failed(QStringLiteral("schema %2 exists, but %1 may not use it; %3").arg(user, schema, path),
                      QStringLiteral("GRANT USAGE, CREATE ON SCHEMA %2 TO %1").arg(user, sqlName));
    return passed(
        QStringLiteral("%4 exists, %1 may use it%2; %3")
            .arg(user, row.value(2).toBool() ? QStringLiteral(" and create tables in it") : QString(), path, schema));
}

// Tells three cases apart: a usable name, a function the user may not execute, and everything
// else, including an empty answer. The first needs nothing, the second a grant, the third the
// function itself.
Outcome Checks::hostNameFunction()
{
    QVariantList row;
    QString error;
    if (fetch(QStringLiteral("select get_hostname()"), row, error) && !row.value(0).toString().isEmpty())
        return passed(QStringLiteral("get_hostname() = ") + row.value(0).toString());
    if (m_db.getLastErrorCode() == QLatin1String("42501"))
        return failed(
            error,
            QStringLiteral("GRANT EXECUTE ON FUNCTION pg_catalog.get_hostname() TO %1").arg(m_options.user));
    return failed(error.isEmpty() ? QStringLiteral("get_hostname() returned an empty text") : error,
                  QStringLiteral(
                      "create it in pg_catalog of database %1, as a superuser: CREATE FUNCTION "
                      "pg_catalog.get_hostname() RETURNS text LANGUAGE sql STABLE AS $$ SELECT "
                      "'<host name>'::text $$; GRANT EXECUTE ON FUNCTION pg_catalog.get_hostname() TO PUBLIC")
                      .arg(m_options.database));
}

Outcome Checks::hostNameFile()
{
    QVariantList row;
    QString error;
    // simplified() removes the line break that usually ends such a file, and a file of nothing but
    // white space counts as empty.
    if (fetch(QStringLiteral("SELECT pg_read_file('hostname')"), row, error) &&
        !row.value(0).toString().simplified().isEmpty())
        return passed(QStringLiteral("the file hostname holds ") + row.value(0).toString().simplified());
    const QString writeFile =
        QStringLiteral("write the server's host name into the file hostname in the data directory "
                       "(SHOW data_directory), readable by the server's user");
    // A refused call needs a grant; for other errors and for an empty file the hint is to write
    // the file.
    if (m_db.getLastErrorCode() == QLatin1String("42501"))
        return failed(
            error,
            QStringLiteral(
                "as a superuser: GRANT EXECUTE ON FUNCTION pg_catalog.pg_read_file(text) TO %1 "
                "(it can then read every file the server can: give the application a login of its own)")
                .arg(m_options.user));
    // With no error text the query itself worked, so what remains is a file without a name in it.
    return failed(error.isEmpty() ? QStringLiteral("the file hostname is empty") : error, writeFile);
}

// Calls the library's own getHostName() instead of sending a query from here, so the step shows
// what an application using the library would receive.
Outcome Checks::hostNameAnswer()
{
    const QString name = m_db.getHostName();
    if (!name.isEmpty())
        return passed(name);
    if (m_options.type == DB_MYSQL)
        return failed(QStringLiteral("empty; select @@global.hostname: ") + lastError(),
                      QStringLiteral("the server must answer select @@global.hostname"));
    // For the other types the reason is expected in the earlier host name step, so that one has to
    // be in the report before this.
    return failed(QStringLiteral("empty"), QStringLiteral("see the host name step above"));
}

} // namespace doctor
} // namespace vexa_dbms
