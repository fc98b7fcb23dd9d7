#ifndef DBAPI_TESTS_SCRIPTED_DRIVER_H
#define DBAPI_TESTS_SCRIPTED_DRIVER_H

// A stand-in Qt SQL driver for what no real server does on demand: an Oracle connection, a
// failing commit, an error with a chosen code on the n-th statement. It records what reached
// it and answers from one script shared by every connection of the process, because the
// library opens its own QSqlDatabase; reset the script in each test's SetUp.
//
// Answers:
//  - open, begin, commit, rollback succeed unless a fail...() rule is set. A failed one sets
//    the driver's lastError() and returns false. Rules stay until reset().
//  - A statement fails if a failure rule matches it, otherwise it returns the rows of the
//    latest setRows() whose prefix it starts with, otherwise it succeeds with no result set
//    (isSelect() false, numRowsAffected() 0). Among failure rules the latest added wins.
//    Matching is on the exact text received, case-sensitive, nothing trimmed.
//  - A success never clears an earlier error, as QMYSQL's open() does not. begin, commit and
//    rollback on a closed connection are recorded and return false without an error, as in
//    real drivers.
//  - Every close() is recorded, including the one removeDatabase() makes once the last
//    handle is gone, even after an explicit close(). removeDatabase() with handles still
//    alive deletes the driver without calling close().
//  - Prepared statements use Qt's own emulation: placeholders are replaced by the driver's
//    formatValue() and the resulting text runs as a statement, so it is recorded and matched
//    with the values written in. execBatch() runs one such statement per row, with either
//    placeholder style (Qt's own fallback loses named values).
//  - dbmsType() is UnknownDbms whatever the registered name: Qt keeps it in private data.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtSql/QSqlError>

#include <memory>
#include <utility>

namespace scripted {

struct Event {
    // "open", "close", "exec", "beginTransaction", "commitTransaction" or "rollbackTransaction"
    QString kind;
    // "exec": the statement exactly as the driver got it. QSqlQuery::lastQuery() is trimmed,
    // this is not.
    QString text;
    // "open": what the driver was given. The password itself is never kept.
    QString connectOptions;
    QString host;
    QString database;
    QString user;
    int port = -1;
    bool passwordGiven = false;
    // The name registerAs() registered the driver under, for every kind.
    QString driverName;
};

// The error a rule produces is QSqlError(driverText, text, type, nativeCode): the text goes in
// as the database text, so QSqlError::text() is exactly `text` while driverText stays empty,
// and "text driverText" otherwise, as real drivers compose it. The deprecated
// QSqlError::number() reads nativeCode as an int: "1062" gives 1062, "" gives -1, "ORA-1" 0.
struct Failure {
    // A constructor rather than an aggregate: brace lists leaving out the last fields would
    // trip -Wmissing-field-initializers in every test.
    Failure(QString databaseText = QString(), QString code = QString(),
            QSqlError::ErrorType errorType = QSqlError::StatementError,
            QString driverErrorText = QString())
        : text(std::move(databaseText)), nativeCode(std::move(code)), type(errorType),
          driverText(std::move(driverErrorText))
    {
    }

    QString text;
    QString nativeCode;
    QSqlError::ErrorType type;
    QString driverText;
};

class Script {
public:
    static Script &instance();

    void reset(); // forgets events, rules, rows and the statement count

    QList<Event> events() const;
    QStringList executed() const; // texts of the "exec" events, in order

    void failOpen(const Failure &failure);
    void failTransaction(const Failure &failure); // beginTransaction
    void failCommit(const Failure &failure);
    void failRollback(const Failure &failure);

    void failStatement(const QString &exactText, const Failure &failure);
    void failStatementStartingWith(const QString &prefix, const Failure &failure);
    // The n-th statement since reset(), counting from 1 and counting failed ones too.
    void failExecNumber(int n, const Failure &failure);

    // A statement starting with `prefix` is a select giving these rows; values in a row past
    // the column count are ignored, missing ones read as null. Field types in record() come
    // from the first non-null value of each column, String if there is none.
    void setRows(const QString &prefix, const QStringList &columnNames,
                 const QList<QList<QVariant>> &rows);

    Script(const Script &) = delete;
    Script &operator=(const Script &) = delete;

private:
    friend class Driver;
    friend class Result;

    struct Answer {
        bool failed = false;
        QSqlError error;
        bool isSelect = false;
        QStringList columns;
        QList<QList<QVariant>> rows;
    };

    Script();
    ~Script();
    void record(const Event &event);
    Answer answerStatement(const Event &exec);
    bool failureFor(const QString &kind, QSqlError *error) const;

    struct State;
    std::unique_ptr<State> m_state;
};

// Makes QSqlDatabase::addDatabase(driverName) create the stand-in; a registered name wins
// over an installed plugin. Call it once per name the test program needs.
void registerAs(const QString &driverName);

} // namespace scripted

#endif
