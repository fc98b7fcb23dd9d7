#include "dialects/db_sqlite_api.h"

#include "qt_compat.h"
#include "dialects/sqlite_handle.h"

#include <sqlite3.h>

namespace vexa_dbms {

namespace {

bool isAscii(const char *text, int length)
{
    unsigned char any = 0;
    for (int i = 0; i < length; ++i)
        any |= static_cast<unsigned char>(text[i]);
    return any < 0x80;
}

// A column's value as Qt's SQLite driver makes it: by the value's own storage class, a float by
// the precision policy, a text from SQLite's UTF-16.
QVariant columnValue(sqlite3_stmt *stmt, int column, QSql::NumericalPrecisionPolicy policy)
{
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER: return QVariant(static_cast<qlonglong>(sqlite3_column_int64(stmt, column)));
    case SQLITE_FLOAT:
        switch (policy) {
        case QSql::LowPrecisionInt32: return QVariant(sqlite3_column_int(stmt, column));
        case QSql::LowPrecisionInt64: return QVariant(static_cast<qlonglong>(sqlite3_column_int64(stmt, column)));
        default: return QVariant(sqlite3_column_double(stmt, column));
        }
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, column)),
                                   sqlite3_column_bytes(stmt, column)));
    case SQLITE_NULL: return qt_compat::nullOf(QMetaType::QString);
    default: break;
    }
    // ASCII reads the same through either of SQLite's encodings and is the common case; Qt's
    // driver takes UTF-16, which SQLite converts into an allocation of its own per value.
    const char *const text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
    const int length = sqlite3_column_bytes(stmt, column);
    if (isAscii(text, length))
        return QVariant(QString::fromLatin1(text, length));
    return QVariant(QString(static_cast<const QChar *>(sqlite3_column_text16(stmt, column)),
                            sqlite3_column_bytes16(stmt, column) / static_cast<int>(sizeof(QChar))));
}

bool onlyBlanks(const void *tail)
{
    for (const QChar *c = static_cast<const QChar *>(tail); c && !c->isNull(); ++c) {
        if (!c->isSpace() && *c != QLatin1Char(';'))
            return false;
    }
    return true;
}

} // namespace

RowRead CDbSQLiteApi::readRows(const QString &sql, RowDelivery &rows, QSqlError &error)
{
    sqlite3 *const connection = linkedConnection();
    if (!connection)
        return RowRead::Unavailable;
    // Prepared from the same UTF-16 text as Qt's driver prepares it. A text that does not
    // prepare, or holds a second statement, goes to the driver for its own error.
    sqlite3_stmt *stmt = nullptr;
    const void *tail = nullptr;
    if (sqlite3_prepare16_v2(connection, sql.utf16(), (sql.size() + 1) * static_cast<int>(sizeof(QChar)),
                             &stmt, &tail) != SQLITE_OK
        || !stmt || !onlyBlanks(tail)) {
        sqlite3_finalize(stmt);
        return RowRead::Unavailable;
    }
    const int columns = sqlite3_column_count(stmt);
    const QSql::NumericalPrecisionPolicy policy = m_pDatabase->numericalPrecisionPolicy();
    QVariantList row;
    row.reserve(columns);
    for (int c = 0; c < columns; ++c)
        row.append(QVariant());
    RowRead read = RowRead::Done;
    for (;;) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            for (int c = 0; c < columns; ++c)
                row[c] = columnValue(stmt, c, policy);
            if (rows.deliver(row))
                continue;
            break;
        }
        if (rc != SQLITE_DONE) {
            // Reset gives the step's own error back; finalize would not.
            sqlite3_reset(stmt);
            error = dialect::sqliteError(connection);
            read = RowRead::Failed;
        }
        break;
    }
    sqlite3_finalize(stmt);
    return read;
}

} // namespace vexa_dbms
