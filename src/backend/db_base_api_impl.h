#ifndef DB_BASE_API_IMPL_H
#define DB_BASE_API_IMPL_H

#include "db_base_api.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariant>

class QSqlError;

namespace vexa_dbms {

// The backend behind one facade: one Qt connection under a name of its own, the error state,
// and the dialect-neutral writers of clauses and statements. A dialect supplies the rest
// through the pure virtual operations. Operations call one another virtually, so a dialect
// that replaces one changes every path through it.
class CDbBaseApi_impl
{
public:
    CDbBaseApi_impl();
    explicit CDbBaseApi_impl(const CDbPara &para);
    CDbBaseApi_impl(const CDbBaseApi_impl &) = delete;
    CDbBaseApi_impl &operator=(const CDbBaseApi_impl &) = delete;
    virtual ~CDbBaseApi_impl();

    CDbPara getDbPara() const;
    void setDbPara(const CDbPara &para);
    QSqlDatabase *getDatabase() const;

    virtual bool open();
    virtual bool isOpen();
    virtual void close();
    virtual bool transaction();
    virtual bool commit();
    virtual bool rollback();
    virtual bool execute(const QString &sql, QSqlQuery &query);
    virtual bool execute(const QString &sql);

    virtual bool select(const QString &tableName, const QList<QString> &colNames,
                        const QList<CDbCondition> &conditions, const QList<CDbOrder> &orders,
                        QSqlQuery &query);
    virtual bool select(const QString &tableName, const QList<CDbCondition> &conditions,
                        const QList<CDbOrder> &orders, QSqlQuery &query);
    virtual bool select(const QString &tableName, const QList<QString> &colNames,
                        const CDbCondition &condition, const QList<CDbOrder> &orders,
                        QSqlQuery &query);
    virtual bool select(const QString &tableName, const CDbCondition &condition,
                        const QList<CDbOrder> &orders, QSqlQuery &query);
    virtual bool select(const QString &tableName, const QList<QString> &colNames,
                        const QList<CDbOrder> &orders, QSqlQuery &query);
    virtual bool select(const QString &tableName, const QList<CDbOrder> &orders,
                        QSqlQuery &query);
    virtual bool select(const QString &tableName, const QList<QString> &colNames,
                        const QList<CDbCondition> &conditions, QSqlQuery &query);
    virtual bool select(const QString &tableName, const QList<CDbCondition> &conditions,
                        QSqlQuery &query);
    virtual bool select(const QString &tableName, const QList<QString> &colNames,
                        const CDbCondition &condition, QSqlQuery &query);
    virtual bool select(const QString &tableName, const CDbCondition &condition,
                        QSqlQuery &query);
    virtual bool select(const QString &tableName, const QList<QString> &colNames,
                        QSqlQuery &query);
    virtual bool select(const QString &tableName, QSqlQuery &query);

    virtual bool insert(const QString &tableName, const QList<QString> &colNames,
                        const QList<QList<QVariant>> &rows, int rowsPerStatement);
    virtual bool insert(const QString &tableName, const QList<QString> &colNames,
                        const QList<QVariant> &values);
    virtual bool update(const QString &tableName, const QList<QString> &colNames,
                        const QList<QVariant> &values, const QList<CDbCondition> &conditions);
    virtual bool update(const QString &tableName, const QList<QString> &colNames,
                        const QList<QVariant> &values, const CDbCondition &condition);
    virtual bool update(const QString &tableName, const QList<QString> &colNames,
                        const QList<QVariant> &values);
    virtual bool deleteRow(const QString &tableName, const QList<CDbCondition> &conditions);
    virtual bool deleteRow(const QString &tableName, const CDbCondition &condition);
    virtual bool deleteRow(const QString &tableName);
    virtual bool drop(const QString &tableName);
    virtual QVariant getMaxValueByCol(const QString &tableName, const QString &colName);

    virtual QString getLastSqlString() const;
    virtual QString getLastErrorSqlString() const;
    virtual QString getLastErrorString() const;
    virtual int getLastErrorNumber() const;
    virtual QString getLastErrorCode() const;

    // The dialect interface.
    virtual bool needReconnect() const = 0;
    virtual QString addQuoteMarks(const QString &name) const = 0;
    virtual QString convertQuoteMarks(const QString &text) const = 0;
    virtual QString convertToSqlString(const QDateTime &dateTime) const = 0;
    virtual QString getHostName() = 0;
    virtual bool lockTable(const QString &tableName);
    virtual bool unlockTable();
    virtual bool initSession() = 0;
    virtual void applyConnectOptions();
    virtual QString getDriverName() const = 0;

    // Clause writers: pure text, they never fail; what they cannot write becomes empty text.
    virtual QString buildColumnList(const QList<QString> &colNames) const;
    virtual QString compareTypeToString(CDbCondition::ECompareType compareType) const;
    virtual QString buildWhereClause(const QList<CDbCondition> &conditions) const;
    virtual QString conditionToString(const CDbCondition &condition) const;
    virtual QString logicTypeToString(CDbCondition::ELogicType logicType) const;
    virtual QString buildOrderByClause(const QList<CDbOrder> &orders) const;
    virtual QString orderTypeToString(CDbOrder::EOrderType orderType) const;

    // convertQuoteMarks written straight into a statement buffer; a dialect replaces it to
    // save the copy, with the same result.
    virtual void appendEscaped(QString &out, const QString &text) const;

protected:
    void createConnectionName();
    void decorateDuplicateKeyError();

    // The three ways the error state is written.
    void recordOwnFailure(const QString &text);
    void recordDriverFailure(const QSqlError &error, const QString &failedSql);
    // Dialect services that report their query's outcome whatever it is.
    void copyQueryError(const QSqlError &error);
    // A check that records nothing, unlike isOpen().
    bool connectionOpen() const { return m_pDatabase && m_pDatabase->isOpen(); }
    // Runs sql on the connection and copies its error text and number, success included;
    // true when the query is active.
    bool execRecordingError(const QString &sql);
    // As above; the text of the first row's first column, or empty text.
    QString firstTextRecordingError(const QString &sql);

    bool runTransactionCall(const QString &label, bool (QSqlDatabase::*call)());
    // An INSERT or UPDATE value: its toString() text, escaped, between single quotes.
    void appendQuotedValue(QString &out, const QVariant &value) const;

    // Shared by the statement writers: runs m_lastSqlString on a new query.
    bool runLastSql(QSqlQuery &query);
    // update and deleteRow refuse a condition that writes no text: the statement would reach
    // more rows than the caller asked for.
    bool conditionsWritable(const QList<CDbCondition> &conditions) const;

    QSqlDatabase *m_pDatabase;
    CDbPara m_dbPara;
    QString m_connectionName;
    QString m_lastErrorString;
    int m_lastErrorNumber;
    QString m_lastErrorCode;
    QString m_lastSqlString;
    QString m_lastErrorSqlString;
};

// QSqlError::number() without its deprecation: the native code as an integer, -1 when empty.
int nativeErrorNumber(const QSqlError &error);

} // namespace vexa_dbms

#endif // DB_BASE_API_IMPL_H
