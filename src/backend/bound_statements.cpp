#include "backend/db_base_api_impl.h"

#include "backend/error_texts.h"
#include "backend/placeholder_count.h"
#include "backend/sql_template.h"
#include "backend/statement_watchdog.h"
#include "qt_compat.h"

#include <QtCore/QElapsedTimer>
#include <QtSql/QSqlError>

#include <utility>

namespace vexa_dbms {

namespace {

// A lone surrogate becomes U+FFFD here, as in every statement the library writes: the
// drivers would otherwise send '?' (MySQL, PostgreSQL) or join it with the next code unit.
QVariant validBindValue(const QVariant &value)
{
    if (qt_compat::isNull(value))
        return value;
    if (value.userType() == QMetaType::QString)
        return QVariant(validUtf16(value.toString()));
    if (value.userType() == QMetaType::QChar && value.toChar().isSurrogate())
        return QVariant(QChar(QChar::ReplacementCharacter));
    return value;
}

} // namespace

PlaceholderSyntax CDbBaseApi_impl::placeholderSyntax() const
{
    PlaceholderSyntax syntax;
    syntax.backslashEscapes = stringMode() == StringMode::BackslashEscapes;
    return syntax;
}

bool CDbBaseApi_impl::runPrepared(QSqlQuery &query, const QString &sql, const QVariantList &values)
{
    // Preparing is a round trip of its own on some drivers: under the same limit.
    if (!beginWatch())
        return false;
    bool ran = query.prepare(sql);
    if (ran) {
        for (const QVariant &value : values)
            query.addBindValue(validBindValue(value));
        ran = query.exec();
    }
    return endWatchedQuery(sql, ran, query);
}

bool CDbBaseApi_impl::execute(const QString &sql, const QVariantList &params, QSqlQuery &query)
{
    m_lastSqlString = sql;
    if (!isOpen())
        return false;
    const int placeholders = countPlaceholders(sql, placeholderSyntax());
    if (placeholders != params.size()) {
        recordOwnFailure(fillTemplate(errortext::bindCountMismatch(),
                                      {QString::number(placeholders), QString::number(params.size())}));
        return false;
    }

    QSqlQuery bound = queryLike(query);
    const bool ran = runPrepared(bound, sql, params);
    programStatementRan();
    query = std::move(bound);
    if (!ran) {
        // The driver's own text; the values never enter the SQL texts of the error state.
        recordDriverFailure(query.lastError(), m_lastSqlString);
        return false;
    }
    return true;
}

bool CDbBaseApi_impl::execute(const QString &sql, const QVariantList &params)
{
    QSqlQuery query;
    return execute(sql, params, query);
}

} // namespace vexa_dbms
