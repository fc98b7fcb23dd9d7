#ifndef DBAPI_DB_KINGBASE_API_H
#define DBAPI_DB_KINGBASE_API_H

#include "backend/db_base_api_impl.h"

namespace vexa_dbms {

// Kingbase through Qt's "QPSQL" driver. Its escaping doubles apostrophes only, which
// assumes standard_conforming_strings on (backslashes are ordinary characters in literals).
class CDbKingbaseApi : public CDbBaseApi_impl
{
public:
    explicit CDbKingbaseApi(const CDbPara &para);
    ~CDbKingbaseApi() override;

    bool needReconnect() const override;
    QString addQuoteMarks(const QString &name) const override;
    QString convertQuoteMarks(const QString &text) const override;
    void appendEscaped(QString &out, const QString &text) const override;
    QString convertToSqlString(const QDateTime &dateTime) const override;
    QString getHostName() override;
    bool lockTable(const QString &tableName) override;
    bool unlockTable() override;
    bool initSession() override;
    void applyConnectOptions() override;
    QString getDriverName() const override;
};

} // namespace vexa_dbms

#endif // DBAPI_DB_KINGBASE_API_H
