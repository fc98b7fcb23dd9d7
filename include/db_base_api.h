// db_base_api. Copyright (c) 2026 db_base_api developers.
// SPDX-License-Identifier: MIT (the terms are in the file LICENSE)

#ifndef DB_BASE_API_H
#define DB_BASE_API_H

// One interface to MySQL, Oracle, SQLite, openGauss and Kingbase databases on Qt's SQL module.
//
// Conventions every operation follows:
//  - Nothing throws. Success is the bool result (getMaxValueByCol: a valid QVariant). The
//    error state (getLastErrorString, getLastErrorNumber, getLastErrorCode, getLastErrorKind,
//    getLastErrorSqlString) describes the last failure and stays until the next one: a success
//    clears nothing, so read it only after a false result. Two kinds of call also write it:
//     - isOpen() records its refusal (see the texts below) when it returns false; every
//       statement and transaction call asks it first.
//     - These dialect services copy their own query's error text, number, code and kind after
//       every run, success included (then: empty text, -1, empty code, ERR_NONE), and leave
//       the failed-SQL text as it was, even when they fail:
//         getHostName()  MySQL, openGauss (Kingbase, Oracle, SQLite record nothing)
//         lockTable()    MySQL, openGauss, Kingbase (Oracle, SQLite record nothing)
//         unlockTable()  MySQL (openGauss, Kingbase run nothing and succeed; Oracle, SQLite
//                        record nothing)
//         drop()         MySQL, Oracle (they also set the last SQL text, as every statement)
//       On a connection that is not open (lockTable: also for an empty name) the first three
//       return at once, run nothing and record nothing; drop() refuses through isOpen().
//  - getLastErrorNumber() is the database's own error code as Qt reports it, or -1: for the
//    library's own refusals (their failed-SQL text is empty) and for driver failures without
//    a code. getLastErrorCode() is that code as text, empty for the refusals.
//    getLastErrorSqlString() holds the statement or transaction label that failed; it is
//    empty after a refusal and after a failed open(), where no statement ran.
//  - Table and column names are program text: they are written into the SQL as given, quoted
//    by the dialect's addQuoteMarks where the statement says so, and never checked. Never build
//    them from outside input. addQuoteMarks makes a name one identifier: MySQL (backticks),
//    Oracle and SQLite (double quotes) double the quote character inside, so "a`b" is written
//    `a``b`; a name the caller quoted whole is kept. openGauss and Kingbase write names raw
//    (quoting would make them case-sensitive), and every dialect writes raw what the statement
//    takes as an expression: update's SET columns and ORDER BY items. So a column name such as
//    "v OR 1=1 --" (raw dialects) or an ORDER BY item "(SELECT password FROM users)" is SQL.
//    Values are outside input: they are escaped by the dialect's convertQuoteMarks (or written
//    as its date-time literal) before they are sent.
//  - Every text that goes between quotes is first made valid UTF-16: a lone surrogate (half of
//    no pair) becomes U+FFFD on all five databases, so no value can end its literal and a value
//    stored and later used as a condition finds its own row. Valid pairs (emoji) are kept.
//    Escaping then follows the server setting of the open connection, read on every statement
//    without a round trip; without an open connection the database's fixed rule holds:
//      MySQL      apostrophes doubled; backslashes doubled unless the session's sql_mode holds
//                 NO_BACKSLASH_ESCAPES (also after the caller's own SET SESSION sql_mode)
//      openGauss  apostrophes doubled; backslashes doubled while the session's
//                 standard_conforming_strings is off; without a connection as if off
//      Kingbase   as openGauss, but without a connection as if on (backslashes left)
//      SQLite, Oracle  apostrophes doubled; backslashes are ordinary characters
//    The setting is read from the client library that Qt's plugin loaded (libmariadb or
//    libmysqlclient, libpq); where that library cannot be reached the fixed rule holds too.
//    NUL: MySQL stores it; PostgreSQL and SQLite end the statement there, inside the literal,
//    so the statement fails with the driver's error and nothing changes.
//  - Other value types, by database (doc/values-and-escaping.md has the whole table):
//      double     the shortest round-trip text; -0.0 as '-0'. NaN and infinities: stored by
//                 openGauss and Kingbase ('NaN', 'Infinity', '-Infinity'); refused as values
//                 on MySQL, SQLite and Oracle (text below); never a condition.
//      QByteArray well-formed UTF-8 without NUL is written as the text it holds; other bytes
//                 as the binary literal, stored byte for byte in BLOB, BYTEA or RAW columns and
//                 matched exactly as a condition: MySQL and SQLite X'00FF', openGauss and
//                 Kingbase decode('00FF','hex'), Oracle HEXTORAW('00FF') (at most 2000 bytes).
//      QDate, QTime, QDateTime conditions reach the rows a bound parameter with the same
//                 value reaches, milliseconds and zones included (convertToSqlString below).
//                 QTime: 'hh:mm:ss.zzz', no condition on Oracle. Insert and update write
//                 toString(): "2024-03-05", "07:08:09.000", "2024-03-05T07:08:09.000[Z|+01:00]";
//                 a UTC or offset QDateTime on MySQL, openGauss and Kingbase as the condition's
//                 literal, which those servers read as Qt's bound value.
//  - Qt's drivers send UTF-8 bytes whatever character set the session declares later, and the
//    server reads them in that set. The writers read the session's set on every statement
//    without a round trip (MySQL: character_set_client, which MariaDB's client library follows
//    from the server's session-state reports, else one query; openGauss, Kingbase:
//    client_encoding), also after the caller's own SET NAMES or SET client_encoding:
//      utf8, utf8mb3, utf8mb4, UTF8   every value stored and matched exactly
//      gbk, big5, sjis, cp932, gb18030 (MySQL); SJIS, SHIFT_JIS_2004, BIG5, GBK, UHC, GB18030,
//      JOHAB (PostgreSQL family); any set not known
//                 a byte of a character can read as a backslash or apostrophe, so the bytes of
//                 a text could end its literal: every non-empty text value (QString, QChar and
//                 other values written as text) is refused, as a stored value and as a
//                 condition of select, update and deleteRow; nothing is sent
//      latin1 and the other single-byte sets, ujis, euckr, gb2312 (MySQL); LATIN1..., WIN125x,
//      EUC_*, SQL_ASCII and the other server encodings (PostgreSQL family)
//                 no value can end its literal, but characters beyond ASCII would be stored as
//                 other characters: a text holding one is refused, ASCII text is exact
//    Numbers, bools, date-times and bytes written as a binary literal carry no text and are
//    written in every set; bytes written as their UTF-8 text are text. The refusal
//    names the set and the statement that ends it ("SET NAMES utf8mb4", "SET client_encoding
//    TO 'UTF8'"). On MySQL a session that turned session_track_system_variables off before
//    its SET NAMES is not seen: leave that variable at its default. convertQuoteMarks escapes
//    for the string mode only: do not use its text in such a session.
//
// Texts recorded for the library's own refusals (number -1, empty code, ERR_REFUSED). They
// never change: compare against them. Meaning in English, when, and what to do:
//  "数据库参数不合法"  "invalid database parameters": open() with host, database, user or
//      password empty, or port < 1 (SQLite too). Fill all five; an open connection stays open.
//  "QSqlDatabase 对象未初始化"  "QSqlDatabase object not initialised": isOpen(), a statement
//      or a transaction call before the first open(). Call open() first.
//  "数据库未打开"  "database not open": the same calls while the connection is closed (open()
//      failed, close(), or the driver found the connection gone). Call open(); if it fails,
//      its own error says why.
//  "表名不能为空"  "table name must not be empty": select() with an empty table name. Pass it.
//  "insert语句中列名个数与值个数不相等 [列名个数=%1,值个数=%2]"  "insert: number of column
//      names differs from number of values [columns=%1, values=%2]" (the counts filled in):
//      the values, or any row of the rows form, differ in number from the columns. Give one
//      value per column; nothing was sent.
//  "update语句中列名个数与值个数不相等 [列名个数=%1,值个数=%2]"  the same for update().
//  "update语句中存在无法转换为SQL的条件"  "update: a condition cannot be written as SQL":
//      update() given such a condition (below); nothing was sent. Fix or leave out the condition.
//  "delete语句中存在无法转换为SQL的条件"  the same for deleteRow().
//  "select语句中存在无法转换为SQL的条件"  the same for select(): left out, the condition would
//      return rows the caller did not ask for.
//  "insert语句每批行数必须大于0 [每批行数=%1]"  "insert: rows per statement must be above 0":
//      the rows form given a batch size below 1. Nothing was sent.
//  "会话字符集 %1 下文本值无法安全写入SQL语句，请先执行 %2"  "in session character set %1 text
//      values cannot be written into SQL safely; run %2 first": a text value in a session of
//      a set whose bytes could end a literal (above); %2 is the statement that fixes it.
//  "会话字符集 %1 下非ASCII文本值无法按原样保存，请先执行 %2"  "in session character set %1
//      non-ASCII text cannot be stored as given; run %2 first": the same for a single-byte set.
//  "绑定参数个数与占位符个数不相等 [占位符个数=%1,参数个数=%2]"  "number of bound values
//      differs from number of placeholders [placeholders=%1, values=%2]": execute() with
//      values was given more or fewer than the '?' of its text. Nothing was sent; the last
//      SQL text is the statement.
//  "insert已被调用方取消"  "insert cancelled by the caller": the progress function of insert()
//      returned false before the last batch. The last SQL text is the last batch sent; the
//      rows sent stay or go with the caller's transaction.
//  "已有事务在进行中"  "a transaction is already in progress": a CDbTransaction made while a
//      transaction begun through this facade is open. It began nothing; end the open one first.
//  "事务未开始或已结束"  "no transaction begun, or it has ended": commit() or rollback() of a
//      CDbTransaction that did not begin or whose transaction is over (see CDbTransaction).
//  "该数据库无法保存NaN或无穷大的数值"  "this database cannot store NaN or infinity":
//      insert() or update() given a NaN or infinite double or float on MySQL, SQLite or
//      Oracle. Nothing was sent; store NULL or a value of your own.
//  "bulkInsert的值中含有NUL字符 [行=%1,列=%2]"  "bulkInsert: a value holds a NUL character
//      [row=%1, column=%2]" (counted from 1): SQLite, whose statements cannot carry a NUL
//      either. None of the call's rows stay; the last SQL text is the INSERT.
// A condition writes no SQL when its comparison type is outside CMP_GREATER..CMP_GROUP or
// its value is invalid, of an unsupported type (float, lists, ..., QTime on Oracle), an invalid
// date or time, or a double that is NaN or infinite (servers compare 'nan' and 'inf' each their own way).
// The same holds for every item of CMP_IN, CMP_NOT_IN and CMP_BETWEEN (IN items may also be
// invalid: NULL), for a value of those three that is no list or a BETWEEN list that does not
// hold two, for a pattern that is no text, and for a group without members or with a member
// that writes no SQL. A list whose m_logicType is outside LOGIC_OR..LOGIC_AND on any but its
// last condition is refused as well (the texts of the two conditions would touch).
// select(), update() and deleteRow() refuse such lists before anything is sent, because the
// statement would otherwise reach more rows than asked for.
// On MySQL, error 1062 (duplicate key) gets "主键冲突" ("primary key conflict", passed through
// QObject::tr) and a line break in front of the driver's text: a row with that key exists.

#include "db_base_api_global.h"
#include "db_base_api_version.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlQuery>

#include <functional>

namespace vexa_dbms {

class CDbBaseApi_impl;
class CDbPool_impl;
class CDbCancelLine;

enum EDbType : qint32 {
    DB_ORACLE = 0,
    DB_MYSQL = 1,
    DB_SQLITE = 2,
    DB_OPENGAUSS = 3,
    DB_KINGBASE = 4
};

// What a program can do about the last failure, the same on every database
// (getLastErrorKind()). Each dialect maps its native codes to these; doc/errors.md has the
// tables.
enum EDbErrorKind : qint32 {
    ERR_NONE = 0,           // no failure recorded yet, or a dialect service's run succeeded
    ERR_REFUSED = 1,        // the library's own refusal (number -1): nothing reached the server
    ERR_CONNECTION = 2,     // the connection is lost or could not be made, exactly when
                            // needReconnect() turns true; nothing of an unfinished transaction
                            // was applied: open(), then run the whole transaction again
    ERR_TIMEOUT = 3,        // a limit ran out: the library's connect, read or write limit (the
                            // session is closed, needReconnect() is true), or the server's
                            // statement limit; a cancelled statement. Nothing of it was
                            // applied: the server stopped it, or a transaction was still open
    ERR_RETRY = 4,          // deadlock, serialization or lock conflict, cluster certification
                            // conflict, SQLite busy or locked: the transaction was (or must be)
                            // rolled back; run the whole of it again
    ERR_DUPLICATE_KEY = 5,  // a primary key or unique index already holds the value
    ERR_CONSTRAINT = 6,     // another constraint: not null, foreign key, check
    ERR_MISSING_OBJECT = 7, // no such table, column, schema or database
    ERR_PERMISSION = 8,     // the user lacks a privilege, the login was refused, a read-only file
    ERR_SYNTAX = 9,         // the statement text does not parse
    ERR_OTHER = 10,         // anything else: read the number and the text
    ERR_OUTCOME_UNKNOWN = 11, // the connection was lost or a limit ran out while the work may
                            // already have been applied (during COMMIT, or a statement that
                            // commits by itself): check before running it again
    ERR_SECURITY = 12,      // the connection was refused over its security settings: an
                            // untrusted certificate, a host not in it, TLS wanted by one side
                            // only, an unusable key; connecting again cannot help
    ERR_CANCELLED = 13      // the program cancelled the statement (CDbCancelToken); the
                            // connection stays open
};

// The enumerator's own name ("ERR_TIMEOUT"), for logs; "ERR_UNKNOWN_KIND" outside the range.
DB_BASE_API_EXPORT const char *errorKindName(EDbErrorKind kind);

// Connection parameters. For SQLite the database name is the file path; the other four
// texts and the port must still be filled (isValid() asks for them whatever the type).
// MySQL, openGauss and Kingbase take a host list, "h1,h2,h3" with the one port for all (a
// cluster's nodes): open() connects to the first node that accepts, each dead node costing at
// most the connect limit. On openGauss and Kingbase a list asks libpq for a writable primary
// (target_session_attrs=read-write) unless the connection options say otherwise. See
// doc/clusters.md.
class DB_BASE_API_EXPORT CDbPara
{
public:
    CDbPara();
    CDbPara(EDbType dbType, const QString &hostName, const QString &databaseName,
            const QString &userName, const QString &password, int port);
    CDbPara(const CDbPara &other);
    CDbPara(CDbPara &&other) noexcept;
    CDbPara &operator=(const CDbPara &other);
    CDbPara &operator=(CDbPara &&other) noexcept;
    ~CDbPara();

    void setDbType(EDbType dbType);
    void setHostName(const QString &hostName);
    void setDatabaseName(const QString &databaseName);
    void setUserName(const QString &userName);
    void setPassword(const QString &password);
    void setPort(int port);

    EDbType getDbType() const;
    QString getHostName() const;
    QString getDatabaseName() const;
    QString getUserName() const;
    QString getPassword() const;
    int getPort() const;

    // True when the four texts are non-empty and the port is above 0; the type is not checked.
    bool isValid();

private:
    EDbType m_dbType;
    QString m_hostName;
    QString m_databaseName;
    QString m_userName;
    QString m_password;
    qint32 m_port;
};

// One comparison "column operator value", or a group of conditions (group()); joined to the
// next condition of a list by m_logicType. doc/conditions.md shows each form's text per
// database.
class DB_BASE_API_EXPORT CDbCondition
{
public:
    enum ECompareType : qint32 {
        CMP_GREATER = 0,       // >
        CMP_LESS = 1,          // <
        CMP_EQUAL = 2,         // =
        CMP_GREATER_EQUAL = 3, // >=
        CMP_LESS_EQUAL = 4,    // <=
        CMP_NOT_EQUAL = 5,     // <>
        CMP_IS_NULL = 6,       // IS NULL; the value is ignored
        CMP_IS_NOT_NULL = 7,   // IS NOT NULL; the value is ignored
        // m_value is a QVariantList. An empty list writes a predicate that is false for IN and
        // true for NOT IN. An invalid QVariant item is NULL, with SQL's rules: x IN (1, NULL)
        // is x = 1, and x NOT IN (1, NULL) matches no row. Oracle's lists of more than 1000
        // items are split into parenthesised IN lists joined by OR (NOT IN: by AND).
        CMP_IN = 8,
        CMP_NOT_IN = 9,
        CMP_BETWEEN = 10,      // a QVariantList of exactly two values, both bounds included
        // The caller's pattern: % and _ are wildcards, '!' escapes them ("100!%" is "100%").
        // Written with ESCAPE '!' on every database, so it reads the same in every string mode.
        // Case: as the column's collation (MySQL), always sensitive (PostgreSQL, Oracle),
        // insensitive for ASCII (SQLite).
        CMP_LIKE = 11,
        CMP_NOT_LIKE = 12,
        // The value is literal text: its %, _ and ! are escaped, and it is written as a LIKE
        // pattern with ESCAPE '!' (the case rules of CMP_LIKE hold).
        CMP_CONTAINS = 13,
        CMP_STARTS_WITH = 14,
        CMP_ENDS_WITH = 15,
        CMP_GROUP = 16         // made by group(); its members travel in m_value
    };
    enum ELogicType : qint32 {
        LOGIC_OR = 0,
        LOGIC_AND = 1
    };

    CDbCondition();
    CDbCondition(const CDbCondition &other);
    CDbCondition(CDbCondition &&other) noexcept;
    CDbCondition &operator=(const CDbCondition &other);
    CDbCondition &operator=(CDbCondition &&other) noexcept;
    ~CDbCondition();

    // One condition written as "(members)", or "NOT (members)" when negated. The members are
    // joined by their own m_logicType, as a list is; the group is joined to the next condition
    // by logicType. Groups nest. A group without members writes no SQL, so the statement is
    // refused.
    //     // a = 1 AND (b = 2 OR c = 3)
    //     QList<CDbCondition> where{a, CDbCondition::group({bOr, c})};
    static CDbCondition group(const QList<CDbCondition> &members, ELogicType logicType = LOGIC_AND,
                              bool negated = false);

    QString m_colName;
    // Written by type: bool as '1'/'0' (as insert and update write it), integers, double as
    // the shortest text that reads back as the same double ('1234567.5', '0.1', '1e-05'; NaN
    // and infinities write no condition), QChar and QString escaped, QByteArray as its UTF-8
    // text or as the binary literal, QDate, QTime and QDateTime as the dialect's literals
    // (see convertToSqlString). Other types write no condition.
    QVariant m_value;
    ECompareType m_compareType;
    ELogicType m_logicType;
};

// One ORDER BY item. The column name is written as given, without the dialect's quoting.
class DB_BASE_API_EXPORT CDbOrder
{
public:
    enum EOrderType : qint32 {
        ORDER_ASC = 0,
        ORDER_DESC = 1
    };

    CDbOrder();
    CDbOrder(const QString &colName, EOrderType orderType);
    CDbOrder(const CDbOrder &other);
    CDbOrder(CDbOrder &&other) noexcept;
    CDbOrder &operator=(const CDbOrder &other);
    CDbOrder &operator=(CDbOrder &&other) noexcept;
    ~CDbOrder();

    QString m_colName;
    EOrderType m_orderType;
};

// Which rows of a select come back: at most m_limit (-1: no limit) after skipping the first
// m_offset (0: none). Rows have no order of their own: a page without an ORDER BY that makes
// every row's place unique may show a row twice, or never, as the pages are read.
class DB_BASE_API_EXPORT CDbPage
{
public:
    CDbPage();
    explicit CDbPage(qint64 limit, qint64 offset = 0);

    qint64 m_limit;
    qint64 m_offset;
};

// What one statement did, for the observer of CDbBaseApi::setStatementObserver.
class CDbStatementEvent
{
public:
    // The text as the driver got it. The library writes values into the statements it builds,
    // so this text holds them (only execute() with bound values keeps its placeholders): what
    // is logged, and where, is the program's decision. Transaction calls appear under their
    // labels "start transaction;", "commit;" and "rollback;".
    QString m_sql;
    // From just before the driver was called until it returned.
    qint64 m_elapsedMicroseconds = 0;
    bool m_success = false;
    // As the driver reports it; -1 where it cannot say: a SELECT, a transaction call, a failure.
    int m_rowsAffected = -1;
    // On failure: the kind, the database's error number (-1 without one) and its native code as
    // text, as getLastErrorKind(), getLastErrorNumber() and getLastErrorCode() give them after
    // the call. ERR_NONE, -1 and empty on success.
    EDbErrorKind m_errorKind = ERR_NONE;
    int m_errorNumber = -1;
    QString m_errorCode;
};

// Stops the call running on one facade from any thread (CDbBaseApi::cancelToken()). Copyable;
// every copy stops the same facade's calls. cancel() returns true when a call of the facade was
// running and has been told to stop: its running statement is stopped on the server
//   openGauss, Kingbase  the cancel request
//   MySQL      KILL QUERY on a short side connection with the same parameters
//   SQLite     sqlite3_interrupt; an interrupted write rolls back the whole transaction it
//              ran in, the caller's own included: run it again from its start
//   Oracle     not here: cancel() returns false and nothing stops
// and the call returns false with ERR_CANCELLED and "语句已被调用方取消" ("statement cancelled
// by the caller"), followed by a line break and the driver's text where it gave one; nothing
// more of that call is sent. The connection stays open and usable, needReconnect() as it was.
// A cancel never reaches a later call or statement: one that comes when no call runs, or after
// the statement it aimed at has ended, does nothing and returns false. A token belongs to the
// facade's backend: it follows a move, and once that backend is gone (the facade destroyed or
// given another type) it cancels nothing, as a default-constructed one and that of a facade
// without a backend.
class DB_BASE_API_EXPORT CDbCancelToken
{
public:
    CDbCancelToken();
    CDbCancelToken(const CDbCancelToken &other);
    CDbCancelToken &operator=(const CDbCancelToken &other);
    ~CDbCancelToken();

    bool cancel() const;

private:
    friend class CDbBaseApi;
    CDbCancelLine *m_line;
};

// The facade. It owns one backend for the database type of its parameters and forwards every
// call to it; without a backend (type outside DB_ORACLE..DB_KINGBASE) calls return false,
// empty texts, -1 or an invalid QVariant. A copy gets a backend of its own with the same
// parameters, not connected. Use a facade from one thread at a time: the one that opened it.
class DB_BASE_API_EXPORT CDbBaseApi
{
public:
    CDbBaseApi();
    explicit CDbBaseApi(const CDbPara &para);
    CDbBaseApi(const CDbBaseApi &other);
    CDbBaseApi &operator=(const CDbBaseApi &other);
    // A move hands the backend over with its connection, its name and its error state; the
    // moved-from facade has no backend and gives the defaults above. Facades can therefore
    // live in containers that grow.
    CDbBaseApi(CDbBaseApi &&other) noexcept;
    CDbBaseApi &operator=(CDbBaseApi &&other) noexcept;
    // Closes an open connection and removes it from Qt's connection registry.
    virtual ~CDbBaseApi();

    // Keeps the backend (and an open connection) while the type stays the same: new
    // parameters reach the server at the next open() of a closed connection. Another type
    // closes and replaces the backend.
    void setDbPara(const CDbPara &para);
    CDbPara getDbPara() const;
    // Owned by the backend; null before the first open().
    QSqlDatabase *getDatabase() const;

    // Connection options in Qt's form "key=value;key=value", kept by the facade (also across
    // setDbPara, a type change and copies) and applied at every later open() of a closed
    // connection on top of the database's defaults. Keys every server database reads alike:
    //   connect_timeout, read_timeout, write_timeout  whole seconds, 0 = no limit
    //   schema  (openGauss, Kingbase) the search path set after opening: one name or a
    //           comma-separated list, each written as an identifier; default kelmoran
    // Any other key goes to the driver as it stands: libpq conninfo keys (sslmode,
    // target_session_attrs, ...) on openGauss and Kingbase, QMYSQL's option names (SSL_CA,
    // UNIX_SOCKET, CLIENT_COMPRESS, ...) on MySQL, QSQLITE's on SQLite, QOCI's on Oracle.
    //               connect  read   write  in force through
    //   MySQL       10 s     60 s   60 s   the client library's MYSQL_OPT_*_TIMEOUT; read: also
    //                                      the library's watchdog, which stops the statement
    //                                      with "KILL QUERY" 0.25 s before the client gives up;
    //                                      the applications "zantor_works" and "pelvorn_ui" get
    //                                      no defaults, only what they set themselves
    //   openGauss,  10 s     60 s   60 s   connect: libpq connect_timeout (its least is 2 s);
    //   Kingbase                           read: the library's watchdog on every statement and
    //                                      transaction call, from sending to the last row; write:
    //                                      libpq tcp_user_timeout; TCP keepalives after 30 s idle
    //   Oracle      the Oracle client's own (sqlnet.ora): the three keys are refused
    //   SQLite      none: a local file; the three keys are accepted and change nothing
    // When a limit runs out the call returns false, the error text starts with the limit and
    // how long was waited, e.g. "读取超时 [read_timeout=60秒,已等待60.0秒]" ("read time-out
    // [limit, waited]"; "连接超时" connect, "写入超时" write), then a line break and the
    // driver's text; the connection is closed and needReconnect() is true. open() works again
    // once the server answers. The password never goes here (it comes from CDbPara alone).
    // open() refuses (number -1, nothing else changes, an open connection stays open):
    //   "连接选项格式不合法 [第%1项]"  "malformed connection options [entry %1]": an entry
    //       without "=" (MySQL: except a bare flag name), or whose key is not a name
    //   "连接选项取值不合法 [键=%1]"  "invalid value [key=%1]": a limit that is not a whole
    //       number of seconds from 0 to 2147483, an empty schema name
    //   "连接选项不能含密码 [键=%1]"  "no password in connection options [key=%1]"
    //   "该数据库不支持此连接选项 [键=%1]"  "this database does not take the option": a limit on
    //       Oracle, schema on MySQL
    //   "未知的连接选项 [键=%1]"  "unknown connection option": a key the driver does not read
    //       (MySQL: matched in any case; openGauss, Kingbase: the keys the loaded libpq knows)
    //   "QMYSQL驱动无法校验服务器证书中的主机名 [键=%1]"  "QMYSQL cannot verify the host name in
    //       the server's certificate": SSL_VERIFY_SERVER_CERT and the client's own keys for it
    // Only the key or the entry's place is named, never a value. Refused over security, with
    // the kind ERR_SECURITY and needReconnect() false:
    //   "私钥文件需要口令，但未给出口令 [键=%1]"  "the key file needs a passphrase, none given":
    //       MySQL SSL_KEY or SSL_CERT, libpq sslkey without sslpassword; before the driver
    //       could ask for it on the terminal
    //   "已指定TLS选项，但连接未加密，已关闭连接"  "TLS options given, but the session is not
    //       encrypted; closed": MySQL with any SSL_ key, checked right after connecting
    // connectOptions() shows every password or passphrase value (sslpassword, ...) as ********.
    void setConnectOptions(const QString &options);
    QString connectOptions() const;

    // Connects and runs the dialect's session set-up. A set-up statement that fails (for MySQL
    // "use <database>", the name quoted as an identifier unless it is made of letters, digits,
    // '_' and '$' alone, or both character-set statements; for openGauss and Kingbase the
    // search path) closes the connection again, keeping that statement's error state: isOpen()
    // is then false and the next open() runs the whole sequence again. openGauss and Kingbase
    // first run "SET escape_string_warning = off", so that no statement's values reach stderr
    // or the server log in a warning; its failure is recorded but does not fail the opening.
    // An open connection is kept as it is, unless needReconnect() is true: then open() closes
    // it and connects anew.
    bool open();
    bool isOpen();
    void close();

    // Qt's driver-level transaction calls; the last SQL text shows "start transaction;",
    // "commit;" or "rollback;".
    bool transaction();
    bool commit();
    bool rollback();

    // The calls that fill a caller's QSqlQuery (execute with a query, every select) run the
    // statement on a new query of the connection that takes the caller's forward-only setting
    // and numerical precision policy first. Read big results forward-only
    // (query.setForwardOnly(true) before the call): a scrollable query holds every row in
    // memory; bulkSelect reads without holding any.
    // Runs the caller's SQL text unchanged.
    bool execute(const QString &sql);
    bool execute(const QString &sql, QSqlQuery &query);
    // Runs the caller's SQL text with one value for each positional '?', bound by the driver's
    // own prepare and addBindValue: the library escapes nothing. A '?' inside a quoted literal
    // ('...', E'...'), a quoted name ("...", `...`) or a comment (--, /* */, MySQL's #) is not a
    // placeholder. A different number of values is refused before anything is sent; the query
    // is then left as it was. Texts are made valid UTF-16 first, as every value the library
    // sends (lone surrogates become U+FFFD). The last SQL text is the statement with its
    // placeholders; the library puts no value into the error state (a server's own message
    // may quote one, such as MySQL's duplicate entry).
    //     db.execute("UPDATE pump SET state = ? WHERE id = ?", {QStringLiteral("it's on"), 7});
    // NUL: MySQL and SQLite store it; PostgreSQL's text refuses it, its bytea takes a
    // QByteArray with every byte. Qt's PostgreSQL driver (openGauss, Kingbase) numbers every '?'
    // outside '...' and "...", in comments too, and reads no backslash escapes: keep question
    // marks out of comments and of E'...' literals holding \' there.
    bool execute(const QString &sql, const QVariantList &params);
    bool execute(const QString &sql, const QVariantList &params, QSqlQuery &query);

    // A braced list of exactly two string literals can also read as a QList<CDbCondition>
    // (Qt's iterator-pair constructor); spell the columns QList<QString>{...} there.
    bool select(const QString &tableName, QSqlQuery &query);
    bool select(const QString &tableName, const QList<QString> &colNames, QSqlQuery &query);
    bool select(const QString &tableName, const CDbCondition &condition, QSqlQuery &query);
    bool select(const QString &tableName, const QList<QString> &colNames,
                const CDbCondition &condition, QSqlQuery &query);
    bool select(const QString &tableName, const QList<CDbCondition> &conditions, QSqlQuery &query);
    bool select(const QString &tableName, const QList<QString> &colNames,
                const QList<CDbCondition> &conditions, QSqlQuery &query);
    bool select(const QString &tableName, const QList<CDbOrder> &orders, QSqlQuery &query);
    bool select(const QString &tableName, const QList<QString> &colNames,
                const QList<CDbOrder> &orders, QSqlQuery &query);
    bool select(const QString &tableName, const CDbCondition &condition,
                const QList<CDbOrder> &orders, QSqlQuery &query);
    bool select(const QString &tableName, const QList<QString> &colNames,
                const CDbCondition &condition, const QList<CDbOrder> &orders, QSqlQuery &query);
    bool select(const QString &tableName, const QList<CDbCondition> &conditions,
                const QList<CDbOrder> &orders, QSqlQuery &query);
    bool select(const QString &tableName, const QList<QString> &colNames,
                const QList<CDbCondition> &conditions, const QList<CDbOrder> &orders,
                QSqlQuery &query);
    // One page of the rows (CDbPage), written in the database's own form:
    //   MySQL, SQLite, openGauss, Kingbase  ... LIMIT n OFFSET m
    //   Oracle 12c and later  ... OFFSET m ROWS FETCH NEXT n ROWS ONLY
    //   Oracle before 12c, or of unknown version  SELECT * FROM (SELECT t.*, ROWNUM rn__ FROM
    //              (...) t WHERE ROWNUM <= m+n) WHERE rn__ > m (each row has the column RN__ last)
    // Qt's Oracle driver does not tell the server's version: the connection option
    // server_version (the major version, "server_version=19") says it, and forces a form.
    // A negative offset or a limit below -1 is refused before anything is sent:
    //  "分页参数不合法 [limit=%1,offset=%2]"  "invalid page [limit, offset]".
    bool select(const QString &tableName, const QList<QString> &colNames,
                const QList<CDbCondition> &conditions, const QList<CDbOrder> &orders,
                const CDbPage &page, QSqlQuery &query);
    // SELECT COUNT(*) FROM table WHERE ... into rows, with select's conditions and refusals.
    bool count(const QString &tableName, const QList<CDbCondition> &conditions, qint64 &rows);

    // Values are written as quoted toString() text, a null value (invalid, or a typed null such
    // as QVariant(QVariant::String)) as NULL here, in the rows form and in update, a bool as
    // '1'/'0' (the text a condition on
    // it writes), a double in its shortest round-trip text, bytes that are no UTF-8 text as the
    // binary literal. A QDateTime is written as "2024-03-05T07:08:09.000" (with "Z" or
    // "+01:00" for a zone; MySQL, openGauss and Kingbase write a zoned one as the literal of
    // convertToSqlString): on SQLite the text a condition on it writes, elsewhere read by the
    // column's date-time type.
    bool insert(const QString &tableName, const QList<QString> &colNames,
                const QList<QVariant> &values);
    // Sends at most rowsPerStatement rows per INSERT (null values as NULL), all on one query;
    // a batch size below 1 is refused. Every row is checked before the first statement is
    // sent; an empty list sends nothing and succeeds. No transaction is opened: wrap the call to get all rows or none.
    bool insert(const QString &tableName, const QList<QString> &colNames,
                const QList<QList<QVariant>> &rows, int rowsPerStatement);
    // As above, calling progress after each batch with the rows sent so far and all rows of the
    // call. When it returns false before the last batch, nothing more is sent and the call
    // returns false with "insert已被调用方取消"; the rows already sent stay or go with the
    // caller's transaction (CDbTransaction). Its answer after the last batch changes nothing.
    //     db.insert("reading", cols, rows, 1000, [](int done, int total) {
    //         showProgress(done, total);
    //         return !cancelRequested();
    //     });
    bool insert(const QString &tableName, const QList<QString> &colNames,
                const QList<QList<QVariant>> &rows, int rowsPerStatement,
                const std::function<bool(int rowsDone, int rowsTotal)> &progress);
    // Loads the rows through the database's own bulk path on this connection, inside the
    // caller's transaction if one is open:
    //   SQLite     one prepared INSERT, each row bound and stepped (through the sqlite3 handle
    //              when Qt's driver runs the SQLite this library links)
    //   openGauss, Kingbase  COPY table (columns) FROM STDIN WITH (ENCODING 'UTF8') through
    //              libpq, so that the rows are read as UTF-8 whatever the session's encoding
    //   MySQL      LOAD DATA LOCAL INFILE, served from memory; the client's own local-infile
    //              handler is back in place when the call returns
    //   Oracle, and wherever that path is out of reach (the client library or a function of
    //   it not loaded, the server refusing local infile): insert() with 1000 rows per statement
    // getLastSqlString() shows which ran: the INSERT, COPY or LOAD DATA statement, or the last
    // INSERT of the rows form. Every row must hold exactly one value per column (else the
    // insert count message, nothing sent), and the rows form's refusals apply before anything
    // is sent (NaN and infinities on MySQL, SQLite, Oracle); an empty list sends nothing and
    // succeeds. Values are stored as a bound value stores them: null values as NULL, texts
    // made valid UTF-16, a QByteArray with all its bytes, numbers and bools as numbers (bools
    // 1/0), dates and date-times as their ISO text. NUL in a text: MySQL stores it, PostgreSQL
    // refuses the copy, SQLite the call (its NUL text above). A failure returns false with the
    // server's error and the statement as failed SQL, also when MySQL skipped a row with a
    // warning (a duplicate key, 1062) or changed a value. None of the call's rows stay on
    // SQLite (a savepoint) and PostgreSQL (one statement); on MySQL the rows the server took
    // stay unless the caller's transaction is rolled back.
    bool bulkInsert(const QString &table, const QList<QString> &columns,
                    const QList<QVariantList> &rows);

    // Reads every row of a result without holding it: onRow is called once per row, in order, on
    // the caller's thread, with the values a QSqlQuery on the same connection gives (same type,
    // same value, the connection's numerical precision policy). Memory stays that of one row
    // whatever the number of rows. The table form writes the SELECT as select() does; the other
    // runs the caller's own SELECT text unchanged. The read path: sqlite3_step on the driver's
    // own handle on SQLite; mysql_use_result on MySQL's; a forward-only query elsewhere
    // (PostgreSQL's single-row mode on openGauss and Kingbase, Oracle). getLastSqlString() shows the
    // statement. onRow returning false stops the read: the call returns false with
    // "bulkSelect已被调用方停止 [已读行数=%1]" ("bulkSelect stopped by the caller [rows
    // read=%1]", ERR_CANCELLED, number -1). An exception from onRow is dropped, the read stops,
    // and the call returns false with "bulkSelect的行回调抛出异常，读取已停止 [已读行数=%1]"
    // ("the row function of bulkSelect threw, the read stopped", ERR_OTHER). The read limit
    // covers the whole read, from the statement to the last row, onRow's time included. The
    // statement observer sees one event per call, its rows the rows read. onRow must not use
    // this facade.
    //     db.bulkSelect("SELECT id, level FROM reading", [&](const QVariantList &row) {
    //         sum += row.at(1).toDouble();
    //         return true;
    //     });
    bool bulkSelect(const QString &tableName, const QList<QString> &colNames,
                    const QList<CDbCondition> &conditions, const QList<CDbOrder> &orders,
                    const std::function<bool(const QVariantList &row)> &onRow);
    bool bulkSelect(const QString &sql, const std::function<bool(const QVariantList &row)> &onRow);

    // Inserts each row, or gives the row of the table whose key columns hold the row's key the
    // row's other values. The checks, the value rules and the batches are those of the rows
    // form of insert; keyColNames must be among colNames and must name the table's primary
    // key or a unique index (MySQL and openGauss take any of the table's unique keys). A row of
    // key columns only inserts what is missing and changes nothing. Each database's form:
    //   MySQL      INSERT ... ON DUPLICATE KEY UPDATE c=VALUES(c)
    //   openGauss  INSERT ... ON DUPLICATE KEY UPDATE c=EXCLUDED.c (key columns left out)
    //   SQLite, Kingbase  INSERT ... ON CONFLICT (keys) DO UPDATE SET c=EXCLUDED.c
    //   Oracle     MERGE INTO t USING (SELECT ... FROM DUAL UNION ALL ...) s ON (...) WHEN
    //              MATCHED THEN UPDATE ... WHEN NOT MATCHED THEN INSERT ...
    // A key given twice in one batch: the later row wins on MySQL and SQLite; PostgreSQL and
    // Oracle refuse the statement. Refused before anything is sent:
    //  "upsert的键列必须在列名中 [键列=%1]"  "upsert: a key column is not among the columns":
    //      also for an empty key list (the key column then empty).
    bool upsert(const QString &tableName, const QList<QString> &colNames,
                const QList<QList<QVariant>> &rows, const QList<QString> &keyColNames,
                int rowsPerStatement);

    // Column names of the SET list are written as given, without the dialect's quoting.
    bool update(const QString &tableName, const QList<QString> &colNames,
                const QList<QVariant> &values);
    bool update(const QString &tableName, const QList<QString> &colNames,
                const QList<QVariant> &values, const CDbCondition &condition);
    bool update(const QString &tableName, const QList<QString> &colNames,
                const QList<QVariant> &values, const QList<CDbCondition> &conditions);

    bool deleteRow(const QString &tableName);
    bool deleteRow(const QString &tableName, const CDbCondition &condition);
    bool deleteRow(const QString &tableName, const QList<CDbCondition> &conditions);

    // MySQL and Oracle succeed when the table does not exist; the others report it.
    bool drop(const QString &tableName);
    // The column's greatest value as the driver delivers it: invalid on failure, and null (but
    // valid) for a column without values, as SQL's MAX gives NULL for an empty table.
    QVariant getMaxValueByCol(const QString &tableName, const QString &colName);

    QString getLastSqlString() const;
    QString getLastErrorSqlString() const;
    QString getLastErrorString() const;
    int getLastErrorNumber() const;
    // The driver's native code of the last failure as text (QSqlError::nativeErrorCode()):
    // "1062" on MySQL, the SQLSTATE such as "42P01" on PostgreSQL, where the number can be 0,
    // the ORA number on Oracle. Empty after the library's own refusals.
    QString getLastErrorCode() const;
    // What kind of failure the last one was (ERR_REFUSED for the refusals above), kept like
    // the other error fields: a success leaves it. ERR_NONE before any failure and without a
    // backend. Dialect services that copy their query's outcome set ERR_NONE on success.
    EDbErrorKind getLastErrorKind() const;

    // Calls observer after every statement the library sends on this facade's connection, as
    // soon as the driver returns: the session set-up of open(), the statement writers, the
    // dialect services, execute() and the transaction calls, failed ones included (a refusal
    // sends nothing and is not seen). bulkInsert() through a database's own path is one event
    // under its last SQL text, with the rows loaded. An empty function removes it; without one nothing is
    // timed. The observer runs on the caller's thread inside the call: it must not use this
    // facade, and an exception it throws is dropped. It stays with the facade across
    // setDbPara() and moves, also while the facade has no backend; a copy starts without one.
    //     db.setStatementObserver([&log](const CDbStatementEvent &e) {
    //         log << e.m_elapsedMicroseconds << " us " << e.m_sql << '\n';
    //     });
    void setStatementObserver(std::function<void(const CDbStatementEvent &)> observer);

    // True after a failure of kind ERR_CONNECTION, until a successful open(): MySQL 2002, 2003,
    // 2005, 2006, 2013, 2055 and the other numbers doc/errors.md lists (a Galera node that
    // cannot serve included); openGauss and Kingbase when the connection is bad afterwards
    // (session ended by the server, restart, socket closed, no connection made); Oracle
    // ORA-00028, 01012, 01092, 02396, 03113, 03114, 03135, 12152, 12537, 12547, 12570, 12571
    // and the listener's refusals; after any limit that ran out (kind ERR_TIMEOUT); after
    // ERR_OUTCOME_UNKNOWN whenever the connection is gone; and, rarely, after a success whose
    // statement a stop (the read limit's) reached too late to be confirmed, so that the stop
    // cannot meet a later statement on that session. False
    // after a failed statement on a live connection, and always on SQLite. The library's own
    // refusals leave it as it was. Reconnect by close() and open(); the library never
    // reconnects by itself.
    bool needReconnect() const;

    // Dialect services: an identifier quoted as the dialect writes it, a text escaped for use
    // between single quotes (valid UTF-16, for the open connection's setting, see the top), a
    // complete date-time literal, the one a condition writes. Milliseconds appear only where
    // there are any, so a whole local second is '2024-03-05 07:08:09' as always:
    //   MySQL      '2024-03-05 07:08:09.500': the value's own fields, its zone dropped, as Qt's
    //              driver binds it; the session's time_zone reads them
    //   openGauss, Kingbase  local: as MySQL, read in the session's TimeZone; UTC or offset:
    //              TIMESTAMP WITH TIME ZONE '2024-03-05 07:08:09.500+00:00', the instant
    //   SQLite     Qt's ISO text '2024-03-05T07:08:09.500[Z|+01:00]', the text insert stores;
    //              a QDate condition is '2024-03-05'
    //   Oracle     to_date('2024-03-05 07:08:09', 'YYYY-MM-DD HH24:MI:SS'); with milliseconds
    //              to_timestamp(..., 'YYYY-MM-DD HH24:MI:SS.FF3'); with a zone
    //              to_timestamp_tz('... +00:00', 'YYYY-MM-DD HH24:MI:SS.FF3 TZH:TZM')
    QString addQuoteMarks(const QString &name) const;
    QString convertQuoteMarks(const QString &text) const;
    QString convertToSqlString(const QDateTime &dateTime) const;

    // The server's host name (MySQL, openGauss, Kingbase); empty when unknown.
    QString getHostName();
    // MySQL: LOCK TABLES ... WRITE / UNLOCK TABLES. openGauss, Kingbase: LOCK TABLE inside
    // the caller's transaction, unlock is a no-op that succeeds. Oracle, SQLite: false.
    bool lockTable(const QString &tableName);
    bool unlockTable();

    // Stops this facade's running call from another thread (see CDbCancelToken).
    CDbCancelToken cancelToken() const;

private:
    friend class CDbTransaction;
    friend class CDbPool_impl;
    CDbBaseApi_impl *m_pImpl;
};

// A transaction that cannot be left open by an early return: the constructor begins it
// (transaction()), commit() or rollback() ends it, and the destructor rolls back one that is
// still open. Failures are reported as the facade reports them: false, and the facade's error
// state.
//     {
//         CDbTransaction tx(db);
//         if (!db.insert("pump", cols, rows, 500))
//             return false;              // rolled back here
//         return tx.commit();
//     }
// isActive() is true from a successful begin until the transaction ends: commit() or
// rollback() succeeds, the connection closes (close(), a new open(), another database type,
// the driver finding it gone), or the facade ends it itself. A guard whose transaction has ended
// sends nothing more: commit() and rollback() refuse with "事务未开始或已结束", its destructor
// does nothing, so a connection closed and opened again is never rolled back by an old guard.
// A guard begun while a transaction of the facade is open begins none and refuses with
// "已有事务在进行中" (MySQL would commit the open one, PostgreSQL ignore the second BEGIN).
// A failed commit rolls back at once, in case the database kept the transaction open (SQLite's
// busy file), and the error state keeps the commit's failure.
// Move-only. The guard keeps a pointer to the facade: it must not outlive the facade object,
// nor follow a facade that is moved from.
class DB_BASE_API_EXPORT CDbTransaction
{
public:
    explicit CDbTransaction(CDbBaseApi &db);
    CDbTransaction(CDbTransaction &&other) noexcept;
    // Rolls back this guard's own open transaction first.
    CDbTransaction &operator=(CDbTransaction &&other) noexcept;
    CDbTransaction(const CDbTransaction &) = delete;
    CDbTransaction &operator=(const CDbTransaction &) = delete;
    ~CDbTransaction();

    bool commit();
    bool rollback();
    bool isActive() const;

private:
    bool refuseInactive();

    CDbBaseApi *m_db;
    quint64 m_serial;
};

} // namespace vexa_dbms

#endif // DB_BASE_API_H
