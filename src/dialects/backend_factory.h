#ifndef DBAPI_BACKEND_FACTORY_H
#define DBAPI_BACKEND_FACTORY_H

#include "db_base_api.h"

namespace vexa_dbms {

class CDbBaseApi_impl;

// The backend for the type in para, not connected; null for a type outside the five.
CDbBaseApi_impl *createBackend(const CDbPara &para);

} // namespace vexa_dbms

#endif // DBAPI_BACKEND_FACTORY_H
