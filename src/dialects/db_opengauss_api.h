#ifndef DBAPI_DB_OPENGAUSS_API_H
#define DBAPI_DB_OPENGAUSS_API_H

#include "backend/db_base_api_impl.h"

namespace vexa_dbms {

// openGauss through Qt's "QPSQL" driver. Its escaping doubles backslashes, which
// assumes a server that reads backslashes in literals as escapes (standard_conforming_strings off).
class CDbOpenGaussApi : public CDbBaseApi_impl
{
public:
    explicit CDbOpenGaussApi(const CDbPara &para);
    ~CDbOpenGaussApi() override;

    bool needReconnect() const override;
    QString addQuoteMarks(const QString &name) const override;
    QString convertQuoteMarks(const QString &text) const override;
    void appendEscaped(QString &out, const QString &text) const override;
    QString convertToSqlString(const QDateTime &dateTime) const override;
    QString getHostName() override;
    bool lockTable(const QString &tableName) override;
    bool unlockTable() override;
    bool initSession() override;
    QString getDriverName() const override;
};

} // namespace vexa_dbms

#endif // DBAPI_DB_OPENGAUSS_API_H
