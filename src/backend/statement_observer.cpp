/*
 * Reports the outcome of a statement to the observer as one event with its text, duration, success
 * and row count. The notifyStatement forms take a failure's details from the driver's error, while
 * notifyRecordedOutcome reads the last-error members, which must therefore be set before it is
 * called. Both paths build the event with eventOf and end in deliver.
 */
#include "backend/db_base_api_impl.h"

#include <QtCore/QElapsedTimer>
#include <QtSql/QSqlError>

#include <utility>

namespace vexa_dbms {

void CDbBaseApi_impl::setStatementObserver(StatementObserver observer)
{
    m_observer = std::move(observer);
}

void CDbBaseApi_impl::notifyStatement(const QString &sql, const QElapsedTimer &timer, bool ran,
                                      const QSqlQuery &query)
{
    // Qt leaves the count of a SELECT undefined.
    const int rows = ran && !query.isSelect() ? query.numRowsAffected() : -1;
    notifyStatement(sql, timer, ran, rows, query.lastError());
}

namespace {

CDbStatementEvent eventOf(const QString &sql, const QElapsedTimer &timer, bool ran, int rowsAffected)
{
    CDbStatementEvent event;
    event.m_sql = sql;
    // Whole microseconds, rounded down: 1999 ns gives 1.
    event.m_elapsedMicroseconds = timer.nsecsElapsed() / 1000;
    event.m_success = ran;
    // A failed statement reports -1 whatever count was passed in.
    event.m_rowsAffected = ran ? rowsAffected : -1;
    return event;
}

} // namespace

void CDbBaseApi_impl::notifyRecordedOutcome(const QString &sql, const QElapsedTimer &timer, bool ran,
                                            int rowsAffected)
{
    CDbStatementEvent event = eventOf(sql, timer, ran, rowsAffected);
    if (!ran) {
        event.m_errorKind = m_lastErrorKind;
        event.m_errorNumber = m_lastErrorNumber;
        event.m_errorCode = m_lastErrorCode;
    }
    deliver(event);
}

void CDbBaseApi_impl::notifyStatement(const QString &sql, const QElapsedTimer &timer, bool ran, int rowsAffected,
                                      const QSqlError &error)
{
    CDbStatementEvent event = eventOf(sql, timer, ran, rowsAffected);
    if (!ran) {
        // A limit that ran out decides the kind, whatever the driver's error says; code and number
        // still come from that error.
        event.m_errorKind = m_pendingLimit != LimitRanOut::None ? ERR_TIMEOUT : failureKind(error);
        event.m_errorCode = reportedCodeOf(error);
        // Derived from the code set just above, so the order of these two lines matters.
        event.m_errorNumber = nativeErrorNumber(event.m_errorCode);
    }
    deliver(event);
}

void CDbBaseApi_impl::deliver(const CDbStatementEvent &event)
{
    // A copy: the observer may replace itself while it runs. Nothing of the library throws, so
    // neither may the observer's exception leave through it.
    const StatementObserver observer = m_observer;
    try {
        observer(event);
    } catch (...) {
    }
}

} // namespace vexa_dbms
