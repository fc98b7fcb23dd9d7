#ifndef DBAPI_DB_KINGBASE_API_H
#define DBAPI_DB_KINGBASE_API_H

#include "dialects/pg_family.h"

namespace vexa_dbms {

// Kingbase through Qt's "QPSQL" driver. Without a connection it assumes standard_conforming_strings
// on (apostrophes doubled only).
class CDbKingbaseApi : public CDbPgFamilyApi
{
public:
    explicit CDbKingbaseApi(const CDbPara &para);
    ~CDbKingbaseApi() override;

    QString getHostName() override;
};

} // namespace vexa_dbms

#endif // DBAPI_DB_KINGBASE_API_H
