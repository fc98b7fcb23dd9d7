#ifndef DBAPI_DIALECT_FORMS_H
#define DBAPI_DIALECT_FORMS_H

#include <QtCore/QString>

namespace vexa_dbms {

// How a page of rows is asked for.
enum class PagingForm {
    LimitOffset,     // LIMIT n OFFSET m
    OracleByVersion  // OFFSET m ROWS FETCH NEXT n ROWS ONLY from 12c on, else ROWNUM
};

// How a row whose key exists already is updated rather than inserted.
enum class UpsertForm {
    DuplicateKeyValues,   // MySQL: ON DUPLICATE KEY UPDATE c = VALUES(c)
    DuplicateKeyExcluded, // openGauss: ON DUPLICATE KEY UPDATE c = EXCLUDED.c, keys left out
    OnConflict,           // SQLite, Kingbase: ON CONFLICT (keys) DO UPDATE SET c = EXCLUDED.c
    Merge                 // Oracle: MERGE INTO t USING (SELECT ... FROM DUAL ...) s ON (...)
};

// How the rows form of insert writes several rows in one statement.
enum class RowsForm {
    ValuesList,      // INSERT INTO t (a,b) VALUES (...),(...)
    OracleByVersion  // VALUES lists from 23ai on, else INSERT ... SELECT ... FROM DUAL UNION ALL
};

// What the statement writers write differently on one database, asked where a form differs.
// Quoting and the value literals are the dialect's text operations.
struct DialectForms {
    // Items per IN list; 0: no limit. Longer lists become several lists in parentheses.
    int inListLimit = 0;
    // The escape character of every LIKE pattern, written in an ESCAPE clause. Not a backslash,
    // so the literal reads the same in every string mode.
    QChar likeEscape = QLatin1Char('!');
    PagingForm paging = PagingForm::LimitOffset;
    // LIMIT's "every row", for an offset without a limit; empty: OFFSET stands alone.
    QLatin1String noLimit;
    UpsertForm upsert = UpsertForm::OnConflict;
    RowsForm rows = RowsForm::ValuesList;
};

} // namespace vexa_dbms

#endif // DBAPI_DIALECT_FORMS_H
