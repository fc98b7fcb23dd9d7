#include "db_base_api.h"

#include "backend/db_base_api_impl.h"
#include "backend/error_texts.h"

namespace vexa_dbms {

CDbTransaction::CDbTransaction(CDbBaseApi &db) : m_db(&db), m_serial(0)
{
    CDbBaseApi_impl *const impl = db.m_pImpl;
    if (!impl)
        return;
    // A second BEGIN would commit the open transaction on MySQL and be ignored on PostgreSQL:
    // either way this guard's commit or rollback would end the outer one.
    if (impl->openTransactionSerial() != 0) {
        impl->recordGuardRefusal(errortext::transactionAlreadyOpen());
        return;
    }
    if (db.transaction())
        m_serial = impl->openTransactionSerial();
}

CDbTransaction::CDbTransaction(CDbTransaction &&other) noexcept : m_db(other.m_db), m_serial(other.m_serial)
{
    other.m_db = nullptr;
    other.m_serial = 0;
}

CDbTransaction &CDbTransaction::operator=(CDbTransaction &&other) noexcept
{
    if (this != &other) {
        if (isActive())
            m_db->rollback();
        m_db = other.m_db;
        m_serial = other.m_serial;
        other.m_db = nullptr;
        other.m_serial = 0;
    }
    return *this;
}

CDbTransaction::~CDbTransaction()
{
    if (isActive())
        m_db->rollback();
}

bool CDbTransaction::isActive() const
{
    return m_serial != 0 && m_db && m_db->m_pImpl && m_db->m_pImpl->openTransactionSerial() == m_serial;
}

bool CDbTransaction::refuseInactive()
{
    if (m_db && m_db->m_pImpl)
        m_db->m_pImpl->recordGuardRefusal(errortext::noTransactionOpen());
    return false;
}

bool CDbTransaction::commit()
{
    if (!isActive())
        return refuseInactive();
    if (m_db->commit())
        return true;
    // Nothing of this transaction may stay open once the guard has reported its end.
    if (isActive())
        m_db->m_pImpl->rollbackAfterFailedCommit();
    return false;
}

bool CDbTransaction::rollback()
{
    // The database ended it itself: what a rollback would do has happened.
    if (!isActive() && m_db && m_db->m_pImpl && m_db->m_pImpl->endedByDatabase(m_serial)) {
        m_serial = 0;
        return true;
    }
    if (!isActive())
        return refuseInactive();
    return m_db->rollback();
}

} // namespace vexa_dbms
