/*
 * Turns the database type into a newly allocated dialect backend, which the caller owns and must
 * delete.
 */
#include "dialects/backend_factory.h"

#include "dialects/db_kingbase_api.h"
#include "dialects/db_mysql_api.h"
#include "dialects/db_oci_api.h"
#include "dialects/db_opengauss_api.h"
#include "dialects/db_sqlite_api.h"

namespace vexa_dbms {

CDbBaseApi_impl *createBackend(const CDbPara &para)
{
    // Without a default label, a compiler can warn of an enumerator that has no case.
    switch (para.getDbType()) {
    case DB_ORACLE: return new CDbOciApi(para);
    case DB_MYSQL: return new CDbMySQLApi(para);
    case DB_SQLITE: return new CDbSQLiteApi(para);
    case DB_OPENGAUSS: return new CDbOpenGaussApi(para);
    case DB_KINGBASE: return new CDbKingbaseApi(para);
    }
    return nullptr;
}

} // namespace vexa_dbms
