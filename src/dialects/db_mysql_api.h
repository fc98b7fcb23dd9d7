/*
 * Adapts the shared connection logic to MySQL and MariaDB by overriding its steps for opening,
 * session set-up, literals and bulk loading. Several answers about the live session come from the
 * client library, with a query or fixed default as fallback. The character set is cached between
 * calls until the program runs its own SQL.
 */
#ifndef DBAPI_DB_MYSQL_API_H
#define DBAPI_DB_MYSQL_API_H

#include "backend/db_base_api_impl.h"

#include <optional>

namespace vexa_dbms {

// MySQL through Qt's "QMYSQL" driver.
class CDbMySQLApi : public CDbBaseApi_impl
{
public:
    CDbMySQLApi();
    explicit CDbMySQLApi(const CDbPara &para);
    ~CDbMySQLApi() override;

    bool drop(const QString &tableName) override;
    bool needReconnect() const override;
    QString addQuoteMarks(const QString &name) const override;
    QString convertToSqlString(const QDateTime &dateTime) const override;
    QString zonedDateTimeLiteral(const QDateTime &dateTime) const override;
    QString getHostName() override;
    bool lockTable(const QString &tableName) override;
    bool unlockTable() override;
    // Selects the database first, then the character set, falling back from utf8mb4 to utf8;
    // failure of either step fails the set-up.
    bool initSession() override;
    void applyConnectOptions() override;
    bool sessionMeetsSecurity() override;
    QString getDriverName() const override;
    EDbErrorKind errorKindOf(const QSqlError &error) const override;
    OptionSyntax optionSyntax() const override;
    bool lostConnectionBy(const QSqlError &error) const override;
    int sessionSocket() const override;
    std::unique_ptr<WatchTarget> makeWatchTarget() const override;
    // A read limit of 60 seconds gives 59750 ms; without a read limit the result is 0.
    int watchdogLimitMs() const override;
    // With several comma-separated hosts, the first ready node wins and the timer restarts for
    // each.
    bool openDriver(QElapsedTimer &timer, QSqlError &failure) override;
    StringMode stringMode() const override;
    SessionCharset sessionCharset() const override;
    void programStatementRan() override;
    PlaceholderSyntax placeholderSyntax() const override;
    // Empty when the connection is closed or lost, so callers must not read that as "no
    // transaction".
    std::optional<bool> databaseInTransaction() const override;

protected:
    BulkLoad bulkLoad(const QString &tableName, const QList<QString> &colNames,
                      const QList<QList<QVariant>> &rows) override;
    RowRead readRows(const QString &sql, RowDelivery &rows, QSqlError &error) override;
    QSqlError rowFetchError() const override;

private:
    // What the server said about the session's sets since the program's last own statement;
    // empty until asked.
    mutable std::optional<SessionCharset> m_serverCharset;
};

} // namespace vexa_dbms

#endif // DBAPI_DB_MYSQL_API_H
