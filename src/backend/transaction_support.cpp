#include "backend/db_base_api_impl.h"

#include <atomic>

namespace vexa_dbms {

quint64 newTransactionSerial()
{
    // Process-wide, so that a guard never takes a later transaction, on another backend that
    // happens to live at the same address, for its own.
    static std::atomic<quint64> last{0};
    return ++last;
}

std::optional<bool> CDbBaseApi_impl::databaseInTransaction() const
{
    return std::nullopt;
}

quint64 CDbBaseApi_impl::openTransactionSerial()
{
    if (!connectionOpen() || m_openTransaction == 0)
        return 0;
    if (databaseInTransaction() == false) {
        m_endedByDatabase = m_openTransaction;
        m_openTransaction = 0;
    }
    m_transactionStateUnsure = false;
    return m_openTransaction;
}

void CDbBaseApi_impl::recordGuardRefusal(const QString &text)
{
    recordOwnFailure(text);
}

void CDbBaseApi_impl::rollbackAfterFailedCommit()
{
    if (connectionOpen()) {
        runDriverTransactionCall(QStringLiteral("rollback;"), &QSqlDatabase::rollback);
        // Nothing is recorded for this call, so nothing may wait for a record either.
        m_pendingLimit = LimitRanOut::None;
    }
    m_openTransaction = 0;
}

} // namespace vexa_dbms
