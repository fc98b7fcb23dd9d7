#include "dialects/pg_copy_load.h"

#include "backend/bulk_encoding.h"
#include "dialects/native_client.h"

#include <QtSql/QSqlDatabase>

namespace vexa_dbms {
namespace dialect {

namespace {

// libpq's values, stable across its versions.
const int kCommandOk = 1;  // PGRES_COMMAND_OK
const int kCopyIn = 4;     // PGRES_COPY_IN
const int kSqlState = 'C'; // PG_DIAG_SQLSTATE

struct PqCopyClient {
    using Exec = void *(*)(void *, const char *);
    using ResultStatus = int (*)(const void *);
    using Clear = void (*)(void *);
    using PutCopyData = int (*)(void *, const char *, int);
    using PutCopyEnd = int (*)(void *, const char *);
    using GetResult = void *(*)(void *);
    using ResultText = char *(*)(const void *);
    using ResultField = char *(*)(const void *, int);
    using ConnectionText = char *(*)(const void *);

    PqCopyClient()
    {
        // A null library leaves every pointer null, which complete() then reports.
        void *const library = loadedPqClient();
        exec = clientFunction<Exec>(library, "PQexec");
        resultStatus = clientFunction<ResultStatus>(library, "PQresultStatus");
        clear = clientFunction<Clear>(library, "PQclear");
        putCopyData = clientFunction<PutCopyData>(library, "PQputCopyData");
        putCopyEnd = clientFunction<PutCopyEnd>(library, "PQputCopyEnd");
        getResult = clientFunction<GetResult>(library, "PQgetResult");
        resultErrorMessage = clientFunction<ResultText>(library, "PQresultErrorMessage");
        resultErrorField = clientFunction<ResultField>(library, "PQresultErrorField");
        errorMessage = clientFunction<ConnectionText>(library, "PQerrorMessage");
    }

    bool complete() const
    {
        return exec && resultStatus && clear && putCopyData && putCopyEnd && getResult
               && resultErrorMessage && resultErrorField && errorMessage;
    }

    Exec exec;
    ResultStatus resultStatus;
    Clear clear;
    PutCopyData putCopyData;
    PutCopyEnd putCopyEnd;
    GetResult getResult;
    ResultText resultErrorMessage;
    ResultField resultErrorField;
    ConnectionText errorMessage;
};

// A null sqlState gives an empty native code, which pgErrorKind maps to ERR_OTHER; "23505" would
// give ERR_DUPLICATE_KEY.
QSqlError copyError(const QString &serverText, const char *sqlState)
{
    return QSqlError(QStringLiteral("QPSQL: Unable to copy rows"), serverText.trimmed(),
                     QSqlError::StatementError, QString::fromLatin1(sqlState));
}

} // namespace

BulkOutcome pgCopyIn(const QSqlDatabase &db, const QString &statement,
                     const QList<QList<QVariant>> &rows, int columnCount, const QTimeZone &sessionZone,
                     const std::function<void()> &progress)
{
    void *const connection = nativeHandle(db, "PGconn*");
    if (!connection)
        return {BulkLoad::Unavailable, {}};
    static const PqCopyClient pq;
    if (!pq.complete())
        return {BulkLoad::Unavailable, {}};

    // The first failure wins: it is the server's reason, later results only repeat it.
    QSqlError failure;
    const auto takeResults = [&](void *result) {
        while (result) {
            if (!failure.isValid() && pq.resultStatus(result) != kCommandOk)
                failure = copyError(QString::fromUtf8(pq.resultErrorMessage(result)),
                                    pq.resultErrorField(result, kSqlState));
            pq.clear(result);
            result = pq.getResult(connection);
        }
    };

    void *const started = pq.exec(connection, statement.toUtf8().constData());
    if (!started || pq.resultStatus(started) != kCopyIn) {
        if (started)
            takeResults(started);
        if (!failure.isValid())
            failure = copyError(QString::fromUtf8(pq.errorMessage(connection)), nullptr);
        return {BulkLoad::Failed, failure};
    }
    pq.clear(started);

    bulk::LineStream lines(rows, columnCount, bulk::LineFormat::PostgresCopy, sessionZone);
    QByteArray chunk;
    bool sent = true;
    while (sent && lines.next(chunk)) {
        sent = pq.putCopyData(connection, chunk.constData(), chunk.size()) == 1;
        if (sent)
            progress();
    }
    // A copy ended with an error text is rolled back by the server, whatever arrived.
    pq.putCopyEnd(connection, sent ? nullptr : "bulkInsert stopped sending");
    takeResults(pq.getResult(connection));
    if (!sent && !failure.isValid())
        failure = copyError(QString::fromUtf8(pq.errorMessage(connection)), nullptr);
    if (failure.isValid())
        return {BulkLoad::Failed, failure};
    return {BulkLoad::Done, {}};
}

} // namespace dialect
} // namespace vexa_dbms
