/*
 * Builds Oracle's SQL text and sorts its errors on top of the shared base, whose lost-connection
 * flag decides about reconnecting.
 */
#ifndef DBAPI_DB_OCI_API_H
#define DBAPI_DB_OCI_API_H

#include "backend/db_base_api_impl.h"

namespace vexa_dbms {

// Oracle through Qt's "QOCI" driver.
class CDbOciApi : public CDbBaseApi_impl
{
public:
    CDbOciApi();
    explicit CDbOciApi(const CDbPara &para);
    ~CDbOciApi() override;

    // Runs a PL/SQL block that swallows only ORA-00942, so a missing table counts as dropped;
    // false on a closed connection.
    bool drop(const QString &tableName) override;
    bool needReconnect() const override;
    // Names already quoted are upper-cased too: orders and "orders" both give "ORDERS".
    QString addQuoteMarks(const QString &name) const override;
    QString convertToSqlString(const QDateTime &dateTime) const override;
    QString dateLiteral(const QDate &date) const override;
    QString timeLiteral(const QTime &time) const override;
    void appendBinaryLiteral(QString &out, const QByteArray &bytes) const override;
    QString getHostName() override;
    bool initSession() override;
    QString getDriverName() const override;
    EDbErrorKind errorKindOf(const QSqlError &error) const override;
    bool appliesLimits() const override;
    // The ORA- prefix is stripped before comparing, so ORA-03113 matches as 3113.
    bool lostConnectionBy(const QSqlError &error) const override;
    StringMode stringMode() const override;
};

} // namespace vexa_dbms

#endif // DBAPI_DB_OCI_API_H
