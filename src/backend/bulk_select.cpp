#include "backend/db_base_api_impl.h"

#include "backend/error_texts.h"
#include "backend/sql_template.h"

#include <QtSql/QSqlError>
#include <QtSql/QSqlRecord>

#include <limits>

namespace vexa_dbms {

bool CDbBaseApi_impl::bulkSelect(const QString &tableName, const QList<QString> &colNames,
                                 const QList<CDbCondition> &conditions,
                                 const QList<CDbOrder> &orders, const RowCallback &onRow)
{
    if (!writeSelect(tableName, colNames, conditions, orders))
        return false;
    return readLastSql(onRow);
}

bool CDbBaseApi_impl::bulkSelect(const QString &sql, const RowCallback &onRow)
{
    m_lastSqlString = sql;
    if (!isOpen())
        return false;
    return readLastSql(onRow);
}

RowRead CDbBaseApi_impl::readRows(const QString &, RowDelivery &, QSqlError &)
{
    return RowRead::Unavailable;
}

QSqlError CDbBaseApi_impl::rowFetchError() const
{
    return QSqlError();
}

void CDbBaseApi_impl::stopSendingRows()
{
    // The client library reads the rest of a result before the connection serves again; the
    // server's stop spares sending it. A stop can never reach a later statement. SQLite sends
    // nothing, and its stop would interrupt the caller's other open queries of the connection.
    if (m_dbPara.getDbType() == DB_SQLITE)
        return;
    statementStopper().stopRunning();
}

RowRead CDbBaseApi_impl::readRowsByQuery(const QString &sql, RowDelivery &rows, QSqlError &error)
{
    // Forward-only: Qt's PostgreSQL driver then reads in single-row mode, and no driver keeps
    // the rows already handed out.
    QSqlQuery query(*m_pDatabase);
    query.setForwardOnly(true);
    if (!query.exec(sql)) {
        error = query.lastError();
        return RowRead::Failed;
    }
    const int columns = query.record().count();
    QVariantList row;
    row.reserve(columns);
    for (int c = 0; c < columns; ++c)
        row.append(QVariant());
    while (query.next()) {
        for (int c = 0; c < columns; ++c)
            row[c] = query.value(c);
        if (!rows.deliver(row)) {
            stopSendingRows();
            return RowRead::Done;
        }
    }
    error = query.lastError();
    // Some drivers end a result that failed half-way as if it were complete.
    if (error.type() == QSqlError::NoError)
        error = rowFetchError();
    return error.type() == QSqlError::NoError ? RowRead::Done : RowRead::Failed;
}

bool CDbBaseApi_impl::readLastSql(const RowCallback &onRow)
{
    const QString sql = m_lastSqlString;
    RowDelivery rows(onRow);
    QSqlError error;
    // One watch over the whole read, from the statement to the last row.
    if (!beginWatch()) {
        recordDriverFailure(QSqlError(), sql);
        return false;
    }
    RowRead read = readRows(sql, rows, error);
    if (read == RowRead::Unavailable)
        read = readRowsByQuery(sql, rows, error);
    const bool ranOut = endWatch();

    bool done = false;
    if (read == RowRead::Failed) {
        noteFailedCall(ranOut, error);
        recordDriverFailure(error, sql);
    } else if (rows.stop() != RowDelivery::Stop::None) {
        const bool threw = rows.stop() == RowDelivery::Stop::Threw;
        recordOwnFailure(fillTemplate(threw ? errortext::bulkSelectCallbackThrew() : errortext::bulkSelectStopped(),
                                      {QString::number(rows.rows())}));
        m_lastErrorKind = threw ? ERR_OTHER : ERR_CANCELLED;
        m_lastErrorSqlString = sql;
        // The stop of the rest that the read sent itself is no cancel of the program's.
        m_pendingCancel = false;
        // The stop came from the caller, but a limit that ran out meanwhile still ends the session.
        if (ranOut) {
            m_pendingLimit = LimitRanOut::Read;
            settleUnrecordedFailure();
        }
    } else {
        done = true;
    }
    if (m_observer) {
        CDbStatementEvent event;
        event.m_sql = sql;
        event.m_elapsedMicroseconds = m_callTimer.nsecsElapsed() / 1000;
        event.m_success = done;
        // The rows read, also when the read failed or was stopped.
        event.m_rowsAffected = rows.rows() > std::numeric_limits<int>::max()
                                   ? std::numeric_limits<int>::max()
                                   : static_cast<int>(rows.rows());
        if (!done) {
            event.m_errorKind = m_lastErrorKind;
            event.m_errorNumber = m_lastErrorNumber;
            event.m_errorCode = m_lastErrorCode;
        }
        deliver(event);
    }
    return done;
}

} // namespace vexa_dbms
