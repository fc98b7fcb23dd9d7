#ifndef DBAPI_DB_OPENGAUSS_API_H
#define DBAPI_DB_OPENGAUSS_API_H

#include "dialects/pg_family.h"

namespace vexa_dbms {

// openGauss through Qt's "QPSQL" driver. Without a connection it assumes standard_conforming_strings
// off (backslashes doubled too).
class CDbOpenGaussApi : public CDbPgFamilyApi
{
public:
    explicit CDbOpenGaussApi(const CDbPara &para);
    ~CDbOpenGaussApi() override;

    QString getHostName() override;
};

} // namespace vexa_dbms

#endif // DBAPI_DB_OPENGAUSS_API_H
