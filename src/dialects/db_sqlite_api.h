#ifndef DBAPI_DB_SQLITE_API_H
#define DBAPI_DB_SQLITE_API_H

#include "backend/db_base_api_impl.h"

#include <atomic>
#include <memory>

struct sqlite3;

namespace vexa_dbms {

// SQLite files through Qt's "QSQLITE" driver; the database name is the file path.
class CDbSQLiteApi : public CDbBaseApi_impl
{
public:
    CDbSQLiteApi();
    explicit CDbSQLiteApi(const CDbPara &para);
    ~CDbSQLiteApi() override;

    bool needReconnect() const override;
    QString addQuoteMarks(const QString &name) const override;
    QString convertToSqlString(const QDateTime &dateTime) const override;
    QString dateLiteral(const QDate &date) const override;
    QString getHostName() override;
    bool initSession() override;
    QString getDriverName() const override;
    EDbErrorKind errorKindOf(const QSqlError &error) const override;
    QString reportedCodeOf(const QSqlError &error) const override;
    StringMode stringMode() const override;
    PlaceholderSyntax placeholderSyntax() const override;
    std::optional<bool> databaseInTransaction() const override;

    std::unique_ptr<WatchTarget> makeWatchTarget() const override;
    int watchdogLimitMs() const override;

protected:
    void statementEnded() override;
    void transactionEndedByCancel() override;
    BulkLoad bulkLoad(const QString &tableName, const QList<QString> &colNames,
                      const QList<QList<QVariant>> &rows) override;
    RowRead readRows(const QString &sql, RowDelivery &rows, QSqlError &error) override;

private:
    // The driver's connection once open() found it runs the SQLite this library links; else null.
    sqlite3 *linkedConnection() const;

    // Asked by the connection's progress handler while a statement steps: a stop of the program
    // ends that statement only, where sqlite3_interrupt would stay in force for later ones
    // while any statement of the connection is still active.
    const std::shared_ptr<std::atomic<bool>> m_stopRequested = std::make_shared<std::atomic<bool>>(false);
};

} // namespace vexa_dbms

#endif // DBAPI_DB_SQLITE_API_H
