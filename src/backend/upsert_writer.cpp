/*
 * Builds and sends statements that insert rows or, where a row with the same key is already there,
 * update its other columns. The call checks the key columns and then the values, and stops at the
 * first check that fails, before any batch is written. Columns are then split into keys and
 * others, and from these the closing clause is built once in the syntax the connection's dialect
 * takes. Each batch is written as an opening, its rows and that clause, so opening and clause have
 * to agree on aliases and parentheses.
 */
#include "backend/db_base_api_impl.h"

#include "backend/error_texts.h"
#include "backend/sql_template.h"

#include <QtCore/QStringList>

namespace vexa_dbms {

namespace {

// Adds to what sql already holds; an empty list adds nothing, not even a separator.
void appendJoined(QString &sql, const QStringList &items, QLatin1String separator)
{
    for (int i = 0; i < items.size(); ++i) {
        if (i > 0)
            sql += separator;
        sql += items.at(i);
    }
}

} // namespace

bool CDbBaseApi_impl::upsert(const QString &tableName, const QList<QString> &colNames,
                             const QList<QList<QVariant>> &rows, const QList<QString> &keyColNames,
                             int rowsPerStatement)
{
    if (!isOpen())
        return false;
    if (keyColNames.isEmpty()) {
        // No statement was built for this call, so the text of an earlier one is not left beside
        // the failure.
        m_lastSqlString = QLatin1String("");
        recordOwnFailure(fillTemplate(errortext::upsertKeyNotAColumn(), {QString()}));
        return false;
    }
    for (const QString &key : keyColNames) {
        // Compared as given, before quoting and with case: key "ID" is not found among columns
        // "id" and "name".
        if (!colNames.contains(key)) {
            m_lastSqlString = QLatin1String("");
            recordOwnFailure(fillTemplate(errortext::upsertKeyNotAColumn(), {key}));
            return false;
        }
    }
    // One writer serves both the check and the writing, so both go by the same string mode and the
    // same character set.
    const ValueWriter writer(*this);
    if (!rowsStorable(colNames, rows, rowsPerStatement, writer))
        return false;

    const QString table = addQuoteMarks(tableName);
    QStringList names, keys, others;
    // Keys come out in the order of colNames, and a key listed twice in keyColNames counts once:
    // columns id, name, qty with keys id, id give keys id and others name, qty.
    for (const QString &column : colNames) {
        const QString name = addQuoteMarks(column);
        names << name;
        (keyColNames.contains(column) ? keys : others) << name;
    }
    const QString columnList = names.join(QLatin1Char(','));
    const QString tail = upsertTail(keys, others);
    const bool merge = m_forms.upsert == UpsertForm::Merge;
    return runRowBatches(rows, colNames.size(), rowsPerStatement, writer, InsertProgress(),
                         [&](QString &sql, int begin, int end) {
                             if (merge) {
                                 sql += QLatin1String("MERGE INTO ");
                                 sql += table;
                                 sql += QLatin1String(" t USING (");
                                 appendRowsAsSelects(sql, rows, begin, end, writer, &names);
                                 // The parenthesis opened here is closed by the tail, after the
                                 // key match.
                                 sql += QLatin1String(") s ON (");
                             } else {
                                 sql += QLatin1String("INSERT INTO ");
                                 sql += table;
                                 sql += QLatin1String(" (");
                                 sql += columnList;
                                 sql += QLatin1String(") VALUES ");
                                 appendRowsAsValues(sql, rows, begin, end, writer);
                             }
                             sql += tail;
                         });
}

// What follows the rows: the same for every batch.
QString CDbBaseApi_impl::upsertTail(const QStringList &keys, const QStringList &others) const
{
    QStringList items;
    QString tail;
    switch (m_forms.upsert) {
    case UpsertForm::DuplicateKeyValues:
        // Only keys: the key set to itself changes nothing, and the row counts as found.
        if (others.isEmpty()) {
            // The checks in upsert() leave at least one key, so first() has an element to return.
            tail = QStringLiteral(" ON DUPLICATE KEY UPDATE ") + keys.first() + QLatin1Char('=') + keys.first();
            break;
        }
        // The keys are not named in this form: the table's own unique indexes decide what counts
        // as a duplicate.
        for (const QString &column : others)
            items << column + QStringLiteral("=VALUES(") + column + QLatin1Char(')');
        tail = QStringLiteral(" ON DUPLICATE KEY UPDATE ");
        appendJoined(tail, items, QLatin1String(","));
        break;
    case UpsertForm::DuplicateKeyExcluded:
        if (others.isEmpty()) {
            tail = QStringLiteral(" ON DUPLICATE KEY UPDATE NOTHING");
            break;
        }
        for (const QString &column : others)
            items << column + QStringLiteral("=EXCLUDED.") + column;
        tail = QStringLiteral(" ON DUPLICATE KEY UPDATE ");
        appendJoined(tail, items, QLatin1String(","));
        break;
    case UpsertForm::OnConflict:
        tail = QStringLiteral(" ON CONFLICT (");
        appendJoined(tail, keys, QLatin1String(","));
        if (others.isEmpty()) {
            tail += QLatin1String(") DO NOTHING");
            break;
        }
        // For key id and others name, qty the tail reads: ON CONFLICT (id) DO UPDATE SET
        // name=EXCLUDED.name,qty=EXCLUDED.qty, with each name quoted.
        for (const QString &column : others)
            items << column + QStringLiteral("=EXCLUDED.") + column;
        tail += QLatin1String(") DO UPDATE SET ");
        appendJoined(tail, items, QLatin1String(","));
        break;
    case UpsertForm::Merge: {
        // After "ON (": the key match, then both branches. The keys cannot be updated
        // (ORA-38104), and need not be.
        for (const QString &column : keys)
            items << QStringLiteral("t.") + column + QStringLiteral("=s.") + column;
        appendJoined(tail, items, QLatin1String(" AND "));
        tail += QLatin1Char(')');
        // With keys only there is nothing to set, and an empty SET list is no valid SQL; without
        // this branch a matched row stays as it is.
        if (!others.isEmpty()) {
            // The list still holds the key matches, which would otherwise end up in the SET list.
            items.clear();
            for (const QString &column : others)
                items << QStringLiteral("t.") + column + QStringLiteral("=s.") + column;
            tail += QLatin1String(" WHEN MATCHED THEN UPDATE SET ");
            appendJoined(tail, items, QLatin1String(","));
        }
        // Keys come first here, whatever the order of the columns in the rows. Both lists of the
        // INSERT are made from this one, so they stay in step: columns name, id with key id give
        // (id,name) and (s.id,s.name).
        QStringList all = keys + others, sources;
        tail += QLatin1String(" WHEN NOT MATCHED THEN INSERT (");
        for (const QString &column : all)
            sources << QStringLiteral("s.") + column;
        appendJoined(tail, all, QLatin1String(","));
        tail += QLatin1String(") VALUES (");
        appendJoined(tail, sources, QLatin1String(","));
        tail += QLatin1Char(')');
        break;
    }
    }
    return tail;
}

} // namespace vexa_dbms
