#include "dialects/db_sqlite_api.h"

#include "backend/error_texts.h"
#include "backend/sql_template.h"
#include "dialects/sqlite_handle.h"

#include <QtCore/QCoreApplication>
#include <QtSql/QSqlError>

#include <sqlite3.h>

#include <limits>
#include <vector>

namespace vexa_dbms {

namespace {

// One savepoint around the load: outside a transaction it makes the load one transaction (all
// rows or none, and one sync instead of one per row), inside one it undoes only this call's rows.
const char kSavepoint[] = "SAVEPOINT dbapi_bulk_insert";
const char kRelease[] = "RELEASE dbapi_bulk_insert";
const char kRollback[] = "ROLLBACK TO dbapi_bulk_insert";

enum class Bound { Ok, Refused, HoldsNul };

// The first unit that is half of no pair, or end; NUL found on the way is reported too.
const QChar *scanText(const QChar *p, const QChar *end, bool &nul)
{
    for (; p < end; ++p) {
        const ushort unit = p->unicode();
        if (unit == 0) {
            nul = true;
        } else if (p->isSurrogate()) {
            if (p->isHighSurrogate() && p + 1 < end && p[1].isLowSurrogate())
                ++p;
            else
                return p;
        }
    }
    return end;
}

// Texts bind as the driver binds them (UTF-16, the row's own storage), made valid UTF-16 first
// where needed; the fixed copy lives in spare until the row is stepped.
Bound bindText(sqlite3_stmt *stmt, int index, const QString &text, QString &spare,
               sqlite3_destructor_type lifetime = SQLITE_STATIC)
{
    const QChar *const begin = text.constData();
    const QChar *const end = begin + text.size();
    bool nul = false;
    const QChar *lone = scanText(begin, end, nul);
    const QString *bound = &text;
    if (lone != end) {
        spare = text;
        QChar *const data = spare.data();
        while (lone < end) {
            data[lone - begin] = QChar(QChar::ReplacementCharacter);
            lone = scanText(lone + 1, end, nul);
        }
        bound = &spare;
    }
    // PostgreSQL and SQLite statement texts cannot carry a NUL, and the bound path stores what
    // the statements store.
    if (nul)
        return Bound::HoldsNul;
    const int rc = sqlite3_bind_text16(stmt, index, bound->utf16(), bound->size() * 2,
                                       bound == &spare ? SQLITE_STATIC : lifetime);
    return rc == SQLITE_OK ? Bound::Ok : Bound::Refused;
}

Bound bindValue(sqlite3_stmt *stmt, int index, const QVariant &value, QString &spare)
{
    if (value.isNull())
        return sqlite3_bind_null(stmt, index) == SQLITE_OK ? Bound::Ok : Bound::Refused;
    int rc;
    switch (static_cast<int>(value.type())) {
    case QVariant::Int:
    case QVariant::Bool: rc = sqlite3_bind_int(stmt, index, value.toInt()); break;
    case QVariant::UInt:
    case QVariant::LongLong: rc = sqlite3_bind_int64(stmt, index, value.toLongLong()); break;
    case QVariant::ULongLong: {
        const qulonglong number = value.toULongLong();
        if (number > static_cast<qulonglong>(std::numeric_limits<sqlite3_int64>::max())) {
            // Above the integer range SQLite reads the digits by the column's affinity.
            spare = QString::number(number);
            rc = sqlite3_bind_text16(stmt, index, spare.utf16(), spare.size() * 2, SQLITE_STATIC);
        } else {
            rc = sqlite3_bind_int64(stmt, index, static_cast<sqlite3_int64>(number));
        }
        break;
    }
    case QVariant::Double: rc = sqlite3_bind_double(stmt, index, value.toDouble()); break;
    case QVariant::String: return bindText(stmt, index, *static_cast<const QString *>(value.constData()), spare);
    case QVariant::ByteArray: {
        const QByteArray *bytes = static_cast<const QByteArray *>(value.constData());
        rc = sqlite3_bind_blob(stmt, index, bytes->constData(), bytes->size(), SQLITE_STATIC);
        break;
    }
    default:
        // A text made here: SQLite copies it.
        return bindText(stmt, index, value.toString(), spare, SQLITE_TRANSIENT);
    }
    return rc == SQLITE_OK ? Bound::Ok : Bound::Refused;
}

// The error as Qt's driver reports it: SQLite's message, its basic code as the native code.
QSqlError sqliteError(sqlite3 *connection)
{
    const int code = sqlite3_errcode(connection);
    return QSqlError(QCoreApplication::translate("QSQLiteResult", "Unable to fetch row"),
                     QString::fromUtf8(sqlite3_errmsg(connection)), QSqlError::ConnectionError,
                     QString::number(code));
}

} // namespace

BulkLoad CDbSQLiteApi::bulkLoad(const QString &tableName, const QList<QString> &colNames,
                                                 const QList<QList<QVariant>> &rows)
{
    sqlite3 *const connection = dialect::linkedSqliteHandle(*m_pDatabase);
    if (!connection)
        return BulkLoad::Unavailable;

    const int columnCount = colNames.size();
    QString placeholders;
    placeholders.reserve(2 * columnCount);
    for (int c = 0; c < columnCount; ++c)
        placeholders += c ? QLatin1String(",?") : QLatin1String("?");
    m_lastSqlString = fillTemplate(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)"),
                                   {addQuoteMarks(tableName), buildColumnList(colNames), placeholders});

    sqlite3_stmt *stmt = nullptr;
    const QByteArray sql = m_lastSqlString.toUtf8();
    if (sqlite3_prepare_v2(connection, sql.constData(), sql.size(), &stmt, nullptr) != SQLITE_OK) {
        recordDriverFailure(sqliteError(connection), m_lastSqlString);
        sqlite3_finalize(stmt);
        return BulkLoad::Failed;
    }
    if (sqlite3_exec(connection, kSavepoint, nullptr, nullptr, nullptr) != SQLITE_OK) {
        recordDriverFailure(sqliteError(connection), m_lastSqlString);
        sqlite3_finalize(stmt);
        return BulkLoad::Failed;
    }

    std::vector<QString> spare(static_cast<size_t>(columnCount));
    const int rowCount = rows.size();
    QSqlError failure;
    int nulRow = -1, nulColumn = -1;
    for (int r = 0; r < rowCount && !failure.isValid() && nulRow < 0; ++r) {
        const QList<QVariant> &row = rows.at(r);
        for (int c = 0; c < columnCount; ++c) {
            const Bound bound = bindValue(stmt, c + 1, row.at(c), spare[static_cast<size_t>(c)]);
            if (bound == Bound::HoldsNul) {
                nulRow = r;
                nulColumn = c;
                break;
            }
            if (bound == Bound::Refused) {
                failure = sqliteError(connection);
                break;
            }
        }
        if (failure.isValid() || nulRow >= 0)
            break;
        if (sqlite3_step(stmt) != SQLITE_DONE) {
            // The step's own error; reset repeats it, the rollback below would overwrite it.
            sqlite3_reset(stmt);
            failure = sqliteError(connection);
            break;
        }
        sqlite3_reset(stmt);
        for (QString &text : spare)
            text.clear();
    }
    sqlite3_finalize(stmt);

    if (!failure.isValid() && nulRow < 0) {
        if (sqlite3_exec(connection, kRelease, nullptr, nullptr, nullptr) == SQLITE_OK)
            return BulkLoad::Done;
        failure = sqliteError(connection);
    }
    // A failed step can have ended the transaction already; then there is no savepoint left.
    sqlite3_exec(connection, kRollback, nullptr, nullptr, nullptr);
    sqlite3_exec(connection, kRelease, nullptr, nullptr, nullptr);
    if (nulRow >= 0) {
        recordOwnFailure(fillTemplate(errortext::bulkValueHoldsNul(),
                                      {QString::number(nulRow + 1), QString::number(nulColumn + 1)}));
    } else {
        recordDriverFailure(failure, m_lastSqlString);
    }
    return BulkLoad::Failed;
}

} // namespace vexa_dbms
