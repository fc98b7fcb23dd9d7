/*
 * Hands out tokens that share the cancel line of a facade's backend by counting references.
 */
#include "db_base_api.h"

#include "backend/cancel_line.h"
#include "backend/db_base_api_impl.h"

namespace vexa_dbms {

CDbCancelToken::CDbCancelToken() : m_line(nullptr) {}

CDbCancelToken::CDbCancelToken(const CDbCancelToken &other) : m_line(other.m_line)
{
    if (m_line)
        m_line->ref();
}

CDbCancelToken &CDbCancelToken::operator=(const CDbCancelToken &other)
{
    // The new reference is taken before the old one is dropped, so the count cannot reach zero in
    // between when both tokens hold the same line, as in self-assignment.
    if (other.m_line)
        other.m_line->ref();
    if (m_line)
        m_line->deref();
    m_line = other.m_line;
    return *this;
}

CDbCancelToken::~CDbCancelToken()
{
    if (m_line)
        m_line->deref();
}

bool CDbCancelToken::cancel() const
{
    return m_line && m_line->cancel();
}

CDbCancelToken CDbBaseApi::cancelToken() const
{
    CDbCancelToken token;
    if (m_pImpl) {
        token.m_line = &m_pImpl->cancelLine();
        token.m_line->ref();
    }
    return token;
}

} // namespace vexa_dbms
