/*
 * Questions the server over the open connection: version, character set, string rules, schema,
 * host name and the role of each node. A check picks its SQL by database type, reads one row
 * through fetch() and turns it into a passed, warned or failed outcome, with a hint where
 * something can be done. They share the connection m_db, and some read its last error code after a
 * fetch(), so no other statement may come between the two. nodeRole() is the exception: it opens a
 * separate connection to the node it is asked about.
 */
#include "checks_impl.h"
#include "driver_messages.h"
#include "masking.h"

#include <QtCore/QRegularExpression>
#include <QtSql/QSqlQuery>

namespace vexa_dbms {
namespace doctor {

Outcome Checks::serverVersion()
{
    // MySQL keeps this statement; the other types replace it below.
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

Outcome Checks::characterSet()
{
    QVariantList row;
    QString error;
    switch (m_options.type) {
    case DB_MYSQL: {
        // Only the connection's character set decides the outcome; the database default is shown
        // for information.
        if (!fetch(QStringLiteral("select @@character_set_connection, @@character_set_database"), row, error))
            return failed(error, openHint());
        const QString connection = row.value(0).toString();
        const QString detail =
            QStringLiteral("connection %1, database default %2").arg(connection, row.value(1).toString());
        // The exact name is tested first, because "utf8mb4" also starts with "utf8". What is left
        // for the prefix test, such as utf8mb3, passes with a remark; latin1 falls through to the
        // failure.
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
        // The client encoding alone decides. A server with another encoding still passes, since
        // the server converts between the two.
        if (row.value(0).toString() == QLatin1String("UTF8"))
            return passed(detail);
        return failed(
            detail,
            QStringLiteral("Qt's driver asks for UTF8 at connect; remove what resets client_encoding "
                           "(PGCLIENTENCODING, ALTER ROLE ... SET client_encoding)"));
    }
    case DB_SQLITE:
        // For SQLite and Oracle the encoding is only reported: whatever the server answers passes.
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

// Reports how the server reads backslashes next to what the library's escaping writes. It fails
// only when a query fails; the mode itself is not judged.
Outcome Checks::stringMode()
{
    // Stands for the types that neither branch below queries.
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
    const QString written = QLatin1Char('\'') + m_db.convertQuoteMarks(sample) + QLatin1Char('\'');
    // The sample has one apostrophe and one single backslash, so two backslashes in a row can only
    // come from the escaping: 'a''b\\c' means both are doubled, 'a''b\c' only the apostrophe.
    const QString doubled = written.contains(QLatin1String("\\\\"))
        ? QStringLiteral("backslashes and apostrophes")
        : QStringLiteral("apostrophes");
    // One arg() call with all four values fills the places in a single pass, so a percent sign
    // inside a value is not taken for a place.
    return passed(QStringLiteral("%1; values are written with %2 doubled: %3 as %4")
                      .arg(mode, doubled, sample, written));
}

// The first schema of the search path that open() set: kelmoran, or --option schema's first name.
QString Checks::firstSchema() const
{
    // Must match the start of m_searchPathSql letter for letter in length: mid() cuts by count and
    // does not compare. The rest is the list of schemas with its closing semicolon.
    const QString prefix = QStringLiteral("SET search_path TO ");
    QString list = m_searchPathSql.mid(prefix.size());
    list.chop(1); // ";"
    if (list.startsWith(QLatin1Char('"'))) {
        QString name;
        for (int i = 1; i < list.size(); ++i) {
            if (list.at(i) == QLatin1Char('"')) {
                // Inside a quoted name two quotes stand for one, and a single quote ends the name.
                // The list "my ""x""", public gives my "x"; a comma inside the quotes is part of
                // the name.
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
    // An unquoted name runs to the first comma: "kelmoran, public" gives kelmoran.
    return list.section(QLatin1Char(','), 0, 0).trimmed();
}

Outcome Checks::kelmoranSchema()
{
    const QString schema = firstSchema();
    QVariantList row;
    QString error;
    // The left join from a one-row select yields a row even when the schema is missing: n.oid is
    // then null, the first column false, and coalesce turns the null privileges into false.
    // Without it a missing schema would give no row at all.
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
    // The hints are SQL to paste, so the name needs identifier quoting here, unlike the string
    // literal in the query above: kelmoran stays bare, my"x becomes "my""x".
    const QString sqlName =
        plain ? schema : QLatin1Char('"') + QString(schema).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
    // current_schema() is null when no schema of the search path can be used; the query makes that
    // an empty text, shown as "none".
    const QString path =
        QStringLiteral("search_path = %1, current schema %2")
            .arg(row.value(3).toString(),
                 row.value(4).toString().isEmpty() ? QStringLiteral("none") : row.value(4).toString());
    // Existence is tested before the privilege, because a missing schema also reads as not usable
    // and a GRANT on it would fail.
    if (!row.value(0).toBool())
        return failed(
            QStringLiteral("schema %1 does not exist in database %2; %3").arg(schema, m_options.database, path),
            QStringLiteral("as the database owner: CREATE SCHEMA %2 AUTHORIZATION %1; or create it and "
                           "GRANT USAGE, CREATE ON SCHEMA %2 TO %1")
                .arg(user, sqlName));
    if (!row.value(1).toBool())
        return failed(QStringLiteral("schema %2 exists, but %1 may not use it; %3").arg(user, schema, path),
                      QStringLiteral("GRANT USAGE, CREATE ON SCHEMA %2 TO %1").arg(user, sqlName));
    // A missing CREATE privilege does not fail the step; the text then just leaves out that tables
    // can be created.
    return passed(
        QStringLiteral("%4 exists, %1 may use it%2; %3")
            .arg(user, row.value(2).toBool() ? QStringLiteral(" and create tables in it") : QString(), path, schema));
}

Outcome Checks::hostNameFunction()
{
    QVariantList row;
    QString error;
    // A query that runs but returns null or empty text is not enough. error is then empty, and the
    // last return supplies its own wording.
    if (fetch(QStringLiteral("select get_hostname()"), row, error) && !row.value(0).toString().isEmpty())
        return passed(QStringLiteral("get_hostname() = ") + row.value(0).toString());
    // 42501 is PostgreSQL's code for insufficient privilege: the function exists and needs only a
    // grant, so the advice to create it is kept for other failures.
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

// PostgreSQL takes the relative path from its data directory. simplified() removes the line break
// at the end, so a file with "db1" and a newline reports db1, and a file of blanks counts as
// empty.
Outcome Checks::hostNameFile()
{
    QVariantList row;
    QString error;
    if (fetch(QStringLiteral("SELECT pg_read_file('hostname')"), row, error) &&
        !row.value(0).toString().simplified().isEmpty())
        return passed(QStringLiteral("the file hostname holds ") + row.value(0).toString().simplified());
    const QString writeFile =
        QStringLiteral("write the server's host name into the file hostname in the data directory "
                       "(SHOW data_directory), readable by the server's user");
    // Here the role lacks the right to call the function, so writing the file would not help.
    if (m_db.getLastErrorCode() == QLatin1String("42501"))
        return failed(
            error,
            QStringLiteral(
                "as a superuser: GRANT EXECUTE ON FUNCTION pg_catalog.pg_read_file(text) TO %1 "
                "(it can then read every file the server can: give the application a login of its own)")
                .arg(m_options.user));
    return failed(error.isEmpty() ? QStringLiteral("the file hostname is empty") : error, writeFile);
}

// Asks each node for its role and joins the answers into one detail. A node that is down gives a
// warning and never a failure, so a partly working cluster does not make the step fail.
Outcome Checks::nodeRoles()
{
    QStringList roles;
    bool allHealthy = true;
    for (const Node &node : m_nodes) {
        bool healthy = false;
        QString role;
        // A node that does not resolve or takes no connections keeps healthy false, and no login
        // is tried on it.
        if (node.addresses.isEmpty())
            role = QStringLiteral("does not resolve");
        else if (!node.accepts)
            role = QStringLiteral("takes no connections");
        else
            role = nodeRole(node.name, healthy);
        allHealthy = allHealthy && healthy;
        roles << node.name + QStringLiteral(": ") + role;
    }
    QString detail = roles.join(QStringLiteral("; "));
    // Says which node the shared connection reached. inet_server_addr() is null over a Unix
    // socket, hence the coalesce. If the query fails, the detail just lacks this part.
    if (isPostgresFamily(m_options.type)) {
        QVariantList row;
        QString error;
        if (fetch(QStringLiteral("select coalesce(host(inet_server_addr()), 'a local socket')"), row, error))
            detail += QStringLiteral("; open() landed on ") + row.value(0).toString();
    }
    if (allHealthy)
        return passed(detail);
    // Matches the wording of nodeRole(), so its "standby" must stay in step with this test. A
    // primary with standbys has the word too, but as the only node it is healthy and has passed
    // above.
    if (m_nodes.size() == 1 && isPostgresFamily(m_options.type) && detail.contains(QLatin1String("standby")))
        return warned(detail, QStringLiteral("the only node is a standby in recovery mode: reads work, every write "
                                             "fails with 25006 (read-only transaction). ") +
                                  toThePrimary());
    return warned(detail, QStringLiteral("open() works through the nodes that answer, but the cluster is not whole: "
                                         "bring the node named above back (it is down, not synced or apart "
                                         "from the cluster's primary component) before it is needed"));
}

// Describes one node in words and sets healthy. It starts as false, so the early returns for a
// failed open() or an unreadable role leave the node unhealthy.
QString Checks::nodeRole(const QString &node, bool &healthy)
{
    healthy = false;
    CDbBaseApi db(CDbPara(m_options.type, node, m_options.database, m_options.user, m_password.text, m_options.port));
    // Exactly this node, a standby too: the list's own target_session_attrs would pass it over.
    QStringList options;
    for (const QString &entry : libraryOptions())
        if (!entry.trimmed().startsWith(QLatin1String("target_session_attrs")))
            options << entry;
    db.setConnectOptions(options.join(QLatin1Char(';')));
    // Declared outside the block, whose end destroys dropped as soon as open() is done, so later
    // driver messages are not caught by it.
    bool opened;
    {
        const DriverMessages dropped; // the options step reported them: no value reaches stderr
        opened = db.open();
    }
    // An error from connecting can repeat the connection text, so the password is masked before
    // the text enters the report.
    if (!opened)
        return QStringLiteral("open() fails: ") + maskPassword(db.getLastErrorString().simplified(), m_password.text);
    QSqlQuery query;
    if (m_options.type == DB_MYSQL) {
        // Filled with lower-case names, so the lookups below do not depend on the server's
        // spelling. A server without Galera returns no rows and leaves the map empty.
        QMap<QString, QString> status;
        if (db.execute(QStringLiteral("SHOW GLOBAL STATUS WHERE Variable_name IN ('wsrep_cluster_status', "
                                      "'wsrep_local_state_comment', 'wsrep_cluster_size', 'wsrep_ready')"),
                       query))
            while (query.next())
                status.insert(query.value(0).toString().toLower(), query.value(1).toString());
        // Goes into the text only; being read-only does not make a node unhealthy here.
        const bool readOnly = db.execute(QStringLiteral("select @@global.read_only"), query) && query.next() &&
            query.value(0).toInt() == 1;
        const QString writes = readOnly ? QStringLiteral("read-only") : QStringLiteral("writable");
        // Without a local state, or with an empty cluster status, the node counts as a single
        // server and there is no cluster state to judge.
        if (!status.contains(QStringLiteral("wsrep_local_state_comment")) ||
            status.value(QStringLiteral("wsrep_cluster_status")).isEmpty()) {
            healthy = true;
            return QStringLiteral("a single server (no Galera), %1").arg(writes);
        }
        const QString state = status.value(QStringLiteral("wsrep_local_state_comment"));
        const QString component = status.value(QStringLiteral("wsrep_cluster_status"));
        const QString ready = status.value(QStringLiteral("wsrep_ready"));
        // All three must hold. A node in state Donor/Desynced is unhealthy even with component
        // Primary and ready ON. The cluster size is only shown, so a missing member is not noticed
        // here but through its own entry in the node list.
        healthy = state == QLatin1String("Synced") && component == QLatin1String("Primary") && ready == QLatin1String("ON");
        return QStringLiteral("Galera %1, component %2 of %3 nodes, ready %4, %5")
            .arg(state, component, status.value(QStringLiteral("wsrep_cluster_size")), ready, writes);
    }
    // MySQL has returned by now. The subselect brings the recovery state and the number of
    // standbys in one row.
    if (!db.execute(QStringLiteral("select pg_is_in_recovery(), (select count(*) from pg_stat_replication)"), query) ||
        !query.next())
        return QStringLiteral("its role cannot be read: ") + maskPassword(db.getLastErrorString().simplified(), m_password.text);
    if (query.value(0).toBool()) {
        // A standby is in order beside other nodes, but as the only node it leaves nowhere to
        // write, and nodeRoles() then warns.
        healthy = m_nodes.size() > 1;
        return QStringLiteral("standby (in recovery mode: reads only)");
    }
    healthy = true;
    // pg_stat_replication has a row for each connected WAL sender, so a standby that is down is
    // not counted.
    const int standbys = query.value(1).toInt();
    return standbys == 0 ? QStringLiteral("primary (writable)")
                         : QStringLiteral("primary (writable), %1 standby%2 streaming from it")
                               .arg(standbys)
                               .arg(standbys == 1 ? "" : "s");
}

// Calls the library's own getHostName(), whose empty result carries no reason. MySQL therefore
// adds the last error of the connection, while the other types point to the host name step that
// ran before.
Outcome Checks::hostNameAnswer()
{
    const QString name = m_db.getHostName();
    if (!name.isEmpty())
        return passed(name);
    if (m_options.type == DB_MYSQL)
        return failed(QStringLiteral("empty; select @@global.hostname: ") + lastError(),
                      QStringLiteral("the server must answer select @@global.hostname"));
    return failed(QStringLiteral("empty"), QStringLiteral("see the host name step above"));
}

} // namespace doctor
} // namespace vexa_dbms
