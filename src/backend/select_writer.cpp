/*
 * Writes SELECT statements from a table name, columns, conditions and orders, then runs them. The
 * shorter select overloads fill what they lack with shared empty lists and all reach the one full
 * form without a page; only the paged form passes a page on. Text travels from writeSelect to
 * runLastSql in m_lastSqlString rather than as an argument, so nothing may run unless the writing
 * step returned true. The count method writes its own text but goes through the same
 * selectWritable check.
 */
#include "backend/db_base_api_impl.h"

#include "backend/error_texts.h"
#include "backend/decimal_text.h"
#include "backend/sql_template.h"

#include <limits>

namespace vexa_dbms {

namespace {
// Typed empty lists settle which overload is called: a bare {} would fit columns, conditions or
// orders alike.
const QList<QString> noColumns;
const QList<CDbCondition> noConditions;
const QList<CDbOrder> noOrders;
} // namespace

// Only writes the statement; the caller runs it. A null page means the whole result. On true,
// m_lastSqlString holds the finished text.
bool CDbBaseApi_impl::writeSelect(const QString &tableName, const QList<QString> &colNames,
                                  const QList<CDbCondition> &conditions, const QList<CDbOrder> &orders,
                                  const CDbPage *page)
{
    if (!isOpen())
        return false;
    if (tableName.isEmpty()) {
        m_lastSqlString = QLatin1String("");
        recordOwnFailure(errortext::emptyTableName());
        return false;
    }
    // A limit of -1 means no limit, while 0 is valid and asks for no rows. So limit -2 or offset
    // -1 is refused before any text is built.
    if (page && (page->m_offset < 0 || page->m_limit < -1)) {
        m_lastSqlString = QLatin1String("");
        recordOwnFailure(fillTemplate(errortext::invalidPage(),
                                      {QString::number(page->m_limit), QString::number(page->m_offset)}));
        return false;
    }
    // Collects what went wrong while buildWhereClause writes the values, so it can be asked only
    // after the template has been filled.
    const ValueWriter values(*this);
    m_lastSqlString = fillTemplate(QStringLiteral("SELECT %1 FROM %2 %3 %4"),
                                   {buildColumnList(colNames), addQuoteMarks(tableName),
                                    buildWhereClause(conditions, values), buildOrderByClause(orders)});
    // Without the condition every row would be returned, rows the caller may not show.
    if (!selectWritable(values))
        return false;
    // Limit -1 with offset 0 asks for everything and leaves the text unpaged; limit 0 still gets
    // its clause.
    if (page && (page->m_limit >= 0 || page->m_offset > 0))
        m_lastSqlString = pagedSelect(m_lastSqlString, *page);
    return true;
}

// Decides whether the text just written may run. A specific refusal from the value writer takes
// precedence over the general message, and the text is emptied so that the unfiltered statement
// does not stay behind.
bool CDbBaseApi_impl::selectWritable(const ValueWriter &values)
{
    if (values.unwritableCondition()) {
        m_lastSqlString = QLatin1String("");
        recordOwnFailure(values.refusal().isEmpty() ? errortext::selectUnwritableCondition()
                                                    : values.refusal());
        return false;
    }
    return !textRefusedBy(values);
}

bool CDbBaseApi_impl::select(const QString &tableName, const QList<QString> &colNames,
                             const QList<CDbCondition> &conditions,
                             const QList<CDbOrder> &orders, QSqlQuery &query)
{
    // The && keeps the query untouched when writing fails.
    return writeSelect(tableName, colNames, conditions, orders) && runLastSql(query);
}

bool CDbBaseApi_impl::select(const QString &tableName, const QList<QString> &colNames,
                             const QList<CDbCondition> &conditions, const QList<CDbOrder> &orders,
                             const CDbPage &page, QSqlQuery &query)
{
    return writeSelect(tableName, colNames, conditions, orders, &page) && runLastSql(query);
}

// Works on its own copy of the text and relies on writeSelect having checked the ranges. Limit 10
// with offset 20 becomes LIMIT 10 OFFSET 20, or OFFSET 20 ROWS FETCH NEXT 10 ROWS ONLY, or the
// nested ROWNUM form for servers below version 12.
QString CDbBaseApi_impl::pagedSelect(QString sql, const CDbPage &page) const
{
    // The clauses that stood empty leave blanks behind.
    while (sql.endsWith(QLatin1Char(' ')))
        sql.chop(1);
    const qint64 limit = page.m_limit;
    const qint64 offset = page.m_offset;
    if (m_forms.paging == PagingForm::LimitOffset) {
        // With an offset but no limit, m_forms.noLimit fills the LIMIT clause; where that is
        // empty, OFFSET stands alone.
        if (limit >= 0 || !m_forms.noLimit.isEmpty()) {
            sql += QLatin1String(" LIMIT ");
            if (limit >= 0)
                appendDecimal(sql, limit);
            else
                sql += m_forms.noLimit;
        }
        if (offset > 0) {
            sql += QLatin1String(" OFFSET ");
            appendDecimal(sql, offset);
        }
        return sql;
    }
    if (serverMajorVersion() >= 12) {
        if (offset > 0) {
            sql += QLatin1String(" OFFSET ");
            appendDecimal(sql, offset);
            sql += QLatin1String(" ROWS");
        }
        if (limit >= 0) {
            sql += QLatin1String(" FETCH NEXT ");
            appendDecimal(sql, limit);
            sql += QLatin1String(" ROWS ONLY");
        }
        return sql;
    }
    // ROWNUM is given before ORDER BY is applied: it numbers the ordered rows only outside.
    QString paged;
    // The fixed pieces below take 80 characters, which leaves 32 for the two numbers; longer ones
    // merely make the string grow.
    paged.reserve(sql.size() + 112);
    // The outer SELECT * also returns rn__, as a last column after those asked for.
    paged += QLatin1String("SELECT * FROM (SELECT t.*, ROWNUM rn__ FROM (");
    paged += sql;
    paged += QLatin1String(") t");
    // Compares by subtraction because offset + limit could overflow. When the sum does not fit,
    // the upper bound is left out, since no result could reach it.
    if (limit >= 0 && limit <= std::numeric_limits<qint64>::max() - offset) {
        paged += QLatin1String(" WHERE ROWNUM <= ");
        appendDecimal(paged, offset + limit);
    }
    // Offset 20 and limit 10 number rows up to 30 inside and keep 21 to 30 here. ROWNUM > 20 would
    // match nothing, as a row gets its number only when accepted, hence the alias tested one level
    // out.
    paged += QLatin1String(") WHERE rn__ > ");
    appendDecimal(paged, offset);
    return paged;
}

// Sets rows only on success; on failure the caller's value stays as it was.
bool CDbBaseApi_impl::count(const QString &tableName, const QList<CDbCondition> &conditions, qint64 &rows)
{
    if (!isOpen())
        return false;
    if (tableName.isEmpty()) {
        m_lastSqlString = QLatin1String("");
        recordOwnFailure(errortext::emptyTableName());
        return false;
    }
    const ValueWriter values(*this);
    m_lastSqlString = fillTemplate(QStringLiteral("SELECT COUNT(*) FROM %1 %2"),
                                   {addQuoteMarks(tableName), buildWhereClause(conditions, values)});
    // A condition that could not be written would otherwise turn this into a count of the whole
    // table.
    if (!selectWritable(values))
        return false;
    QSqlQuery query;
    if (!runLastSql(query))
        return false;
    // COUNT(*) always gives one row; Oracle's driver hands NUMBER over as text or double.
    rows = query.next() ? query.value(0).toLongLong() : 0;
    return true;
}

bool CDbBaseApi_impl::select(const QString &tableName, const QList<CDbCondition> &conditions,
                             const QList<CDbOrder> &orders, QSqlQuery &query)
{
    return select(tableName, noColumns, conditions, orders, query);
}

bool CDbBaseApi_impl::select(const QString &tableName, const QList<QString> &colNames,
                             const CDbCondition &condition, const QList<CDbOrder> &orders,
                             QSqlQuery &query)
{
    // A single condition becomes a list of one, so it passes the same checks as several.
    return select(tableName, colNames, QList<CDbCondition>{condition}, orders, query);
}

bool CDbBaseApi_impl::select(const QString &tableName, const CDbCondition &condition,
                             const QList<CDbOrder> &orders, QSqlQuery &query)
{
    return select(tableName, noColumns, QList<CDbCondition>{condition}, orders, query);
}

bool CDbBaseApi_impl::select(const QString &tableName, const QList<QString> &colNames,
                             const QList<CDbOrder> &orders, QSqlQuery &query)
{
    return select(tableName, colNames, noConditions, orders, query);
}

bool CDbBaseApi_impl::select(const QString &tableName, const QList<CDbOrder> &orders,
                             QSqlQuery &query)
{
    return select(tableName, noColumns, noConditions, orders, query);
}

bool CDbBaseApi_impl::select(const QString &tableName, const QList<QString> &colNames,
                             const QList<CDbCondition> &conditions, QSqlQuery &query)
{
    return select(tableName, colNames, conditions, noOrders, query);
}

bool CDbBaseApi_impl::select(const QString &tableName, const QList<CDbCondition> &conditions,
                             QSqlQuery &query)
{
    return select(tableName, noColumns, conditions, noOrders, query);
}

bool CDbBaseApi_impl::select(const QString &tableName, const QList<QString> &colNames,
                             const CDbCondition &condition, QSqlQuery &query)
{
    return select(tableName, colNames, QList<CDbCondition>{condition}, noOrders, query);
}

bool CDbBaseApi_impl::select(const QString &tableName, const CDbCondition &condition,
                             QSqlQuery &query)
{
    return select(tableName, noColumns, QList<CDbCondition>{condition}, noOrders, query);
}

bool CDbBaseApi_impl::select(const QString &tableName, const QList<QString> &colNames,
                             QSqlQuery &query)
{
    return select(tableName, colNames, noConditions, noOrders, query);
}

bool CDbBaseApi_impl::select(const QString &tableName, QSqlQuery &query)
{
    // With no conditions and no page this asks for every row, in whatever order the server gives
    // them.
    return select(tableName, noColumns, noConditions, noOrders, query);
}

} // namespace vexa_dbms
