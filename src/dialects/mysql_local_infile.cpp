#include "dialects/mysql_local_infile.h"

#include "backend/bulk_encoding.h"
#include "dialects/native_client.h"

#include <QtCore/QVariant>
#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlQuery>

#include <cstring>

namespace vexa_dbms {
namespace dialect {

namespace {

using InfileInit = int (*)(void **, const char *, void *);
using InfileRead = int (*)(void *, char *, unsigned int);
using InfileEnd = void (*)(void *);
using InfileError = int (*)(void *, char *, unsigned int);

struct MysqlInfileClient {
    using SetHandler = void (*)(void *, InfileInit, InfileRead, InfileEnd, InfileError, void *);
    using SetDefault = void (*)(void *);
    using WarningCount = unsigned int (*)(void *);

    MysqlInfileClient()
        : setHandler(clientFunction<SetHandler>(loadedMysqlClient(), "mysql_set_local_infile_handler")),
          setDefault(clientFunction<SetDefault>(loadedMysqlClient(), "mysql_set_local_infile_default")),
          warningCount(clientFunction<WarningCount>(loadedMysqlClient(), "mysql_warning_count"))
    {
    }

    bool complete() const { return setHandler && setDefault && warningCount; }

    SetHandler setHandler;
    SetDefault setDefault;
    WarningCount warningCount;
};

// Errors that refuse LOCAL before any data is read: the server's local_infile=0 (1148; MariaDB
// 10.5 and later 4166), a client with local infile off (MySQL's 2068 and 3948; MariaDB
// Connector/C's 2000 "Load data local infile forbidden", after it sent the server an empty file).
bool refusesLocalInfile(const QString &code)
{
    return code == QLatin1String("1148") || code == QLatin1String("4166") || code == QLatin1String("2000")
           || code == QLatin1String("2068") || code == QLatin1String("3948");
}

// The data of one call: asked for once, in the client's buffer sizes, encoded as it goes.
struct InfileSource {
    InfileSource(const QList<QList<QVariant>> &rows, int columnCount, const std::function<void()> &progress)
        : lines(rows, columnCount, bulk::LineFormat::MysqlLoadData), progress(progress)
    {
    }

    bulk::LineStream lines;
    const std::function<void()> &progress;
    QByteArray chunk;
    int offset = 0;
    bool asked = false;
    bool refusedSecondRequest = false;
};

int infileInit(void **state, const char *, void *data)
{
    *state = data;
    InfileSource *const source = static_cast<InfileSource *>(data);
    // The rows go out once; a server that asks again gets an error, never a file.
    if (source->asked) {
        source->refusedSecondRequest = true;
        return 1;
    }
    source->asked = true;
    return 0;
}

int infileRead(void *state, char *buffer, unsigned int length)
{
    InfileSource *const source = static_cast<InfileSource *>(state);
    if (source->refusedSecondRequest)
        return -1;
    unsigned int written = 0;
    while (written < length) {
        if (source->offset >= source->chunk.size()) {
            // The client asks for more once it has sent the last part: the server reads on.
            if (!source->chunk.isEmpty())
                source->progress();
            source->offset = 0;
            if (!source->lines.next(source->chunk))
                break;
        }
        const unsigned int part = qMin(length - written,
                                       static_cast<unsigned int>(source->chunk.size() - source->offset));
        std::memcpy(buffer + written, source->chunk.constData() + source->offset, part);
        written += part;
        source->offset += static_cast<int>(part);
    }
    return static_cast<int>(written);
}

void infileEnd(void *) {}

int infileError(void *, char *message, unsigned int length)
{
    static const char text[] = "bulkInsert serves its rows once";
    if (length > 0) {
        std::strncpy(message, text, length - 1);
        message[length - 1] = '\0';
    }
    return 2000; // CR_UNKNOWN_ERROR
}

// The client's own handler is back whatever happens in between.
class HandlerScope
{
public:
    HandlerScope(const MysqlInfileClient &client, void *connection, InfileSource &source)
        : m_client(client), m_connection(connection)
    {
        m_client.setHandler(m_connection, infileInit, infileRead, infileEnd, infileError, &source);
    }
    ~HandlerScope() { m_client.setDefault(m_connection); }
    HandlerScope(const HandlerScope &) = delete;
    HandlerScope &operator=(const HandlerScope &) = delete;

private:
    const MysqlInfileClient &m_client;
    void *const m_connection;
};

QSqlError loadError(const QString &serverText, const QString &code)
{
    return QSqlError(QStringLiteral("QMYSQL: Unable to execute query"), serverText,
                     QSqlError::StatementError, code);
}

// What the server did instead of storing every row as sent: its first error or warning that
// insert() would have failed on. A note (a value rounded to the column's scale) never fails
// insert(); a warning fails it only in a strict sql_mode, where LOCAL turns the refusal into a
// warning and stores a changed value. No such warning: an invalid error.
QSqlError firstRefusal(const QSqlDatabase &db, bool strict)
{
    QSqlQuery warnings(db);
    if (!warnings.exec(QStringLiteral("SHOW WARNINGS")))
        return loadError(QStringLiteral("LOAD DATA warned"), QString());
    while (warnings.next()) {
        if (warnings.value(0).toString().compare(QLatin1String("Note"), Qt::CaseInsensitive) == 0)
            continue;
        if (strict || warnings.value(0).toString().compare(QLatin1String("Error"), Qt::CaseInsensitive) == 0)
            return loadError(warnings.value(2).toString(), warnings.value(1).toString());
    }
    return QSqlError();
}

// A load is all or nothing: outside a transaction it runs in one of its own, inside one under a
// savepoint, so that a failure leaves none of its rows (in tables that can roll back). Servers
// without @@in_transaction (MySQL's) get no enclosure.
class LoadEnclosure
{
public:
    explicit LoadEnclosure(const QSqlDatabase &db) : m_db(db)
    {
        QSqlQuery state(db);
        if (state.exec(QStringLiteral("SELECT @@in_transaction, @@sql_mode")) && state.next()) {
            m_strict = state.value(1).toString().contains(QLatin1String("STRICT_"));
            m_kind = state.value(0).toInt() != 0 ? Savepoint : OwnTransaction;
        } else if (state.exec(QStringLiteral("SELECT @@sql_mode")) && state.next()) {
            m_strict = state.value(0).toString().contains(QLatin1String("STRICT_"));
        }
        if (m_kind != None && !run(m_kind == OwnTransaction ? "START TRANSACTION" : "SAVEPOINT dbapi_bulk_insert"))
            m_kind = None;
    }
    LoadEnclosure(const LoadEnclosure &) = delete;
    LoadEnclosure &operator=(const LoadEnclosure &) = delete;

    bool strict() const { return m_strict; }
    // An error when the rows did not become part of the session's work for good.
    QSqlError keep()
    {
        if (m_kind == OwnTransaction && !run("COMMIT"))
            return m_lastError;
        if (m_kind == Savepoint)
            run("RELEASE SAVEPOINT dbapi_bulk_insert");
        m_kind = None;
        return QSqlError();
    }
    void discard()
    {
        // A deadlock has already ended the caller's transaction, savepoint and all.
        if (m_kind != None)
            run(m_kind == OwnTransaction ? "ROLLBACK" : "ROLLBACK TO SAVEPOINT dbapi_bulk_insert");
        m_kind = None;
    }

private:
    bool run(const char *sql)
    {
        QSqlQuery query(m_db);
        const bool ran = query.exec(QLatin1String(sql));
        m_lastError = query.lastError();
        return ran;
    }

    enum Kind { None, OwnTransaction, Savepoint };
    const QSqlDatabase &m_db;
    Kind m_kind = None;
    bool m_strict = true;
    QSqlError m_lastError;
};

} // namespace

BulkOutcome mysqlLoadDataLocal(const QSqlDatabase &db, const QString &statement,
                               const QList<QList<QVariant>> &rows, int columnCount,
                               const std::function<void()> &progress)
{
    void *const connection = nativeHandle(db, "MYSQL*");
    if (!connection)
        return {BulkLoad::Unavailable, {}};
    static const MysqlInfileClient client;
    if (!client.complete())
        return {BulkLoad::Unavailable, {}};

    LoadEnclosure enclosure(db);
    InfileSource source(rows, columnCount, progress);
    QSqlQuery query(db);
    bool ran;
    {
        const HandlerScope scope(client, connection, source);
        ran = query.exec(statement);
    }
    if (!ran) {
        const QSqlError error = query.lastError();
        enclosure.discard();
        // The handler never ran, so no row reached the server: the rows form can send them all.
        if (!source.asked && refusesLocalInfile(error.nativeErrorCode()))
            return {BulkLoad::Unavailable, {}};
        return {BulkLoad::Failed, error};
    }
    const qint64 taken = query.numRowsAffected();
    QSqlError refusal;
    if (client.warningCount(connection) > 0)
        refusal = firstRefusal(db, enclosure.strict());
    if (!refusal.isValid() && taken != rows.size())
        refusal = loadError(QStringLiteral("LOAD DATA took %1 of %2 rows").arg(taken).arg(rows.size()), QString());
    if (refusal.isValid()) {
        enclosure.discard();
        return {BulkLoad::Failed, refusal};
    }
    const QSqlError kept = enclosure.keep();
    if (kept.isValid())
        return {BulkLoad::Failed, kept};
    return {BulkLoad::Done, {}};
}

} // namespace dialect
} // namespace vexa_dbms
