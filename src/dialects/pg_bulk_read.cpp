#include "dialects/pg_family.h"

#include "qt_compat.h"
#include "dialects/native_client.h"

#include <QtSql/QSqlError>

#include <cstring>
#include <vector>

// bulkSelect on openGauss and Kingbase: the rows stream through COPY (...) TO STDOUT on the
// driver's own connection and are made into the values Qt's driver gives. Only result types
// whose conversion is reproduced here take this path; any other column sends the whole
// statement to Qt's driver.

namespace vexa_dbms {

namespace {

// libpq's values, stable across its versions.
const int kCommandOk = 1; // PGRES_COMMAND_OK
const int kCopyOut = 3;   // PGRES_COPY_OUT
const int kIdle = 0;      // PQTRANS_IDLE
const int kSqlState = 'C'; // PG_DIAG_SQLSTATE

// Type OIDs, fixed by the server's catalog.
enum TypeOid : unsigned int {
    kBool = 16, kName = 19, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kFloat4 = 700,
    kFloat8 = 701, kBpchar = 1042, kVarchar = 1043
};

struct PqReadClient {
    using Exec = void *(*)(void *, const char *);
    using Prepare = void *(*)(void *, const char *, const char *, int, const unsigned int *);
    using Describe = void *(*)(void *, const char *);
    using ResultStatus = int (*)(const void *);
    using Clear = void (*)(void *);
    using Count = int (*)(const void *);
    using FieldType = unsigned int (*)(const void *, int);
    using GetCopyData = int (*)(void *, char **, int);
    using FreeMem = void (*)(void *);
    using GetResult = void *(*)(void *);
    using ResultText = char *(*)(const void *);
    using ResultField = char *(*)(const void *, int);
    using ConnectionText = char *(*)(const void *);
    using Parameter = const char *(*)(const void *, const char *);
    using Transaction = int (*)(const void *);

    PqReadClient()
    {
        void *const library = dialect::loadedPqClient();
        exec = dialect::clientFunction<Exec>(library, "PQexec");
        prepare = dialect::clientFunction<Prepare>(library, "PQprepare");
        describe = dialect::clientFunction<Describe>(library, "PQdescribePrepared");
        resultStatus = dialect::clientFunction<ResultStatus>(library, "PQresultStatus");
        clear = dialect::clientFunction<Clear>(library, "PQclear");
        fieldCount = dialect::clientFunction<Count>(library, "PQnfields");
        fieldType = dialect::clientFunction<FieldType>(library, "PQftype");
        getCopyData = dialect::clientFunction<GetCopyData>(library, "PQgetCopyData");
        freeMem = dialect::clientFunction<FreeMem>(library, "PQfreemem");
        getResult = dialect::clientFunction<GetResult>(library, "PQgetResult");
        resultErrorMessage = dialect::clientFunction<ResultText>(library, "PQresultErrorMessage");
        resultErrorField = dialect::clientFunction<ResultField>(library, "PQresultErrorField");
        errorMessage = dialect::clientFunction<ConnectionText>(library, "PQerrorMessage");
        parameter = dialect::clientFunction<Parameter>(library, "PQparameterStatus");
        transaction = dialect::clientFunction<Transaction>(library, "PQtransactionStatus");
    }

    bool complete() const
    {
        return exec && prepare && describe && resultStatus && clear && fieldCount && fieldType && getCopyData
               && freeMem && getResult && resultErrorMessage && resultErrorField && errorMessage && parameter
               && transaction;
    }

    // Clears the results still due on the connection, keeping the first failure's error.
    void takeResults(void *connection, void *result, QSqlError *failure) const
    {
        while (result) {
            if (failure && !failure->isValid() && resultStatus(result) != kCommandOk)
                *failure = QSqlError(QStringLiteral("QPSQL: Unable to fetch data"),
                                     QString::fromUtf8(resultErrorMessage(result)), QSqlError::StatementError,
                                     QString::fromLatin1(resultErrorField(result, kSqlState)));
            clear(result);
            result = getResult(connection);
        }
    }

    Exec exec = nullptr;
    Prepare prepare = nullptr;
    Describe describe = nullptr;
    ResultStatus resultStatus = nullptr;
    Clear clear = nullptr;
    Count fieldCount = nullptr;
    FieldType fieldType = nullptr;
    GetCopyData getCopyData = nullptr;
    FreeMem freeMem = nullptr;
    GetResult getResult = nullptr;
    ResultText resultErrorMessage = nullptr;
    ResultField resultErrorField = nullptr;
    ConnectionText errorMessage = nullptr;
    Parameter parameter = nullptr;
    Transaction transaction = nullptr;
};

// The type Qt's driver gives a column of the OID, or Unknown where its conversion is not
// reproduced here.
int qtTypeOf(unsigned int oid)
{
    switch (oid) {
    case kBool: return QMetaType::Bool;
    case kInt2:
    case kInt4: return QMetaType::Int;
    case kInt8: return QMetaType::LongLong;
    case kFloat4:
    case kFloat8: return QMetaType::Double;
    case kName:
    case kText:
    case kBpchar:
    case kVarchar: return QMetaType::QString;
    default: return QMetaType::UnknownType;
    }
}

// COPY's text form escapes a backslash and the control characters; nothing else.
void unescapeInPlace(QByteArray &field)
{
    char *out = field.data();
    const char *in = field.constData();
    const char *const end = in + field.size();
    for (; in < end; ++in) {
        if (*in != '\\' || in + 1 == end) {
            *out++ = *in;
            continue;
        }
        switch (*++in) {
        case 'b': *out++ = '\b'; break;
        case 'f': *out++ = '\f'; break;
        case 'n': *out++ = '\n'; break;
        case 'r': *out++ = '\r'; break;
        case 't': *out++ = '\t'; break;
        case 'v': *out++ = '\v'; break;
        default: *out++ = *in; break;
        }
    }
    field.truncate(static_cast<int>(out - field.constData()));
}

// A value as Qt's driver makes it from the server's text.
QVariant valueOf(int type, const char *data, int size)
{
    if (type == QMetaType::QString) {
        if (!std::memchr(data, '\\', static_cast<size_t>(size)))
            return QVariant(QString::fromUtf8(data, size));
        QByteArray text(data, size);
        unescapeInPlace(text);
        return QVariant(QString::fromUtf8(text));
    }
    // Numbers and bools hold no escapes.
    const QByteArray bytes = QByteArray::fromRawData(data, size);
    switch (type) {
    case QMetaType::Bool: return QVariant(size > 0 && data[0] == 't');
    case QMetaType::Int: return QVariant(bytes.toInt());
    // Qt's driver gives a negative bigint as qlonglong and any other as qulonglong.
    case QMetaType::LongLong:
        return size > 0 && data[0] == '-' ? QVariant(bytes.toLongLong()) : QVariant(bytes.toULongLong());
    default: {
        bool ok = false;
        double number = bytes.toDouble(&ok);
        if (!ok) {
            if (bytes == "NaN")
                number = qQNaN();
            else if (bytes == "Infinity")
                number = qInf();
            else if (bytes == "-Infinity")
                number = -qInf();
            else
                return QVariant();
        }
        return QVariant(number);
    }
    }
}

} // namespace

RowRead CDbPgFamilyApi::readRows(const QString &sql, RowDelivery &rows, QSqlError &error)
{
    static const PqReadClient pq;
    void *const connection = dialect::nativeHandle(*m_pDatabase, "PGconn*");
    if (!connection || !pq.complete())
        return RowRead::Unavailable;
    // A describe that fails inside a transaction would abort it; COPY's text is in the
    // session's encoding, read here as UTF-8 only.
    const char *const encoding = pq.parameter(connection, "client_encoding");
    // Qt's driver sets "UNICODE", which the server reports as set.
    const bool utf8 = encoding && (qstrcmp(encoding, "UTF8") == 0 || qstrcmp(encoding, "UNICODE") == 0);
    if (pq.transaction(connection) != kIdle || !utf8)
        return RowRead::Unavailable;

    const QByteArray text = sql.toUtf8();
    void *const prepared = pq.prepare(connection, "", text.constData(), 0, nullptr);
    const bool preparedOk = prepared && pq.resultStatus(prepared) == kCommandOk;
    pq.takeResults(connection, prepared, nullptr);
    if (!preparedOk)
        return RowRead::Unavailable;
    void *const described = pq.describe(connection, "");
    std::vector<int> types;
    bool supported = described && pq.resultStatus(described) == kCommandOk;
    if (supported) {
        const int columns = pq.fieldCount(described);
        supported = columns > 0;
        for (int c = 0; supported && c < columns; ++c) {
            types.push_back(qtTypeOf(pq.fieldType(described, c)));
            supported = types.back() != QMetaType::UnknownType;
        }
    }
    pq.takeResults(connection, described, nullptr);
    if (!supported)
        return RowRead::Unavailable;

    // The line break ends a comment the statement may close with.
    void *const started = pq.exec(connection, QByteArray("COPY (" + text + "\n) TO STDOUT").constData());
    if (!started || pq.resultStatus(started) != kCopyOut) {
        // No row has been read: Qt's driver runs it and gives its own error (a trailing
        // semicolon, a statement COPY does not take).
        pq.takeResults(connection, started, nullptr);
        return RowRead::Unavailable;
    }
    pq.clear(started);

    const int columns = static_cast<int>(types.size());
    QVariantList row;
    row.reserve(columns);
    for (int c = 0; c < columns; ++c)
        row.append(QVariant());
    bool stopped = false;
    char *line = nullptr;
    int length = 0;
    while ((length = pq.getCopyData(connection, &line, 0)) > 0) {
        if (!stopped) {
            // Each line: the fields split by tabs, a newline at the end; \N is NULL.
            const char *field = line;
            const char *const end = line + (line[length - 1] == '\n' ? length - 1 : length);
            for (int c = 0; c < columns; ++c) {
                const char *stop = static_cast<const char *>(std::memchr(field, '\t', static_cast<size_t>(end - field)));
                if (!stop)
                    stop = end;
                const int size = static_cast<int>(stop - field);
                const int type = types[static_cast<size_t>(c)];
                row[c] = size == 2 && field[0] == '\\' && field[1] == 'N' ? qt_compat::nullOf(type)
                                                                          : valueOf(type, field, size);
                field = stop < end ? stop + 1 : end;
            }
            if (!rows.deliver(row)) {
                stopped = true;
                stopSendingRows();
            }
        }
        pq.freeMem(line);
    }
    QSqlError failure;
    pq.takeResults(connection, pq.getResult(connection), &failure);
    if (length == -2 && !failure.isValid())
        failure = QSqlError(QStringLiteral("QPSQL: Unable to fetch data"),
                            QString::fromUtf8(pq.errorMessage(connection)), QSqlError::ConnectionError);
    // After the caller's stop, the cancel's error is the expected end.
    if (stopped || !failure.isValid())
        return RowRead::Done;
    error = failure;
    return RowRead::Failed;
}

} // namespace vexa_dbms
