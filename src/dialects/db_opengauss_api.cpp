/*
 * Gives the PostgreSQL family backslash escapes as its string mode and asks the server for its
 * host name.
 */
#include "dialects/db_opengauss_api.h"

namespace vexa_dbms {

CDbOpenGaussApi::CDbOpenGaussApi(const CDbPara &para)
    : CDbPgFamilyApi(para, StringMode::BackslashEscapes)
{
}

CDbOpenGaussApi::~CDbOpenGaussApi() = default;

QString CDbOpenGaussApi::getHostName()
{
    // A closed connection gives an empty name and runs no query.
    if (!connectionOpen())
        return QString();
    return firstTextRecordingError(QStringLiteral("select get_hostname()"));
}

} // namespace vexa_dbms
