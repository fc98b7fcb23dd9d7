#include "dialects/db_sqlite_api.h"

#include "backend/bulk_encoding.h"
#include "backend/error_texts.h"
#include "backend/sql_template.h"
#include "dialects/sqlite_handle.h"
#include "qt_compat.h"

#include <QtSql/QSqlError>

#include <sqlite3.h>

#include <vector>

namespace vexa_dbms {

namespace {

// One savepoint around the load: outside a transaction it makes the load one transaction (all
// rows or none, and one sync instead of one per row), inside one it undoes only this call's rows.
const char kSavepoint[] = "SAVEPOINT dbapi_bulk_insert";
const char kRelease[] = "RELEASE dbapi_bulk_insert";
const char kRollback[] = "ROLLBACK TO dbapi_bulk_insert";

enum class Bound { Ok, Refused, HoldsNul };

// Texts bind as UTF-8 from a buffer of the column's own: SQLite would convert UTF-16 into a new
// allocation for every value. The buffer lives until the row is stepped.
Bound bindText(sqlite3_stmt *stmt, int index, const QString &text, QByteArray &buffer)
{
    buffer.resize(0);
    // PostgreSQL and SQLite statement texts cannot carry a NUL, and the bulk path stores what
    // the statements store.
    if (bulk::appendPlainUtf8(buffer, text))
        return Bound::HoldsNul;
    const int rc = sqlite3_bind_text(stmt, index, buffer.constData(), buffer.size(), SQLITE_STATIC);
    return rc == SQLITE_OK ? Bound::Ok : Bound::Refused;
}

Bound bindValue(sqlite3_stmt *stmt, int index, const QVariant &value, QByteArray &buffer)
{
    if (qt_compat::isNull(value))
        return sqlite3_bind_null(stmt, index) == SQLITE_OK ? Bound::Ok : Bound::Refused;
    int rc;
    switch (qt_compat::typeId(value)) {
    case QMetaType::Int:
    case QMetaType::Bool: rc = sqlite3_bind_int(stmt, index, value.toInt()); break;
    case QMetaType::UInt:
    case QMetaType::LongLong: rc = sqlite3_bind_int64(stmt, index, value.toLongLong()); break;
    case QMetaType::ULongLong:
        // Qt's driver binds these as their digits; SQLite reads them by the column's affinity.
        buffer = QByteArray::number(value.toULongLong());
        rc = sqlite3_bind_text(stmt, index, buffer.constData(), buffer.size(), SQLITE_STATIC);
        break;
    case QMetaType::Double: rc = sqlite3_bind_double(stmt, index, value.toDouble()); break;
    case QMetaType::QString: return bindText(stmt, index, *static_cast<const QString *>(value.constData()), buffer);
    case QMetaType::QByteArray: {
        const QByteArray *bytes = static_cast<const QByteArray *>(value.constData());
        rc = sqlite3_bind_blob(stmt, index, bytes->constData(), bytes->size(), SQLITE_STATIC);
        break;
    }
    default: return bindText(stmt, index, value.toString(), buffer);
    }
    return rc == SQLITE_OK ? Bound::Ok : Bound::Refused;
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

    // One watch over the whole load, so that the program's stop reaches every step.
    if (!beginWatch()) {
        recordDriverFailure(QSqlError(), m_lastSqlString);
        return BulkLoad::Failed;
    }
    sqlite3_stmt *stmt = nullptr;
    const QByteArray sql = m_lastSqlString.toUtf8();
    if (sqlite3_prepare_v2(connection, sql.constData(), sql.size(), &stmt, nullptr) != SQLITE_OK) {
        endWatch();
        recordDriverFailure(dialect::sqliteError(connection), m_lastSqlString);
        sqlite3_finalize(stmt);
        return BulkLoad::Failed;
    }
    if (sqlite3_exec(connection, kSavepoint, nullptr, nullptr, nullptr) != SQLITE_OK) {
        endWatch();
        recordDriverFailure(dialect::sqliteError(connection), m_lastSqlString);
        sqlite3_finalize(stmt);
        return BulkLoad::Failed;
    }

    std::vector<QByteArray> buffers(static_cast<size_t>(columnCount));
    // Reserved, so that emptying a buffer for the next row keeps its allocation.
    for (QByteArray &buffer : buffers)
        buffer.reserve(64);
    const int rowCount = rows.size();
    QSqlError failure;
    int nulRow = -1, nulColumn = -1;
    for (int r = 0; r < rowCount && !failure.isValid() && nulRow < 0; ++r) {
        const QList<QVariant> &row = rows.at(r);
        for (int c = 0; c < columnCount; ++c) {
            const Bound bound = bindValue(stmt, c + 1, row.at(c), buffers[static_cast<size_t>(c)]);
            if (bound == Bound::HoldsNul) {
                nulRow = r;
                nulColumn = c;
                break;
            }
            if (bound == Bound::Refused) {
                failure = dialect::sqliteError(connection);
                break;
            }
        }
        if (failure.isValid() || nulRow >= 0)
            break;
        if (sqlite3_step(stmt) != SQLITE_DONE) {
            // The step's own error; reset repeats it, the rollback below would overwrite it.
            sqlite3_reset(stmt);
            failure = dialect::sqliteError(connection);
            break;
        }
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    endWatch();

    if (!failure.isValid() && nulRow < 0) {
        if (sqlite3_exec(connection, kRelease, nullptr, nullptr, nullptr) == SQLITE_OK)
            return BulkLoad::Done;
        failure = dialect::sqliteError(connection);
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
