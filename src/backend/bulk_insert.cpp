#include "backend/db_base_api_impl.h"

#include <QtCore/QElapsedTimer>

#include "backend/error_texts.h"
#include "backend/sql_template.h"

namespace vexa_dbms {

namespace {

// The rows form's batch size where no bulk path is in reach.
const int kFallbackRowsPerStatement = 1000;

} // namespace

bool CDbBaseApi_impl::bulkInsert(const QString &tableName, const QList<QString> &colNames,
                                 const QList<QList<QVariant>> &rows)
{
    if (!isOpen())
        return false;
    if (rows.isEmpty())
        return true;
    // Stricter than the rows form: a bulk format has no room for a value beyond the columns,
    // and every row is checked before the first byte is sent.
    const int columnCount = colNames.size();
    for (const QList<QVariant> &row : rows) {
        if (row.size() != columnCount) {
            m_lastSqlString = QLatin1String("");
            recordOwnFailure(fillTemplate(errortext::insertCountMismatch(),
                                          {QString::number(columnCount), QString::number(row.size())}));
            return false;
        }
    }
    // The rows form's refusals too (NaN where the database has none), so that either path
    // refuses the same rows. The bulk paths declare their texts UTF-8; the rows form they may
    // fall back to checks the session's set itself.
    const ValueWriter writer(*this, ValueWriter::Texts::DeclaredUtf8);
    for (const QList<QVariant> &row : rows) {
        if (!valuesStorable(row, writer))
            return false;
    }
    QElapsedTimer timer;
    if (m_observer)
        timer.start();
    const BulkLoad loaded = bulkLoad(tableName, colNames, rows);
    // The database's own path is one event, under the statement it records; the fallback's
    // statements are seen one by one.
    if (m_observer && loaded != BulkLoad::Unavailable)
        notifyRecordedOutcome(m_lastSqlString, timer, loaded == BulkLoad::Done, rows.size());
    switch (loaded) {
    case BulkLoad::Done: return true;
    case BulkLoad::Failed: return false;
    case BulkLoad::Unavailable: break;
    }
    return insert(tableName, colNames, rows, kFallbackRowsPerStatement);
}

BulkLoad CDbBaseApi_impl::bulkLoad(const QString &, const QList<QString> &,
                                                    const QList<QList<QVariant>> &)
{
    return BulkLoad::Unavailable;
}

BulkLoad CDbBaseApi_impl::settleBulkLoad(const BulkOutcome &outcome)
{
    if (outcome.result == BulkLoad::Failed)
        recordDriverFailure(outcome.error, m_lastSqlString);
    return outcome.result;
}

} // namespace vexa_dbms
