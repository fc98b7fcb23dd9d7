#ifndef DBAPI_ROW_DELIVERY_H
#define DBAPI_ROW_DELIVERY_H

#include <QtCore/QVariant>

#include <functional>

namespace vexa_dbms {

using RowCallback = std::function<bool(const QVariantList &row)>;

// Hands the rows of one bulkSelect to the caller's function, one at a time, and remembers why the
// read has to stop. A read path asks wantsMore() after each row and stops fetching at once when
// it is false.
class RowDelivery
{
public:
    enum class Stop { None, Caller, Threw };

    explicit RowDelivery(const RowCallback &onRow) : m_onRow(onRow) {}

    // False once the caller's function returned false or threw: nothing more is to be fetched.
    bool deliver(const QVariantList &row)
    {
        ++m_rows;
        try {
            if (!m_onRow(row))
                m_stop = Stop::Caller;
        } catch (...) {
            // As for the statement observer: nothing of the library throws, so neither may the
            // caller's exception leave through it.
            m_stop = Stop::Threw;
        }
        return m_stop == Stop::None;
    }

    bool wantsMore() const { return m_stop == Stop::None; }
    Stop stop() const { return m_stop; }
    qint64 rows() const { return m_rows; }

private:
    const RowCallback &m_onRow;
    Stop m_stop = Stop::None;
    qint64 m_rows = 0;
};

// What a database's own read path did. Unavailable: nothing was sent, and the forward-only
// query serves instead.
enum class RowRead { Done, Failed, Unavailable };

} // namespace vexa_dbms

#endif // DBAPI_ROW_DELIVERY_H
