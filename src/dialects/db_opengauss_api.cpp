#include "dialects/db_opengauss_api.h"

namespace vexa_dbms {

CDbOpenGaussApi::CDbOpenGaussApi(const CDbPara &para)
    : CDbPgFamilyApi(para, StringMode::BackslashEscapes)
{
    // Its grammar: ON DUPLICATE KEY UPDATE, which must not name the key columns.
    m_forms.upsert = UpsertForm::DuplicateKeyExcluded;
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
