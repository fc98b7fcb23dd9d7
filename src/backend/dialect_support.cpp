/*
 * Runs single statements on the connection's database and copies the query's error, whether or not
 * they succeeded.
 */
#include "backend/db_base_api_impl.h"

#include <QtSql/QSqlError>

namespace vexa_dbms {

SessionCharset CDbBaseApi_impl::sessionCharset() const
{
    return SessionCharset();
}

void CDbBaseApi_impl::programStatementRan() {}

bool CDbBaseApi_impl::execRecordingError(const QString &sql)
{
    QSqlQuery query(*m_pDatabase);
    const bool ran = runStatement(query, sql);
    copyQueryError(query.lastError());
    return ran;
}

QString CDbBaseApi_impl::firstTextRecordingError(const QString &sql)
{
    QSqlQuery query(*m_pDatabase);
    runStatement(query, sql);
    // Copied before next(), so the error recorded is the execution's, not the fetch's.
    copyQueryError(query.lastError());
    return query.next() ? query.value(0).toString() : QString();
}

} // namespace vexa_dbms
