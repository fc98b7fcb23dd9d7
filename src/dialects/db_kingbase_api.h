#ifndef DBAPI_DB_KINGBASE_API_H
#define DBAPI_DB_KINGBASE_API_H

#include "backend/db_base_api_impl.h"

namespace vexa_dbms {

// Kingbase through Qt's "QPSQL" driver. Its escaping follows the connection's
// standard_conforming_strings; without a connection it assumes on (apostrophes doubled only).
class CDbKingbaseApi : public CDbBaseApi_impl
{
public:
    explicit CDbKingbaseApi(const CDbPara &para);
    ~CDbKingbaseApi() override;

    bool needReconnect() const override;
    QString addQuoteMarks(const QString &name) const override;
    QString convertToSqlString(const QDateTime &dateTime) const override;
    QString zonedDateTimeLiteral(const QDateTime &dateTime) const override;
    void appendBinaryLiteral(QString &out, const QByteArray &bytes) const override;
    QLatin1String nonFiniteText(double value) const override;
    QString getHostName() override;
    bool lockTable(const QString &tableName) override;
    bool unlockTable() override;
    bool initSession() override;
    void applyConnectOptions() override;
    QString getDriverName() const override;
    EDbErrorKind errorKindOf(const QSqlError &error) const override;
    OptionSyntax optionSyntax() const override;
    bool lostConnectionBy(const QSqlError &error) const override;
    std::unique_ptr<WatchTarget> makeWatchTarget() const override;
    StringMode stringMode() const override;
    SessionCharset sessionCharset() const override;

protected:
    BulkLoad bulkLoad(const QString &tableName, const QList<QString> &colNames,
                      const QList<QList<QVariant>> &rows) override;
};

} // namespace vexa_dbms

#endif // DBAPI_DB_KINGBASE_API_H
