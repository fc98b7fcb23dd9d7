/*
 * Writes INSERT and UPDATE statements as text with the values inline, and runs them. Each call
 * uses one ValueWriter, which turns values into text and remembers why it refused one. Values are
 * checked first, then the text is built, then textRefusedBy() is asked, and only then does the
 * statement run. The rows form of insert sends its rows in batches through runRowBatches(), which
 * gets the SQL from a callback. A refusal before running clears m_lastSqlString, so it does not
 * show a statement that was never sent.
 */
#include "backend/db_base_api_impl.h"

#include "backend/error_texts.h"
#include "backend/sql_template.h"

#include <QtSql/QSqlError>

namespace vexa_dbms {

namespace {

QString countMismatch(const QString &tmpl, int columns, int values)
{
    return fillTemplate(tmpl, {QString::number(columns), QString::number(values)});
}

// Nothing of the library throws, so neither may the caller's function leave through it: an
// exception counts as the answer false, as the observer's exceptions are dropped.
bool askProgress(const InsertProgress &progress, int rowsDone, int rowsTotal)
{
    try {
        return progress(rowsDone, rowsTotal);
    } catch (...) {
        return false;
    }
}

} // namespace

// Stops at the first value the writer cannot store and records the writer's reason. It must run
// before any text is built from the values.
bool CDbBaseApi_impl::valuesStorable(const QList<QVariant> &values, const ValueWriter &writer)
{
    for (const QVariant &value : values) {
        if (!writer.storable(value)) {
            m_lastSqlString = QLatin1String("");
            recordOwnFailure(writer.refusal());
            return false;
        }
    }
    return true;
}

// Complements valuesStorable(): this refusal is read from the writer after the text has been
// written, so call it between building a statement and running it. True means the failure is
// already recorded and the caller only has to return false.
bool CDbBaseApi_impl::textRefusedBy(const ValueWriter &writer)
{
    if (!writer.textRefused())
        return false;
    m_lastSqlString = QLatin1String("");
    recordOwnFailure(writer.refusal());
    return true;
}

bool CDbBaseApi_impl::insert(const QString &tableName, const QList<QString> &colNames,
                             const QList<QVariant> &values)
{
    if (!isOpen())
        return false;
    if (colNames.size() != values.size()) {
        m_lastSqlString = QLatin1String("");
        recordOwnFailure(countMismatch(errortext::insertCountMismatch(), colNames.size(), values.size()));
        return false;
    }
    const ValueWriter writer(*this);
    if (!valuesStorable(values, writer))
        return false;
    QString valueList;
    for (const QVariant &value : values) {
        writer.appendStoredValue(valueList, value);
        valueList += QLatin1Char(',');
    }
    // Removes the comma after the last value; chop() leaves an empty string as it is.
    valueList.chop(1);
    m_lastSqlString = fillTemplate(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)"),
                                   {addQuoteMarks(tableName), buildColumnList(colNames), valueList});
    if (textRefusedBy(writer))
        return false;
    return runLastSqlWithoutRows();
}

bool CDbBaseApi_impl::insert(const QString &tableName, const QList<QString> &colNames,
                             const QList<QList<QVariant>> &rows, int rowsPerStatement)
{
    return insert(tableName, colNames, rows, rowsPerStatement, InsertProgress());
}

bool CDbBaseApi_impl::insert(const QString &tableName, const QList<QString> &colNames,
                             const QList<QList<QVariant>> &rows, int rowsPerStatement,
                             const InsertProgress &progress)
{
    if (!isOpen())
        return false;
    // One mode for the whole call: no statement of ours can change it between batches.
    const ValueWriter writer(*this);
    if (!rowsStorable(colNames, rows, rowsPerStatement, writer))
        return false;
    const QString table = addQuoteMarks(tableName);
    const QString columnList = buildColumnList(colNames);
    // Asked once, so all batches of the call take the same form.
    const bool selects = rowsAsSelects();
    return runRowBatches(rows, colNames.size(), rowsPerStatement, writer, progress,
                         [&](QString &sql, int begin, int end) {
                             sql += QLatin1String("INSERT INTO ");
                             sql += table;
                             sql += QLatin1String(" (");
                             sql += columnList;
                             // One row is VALUES on every version.
                             if (selects && end - begin > 1) {
                                 sql += QLatin1String(") ");
                                 appendRowsAsSelects(sql, rows, begin, end, writer, nullptr);
                             } else {
                                 sql += QLatin1String(") VALUES ");
                                 appendRowsAsValues(sql, rows, begin, end, writer);
                             }
                         });
}

bool CDbBaseApi_impl::rowsAsSelects() const
{
    // The version is asked only for the Oracle form. Major version 19 gives true, 23 gives false.
    return m_forms.rows == RowsForm::OracleByVersion && serverMajorVersion() < 23;
}

bool CDbBaseApi_impl::rowsStorable(const QList<QString> &colNames, const QList<QList<QVariant>> &rows,
                                   int rowsPerStatement, const ValueWriter &writer)
{
    // runRowBatches() relies on this: with 0 rows per statement its end would equal its begin and
    // the loop would never advance.
    if (rowsPerStatement < 1) {
        m_lastSqlString = QLatin1String("");
        recordOwnFailure(fillTemplate(errortext::invalidBatchSize(), {QString::number(rowsPerStatement)}));
        return false;
    }
    // Every row is checked before the first batch goes out, so bad input never leaves a
    // call half-written.
    const int columnCount = colNames.size();
    for (const QList<QVariant> &row : rows) {
        const int valueCount = row.size();
        // Also keeps row.at(c) below in range, as the loop there counts columns rather than the
        // row's own values.
        if (valueCount != columnCount) {
            m_lastSqlString = QLatin1String("");
            recordOwnFailure(countMismatch(errortext::insertCountMismatch(), columnCount, valueCount));
            return false;
        }
        for (int c = 0; c < columnCount; ++c) {
            if (!writer.storable(row.at(c))) {
                m_lastSqlString = QLatin1String("");
                recordOwnFailure(writer.refusal());
                return false;
            }
        }
    }
    return true;
}

// Appends rows begin to end - 1, such as "(1,2),(3,4)" for two rows. The range must not be empty,
// or the last chop would cut a character off the text the caller has already written.
void CDbBaseApi_impl::appendRowsAsValues(QString &sql, const QList<QList<QVariant>> &rows, int begin, int end,
                                         const ValueWriter &writer) const
{
    for (int r = begin; r < end; ++r) {
        const QList<QVariant> &row = rows.at(r);
        sql += QLatin1Char('(');
        for (const QVariant &value : row) {
            writer.appendStoredValue(sql, value);
            sql += QLatin1Char(',');
        }
        // An empty row wrote no comma, so chopping would remove its opening parenthesis.
        if (!row.isEmpty())
            sql.chop(1);
        sql += QLatin1String("),");
    }
    sql.chop(1);
}

// Two rows with names a and b become "SELECT 1 AS a,2 AS b FROM DUAL UNION ALL SELECT 3,4 FROM
// DUAL". A null names leaves out the aliases; otherwise it needs an entry for each value of the
// first row.
void CDbBaseApi_impl::appendRowsAsSelects(QString &sql, const QList<QList<QVariant>> &rows, int begin, int end,
                                          const ValueWriter &writer, const QStringList *names) const
{
    for (int r = begin; r < end; ++r) {
        const QList<QVariant> &row = rows.at(r);
        sql += r == begin ? QLatin1String("SELECT ") : QLatin1String(" UNION ALL SELECT ");
        for (int c = 0; c < row.size(); ++c) {
            writer.appendStoredValue(sql, row.at(c));
            // The first SELECT names the columns of the whole union.
            if (names && r == begin) {
                sql += QLatin1String(" AS ");
                sql += names->at(c);
            }
            sql += QLatin1Char(',');
        }
        if (!row.isEmpty())
            sql.chop(1);
        sql += QLatin1String(" FROM DUAL");
    }
}

// Cuts the rows into half-open ranges and runs one statement for each: 5 rows at 2 per statement
// give [0,2), [2,4) and [4,5). It opens no transaction itself, so when a later batch fails or the
// caller cancels, the batches before it have already been executed and are not undone here.
bool CDbBaseApi_impl::runRowBatches(const QList<QList<QVariant>> &rows, int columnCount, int rowsPerStatement,
                                    const ValueWriter &writer, const InsertProgress &progress,
                                    const std::function<void(QString &sql, int begin, int end)> &writeBatch)
{
    const int rowCount = rows.size();
    // Without rows nothing is sent, progress is not called and m_lastSqlString keeps its earlier
    // text.
    if (rowCount == 0)
        return true;
    QSqlQuery query(*m_pDatabase);
    // Grown from the previous batch's length, so most batches are written into one allocation.
    int capacityHint = 128 + 16 * columnCount * qMin(rowsPerStatement, rowCount);

    int begin = 0;
    do {
        // Compares the rows left instead of computing begin + rowsPerStatement first, which could
        // overflow for a very large batch size.
        const int end = rowCount - begin <= rowsPerStatement ? rowCount : begin + rowsPerStatement;
        QString sql;
        sql.reserve(capacityHint);
        writeBatch(sql, begin, end);
        // Adds an eighth as headroom for longer values in the next batch: 8000 characters raise
        // the hint to 9000. It never shrinks.
        capacityHint = qMax(capacityHint, static_cast<int>(sql.size() + sql.size() / 8));

        m_lastSqlString = sql;
        // Checked for each batch, as its text is written only now; batches before it may already
        // have run.
        if (textRefusedBy(writer))
            return false;
        if (!runStatement(query, m_lastSqlString)) {
            recordDriverFailure(query.lastError(), m_lastSqlString);
            return false;
        }
        begin = end;
        // Its answer after the last batch changes nothing: every row is in.
        if (progress && !askProgress(progress, begin, rowCount) && begin < rowCount) {
            // Reached only with rows still to go. m_lastSqlString keeps the last batch that ran.
            recordOwnFailure(errortext::insertCancelled());
            return false;
        }
    } while (begin < rowCount);
    return true;
}

// Columns and values pair up by position, giving "a=1,b=2" for the SET list, so their counts must
// match before anything is written.
bool CDbBaseApi_impl::update(const QString &tableName, const QList<QString> &colNames,
                             const QList<QVariant> &values, const QList<CDbCondition> &conditions)
{
    if (!isOpen())
        return false;
    if (colNames.size() != values.size()) {
        m_lastSqlString = QLatin1String("");
        recordOwnFailure(countMismatch(errortext::updateCountMismatch(), colNames.size(), values.size()));
        return false;
    }
    const ValueWriter writer(*this);
    if (!valuesStorable(values, writer))
        return false;
    // The conditions first: a refused one leaves the values unwritten.
    const QString where = buildWhereClause(conditions, writer);
    // A condition that could not be written must stop the UPDATE, or it would reach more rows than
    // asked for. The writer's own reason is preferred; the general text stands in when it gave
    // none.
    if (writer.unwritableCondition()) {
        m_lastSqlString = QLatin1String("");
        recordOwnFailure(writer.refusal().isEmpty() ? errortext::updateUnwritableCondition()
                                                    : writer.refusal());
        return false;
    }
    QString assignments;
    for (int i = 0; i < colNames.size(); ++i) {
        assignments += colNames.at(i);
        assignments += QLatin1Char('=');
        writer.appendStoredValue(assignments, values.at(i));
        assignments += QLatin1Char(',');
    }
    assignments.chop(1);
    m_lastSqlString = fillTemplate(QStringLiteral("UPDATE %1 SET %2 %3"),
                                   {addQuoteMarks(tableName), assignments, where});
    // The same writer wrote the conditions and the assignments, so one check covers both.
    if (textRefusedBy(writer))
        return false;
    return runLastSqlWithoutRows();
}

bool CDbBaseApi_impl::update(const QString &tableName, const QList<QString> &colNames,
                             const QList<QVariant> &values, const CDbCondition &condition)
{
    return update(tableName, colNames, values, QList<CDbCondition>{condition});
}

bool CDbBaseApi_impl::update(const QString &tableName, const QList<QString> &colNames,
                             const QList<QVariant> &values)
{
    return update(tableName, colNames, values, QList<CDbCondition>());
}

} // namespace vexa_dbms
