#include "dialects/db_kingbase_api.h"

#include <QtSql/QSqlQuery>

namespace vexa_dbms {

CDbKingbaseApi::CDbKingbaseApi(const CDbPara &para)
    : CDbPgFamilyApi(para, StringMode::BackslashIsText)
{
    m_forms.upsert = UpsertForm::OnConflict;
}

CDbKingbaseApi::~CDbKingbaseApi() = default;

QString CDbKingbaseApi::getHostName()
{
    // A query on a closed handle would only make Qt print "database not open".
    if (!connectionOpen())
        return QString();
    // Records nothing: a server that refuses to read the file leaves the error state as it was.
    QSqlQuery query(*m_pDatabase);
    if (!runStatement(query, QStringLiteral("SELECT pg_read_file('hostname')"))) {
        settleUnrecordedFailure();
        return QString();
    }
    if (query.next() && query.isValid())
        return query.value(0).toString().simplified();
    return QString();
}

} // namespace vexa_dbms
