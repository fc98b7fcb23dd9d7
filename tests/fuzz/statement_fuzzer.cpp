// libFuzzer target: decodes its input into rows, conditions and orders (fuzz_format.h), runs them
// through the facade on a real SQLite file and runs the same request as a prepared statement with
// bound parameters on a mirror table of the same file. Any difference aborts:
//  - stored texts must be byte-identical to what the bound statement stores for the value the
//    library says it writes (lone surrogates as U+FFFD, bools 1/0, doubles in their shortest
//    text, -0 with its sign, dates as Qt's ISO text), bytes that are no UTF-8 text as blobs;
//    NaN and infinity are refused;
//  - select returns the rows of the bound query; update and deleteRow change exactly the rows
//    the bound statement changes, or refuse;
//  - bulkInsert stores what the same values bound by Qt's driver store (texts as valid UTF-16),
//    all rows or none;
//  - every false result records an error text of its own, and a failed call changes nothing.
// A value holding NUL may make the call fail (SQLite cuts the statement there); then nothing
// may have changed. The sanitizers catch the rest.

#include "fuzz_format.h"
#include "qt_compat.h"

#include <db_base_api.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QList>
#include <QtCore/QLocale>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>
#include <QtSql/QSqlRecord>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>

using namespace vexa_dbms;
using fuzz_format::Reader;

namespace {

using Rows = QList<QVariantList>;

// ---------------------------------------------------------------------------------------------
// What the library writes for a value: the rules the bound statements are given.

QString validUtf16(const QString &text)
{
    // A null string is turned into an empty one that is not null, so a null text inside a
    // condition is compared as '' and not as NULL.
    QString out = text.isNull() ? QString(QLatin1String("")) : text;
    const int size = out.size();
    for (int i = 0; i < size; ++i) {
        const QChar c = out.at(i);
        // A high surrogate followed by a low one is a whole character, so both units are kept and
        // skipped together. D83D DE00 stays as it is, while DE00 D83D, in the wrong order, becomes
        // FFFD FFFD.
        if (c.isHighSurrogate() && i + 1 < size && out.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate())
            out[i] = QChar(QChar::ReplacementCharacter);
    }
    return out;
}

// Feeds the holdsNul flags that travel with the written values, the WHERE clause and the value
// lists. The operations read them to decide whether a failed library call is acceptable.
bool holdsNul(const QString &text)
{
    return text.contains(QChar(0));
}

// Texts are bound as UTF-8 bytes and made text by "(?||'')": SQLite reads a bound UTF-16 text
// that starts with U+FEFF or U+FFFE as a byte order mark and drops it, and an expression of
// that form has no affinity, like the literal it stands for.
const QString kTextMark = QStringLiteral("(?||'')");

// Must be paired with kTextMark in the statement. Bound to a bare "?", the same bytes would be
// stored as a blob.
QVariant textBind(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    // A null QByteArray is bound as SQL NULL, and NULL||'' is NULL again. The empty array that is
    // not null keeps an empty text an empty text.
    if (bytes.isNull())
        bytes = QByteArray("");
    return QVariant(bytes);
}

// What the library writes for one value, as the mirror binds it: a text, or bytes bound as a
// blob (the library's X'..').
struct Written {
    // The SQL put where the value belongs, either kTextMark or a bare "?". Both hold exactly one
    // placeholder, so one mark goes with one bind.
    QString mark;
    QVariant bind;
    // Set from the text alone. Bytes that go out as a blob leave it false, because their
    // hexadecimal form puts no NUL into the statement.
    bool holdsNul = false;
};

Written asText(const QString &text)
{
    return {kTextMark, textBind(text), holdsNul(text)};
}

// Well-formed UTF-8 without NUL, read code point by code point: such bytes are written as the
// text they hold.
bool utf8Text(const QByteArray &bytes)
{
    // An empty array passes, since the loop body does not run, and is therefore written as an
    // empty text and not as an empty blob.
    int i = 0;
    const int n = bytes.size();
    while (i < n) {
        const unsigned char lead = static_cast<unsigned char>(bytes.at(i));
        int length;
        char32_t point;
        if (lead == 0)
            return false;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            // The lead byte gives the length of the sequence and the top bits of the code point.
            // The remaining bytes add six bits each.
            length = 2;
            point = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            point = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            point = lead & 0x07;
        } else {
            // Reached by a continuation byte standing where a lead byte belongs (0x80 to 0xBF) and
            // by lead bytes from 0xF8 on.
            return false;
        }
        // A sequence cut off by the end of the array is refused before its bytes are read, which
        // also keeps at(i + k) in range.
        if (i + length > n)
            return false;
        for (int k = 1; k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(bytes.at(i + k));
            if ((next & 0xC0) != 0x80)
                return false;
            // For E2 82 AC the lead leaves 0x02, the second byte makes it 0x82 and the third
            // 0x20AC, the euro sign.
            point = (point << 6) | (next & 0x3F);
        }
        // Indexed by the sequence length, which is 2, 3 or 4 here; the first two entries only fill
        // the index. It rejects overlong forms: C0 80 decodes to 0, below the 0x80 that a two-byte
        // sequence must reach.
        static const char32_t smallest[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (point < smallest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

// Chooses between the two forms of Written. C3 A9 is valid UTF-8 and goes out as the text "é"; C3
// alone is not, and is bound as a blob.
Written asBytes(const QByteArray &bytes)
{
    if (utf8Text(bytes))
        return asText(QString::fromUtf8(bytes));
    return {QStringLiteral("?"), QVariant(bytes), false};
}

// Qt writes negative zero as "0"; the library keeps the sign.
QString shortest(double d)
{
    // Both zeros compare equal to 0, so only the sign bit tells them apart.
    if (d == 0 && std::signbit(d))
        return QStringLiteral("-0");
    // The shortest digits that read back as the same double, so 0.1 gives "0.1" and not a long
    // expansion.
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

// A condition's value, or nothing when the condition writes no SQL. SQLite compares dates as
// the ISO texts the insert writers store.
std::optional<Written> conditionWritten(const QVariant &value)
{
    // The choice goes by type and does not ask for null first: a null Int is compared as 0 and a
    // null QString as ''. That differs from storedValue, where a null becomes NULL.
    switch (qt_compat::typeId(value)) {
    case QMetaType::Bool: return asText(value.toBool() ? QStringLiteral("1") : QStringLiteral("0"));
    case QMetaType::Int: return asText(QString::number(value.toInt()));
    case QMetaType::UInt: return asText(QString::number(value.toUInt()));
    case QMetaType::LongLong: return asText(QString::number(value.toLongLong()));
    case QMetaType::ULongLong: return asText(QString::number(value.toULongLong()));
    case QMetaType::Double: {
        const double d = value.toDouble();
        // Returning nothing makes the whole condition count as unwritten, so the caller expects
        // the library to refuse the call.
        if (!std::isfinite(d))
            return std::nullopt;
        return asText(shortest(d));
    }
    case QMetaType::QChar: return asText(validUtf16(QString(value.toChar())));
    case QMetaType::QString: return asText(validUtf16(value.toString()));
    case QMetaType::QByteArray: return asBytes(value.toByteArray());
    case QMetaType::QDate: {
        const QDate date = value.toDate();
        if (!date.isValid())
            return std::nullopt;
        return asText(date.toString(Qt::ISODate));
    }
    case QMetaType::QTime: {
        const QTime time = value.toTime();
        if (!time.isValid())
            return std::nullopt;
        // Milliseconds are written even when they are zero. The comparison is between texts, so
        // 01:02:03 has to become 01:02:03.000 to equal a stored time of that form.
        return asText(time.toString(QStringLiteral("hh:mm:ss.zzz")));
    }
    case QMetaType::QDateTime: {
        const QDateTime dateTime = value.toDateTime();
        if (!dateTime.isValid())
            return std::nullopt;
        return asText(dateTime.toString(Qt::ISODateWithMs));
    }
    // An invalid variant ends here, and so does a Float, which has no case of its own in this
    // switch although storedWritten accepts it.
    default: return std::nullopt;
    }
}

// An insert or update value, or nothing when the library must refuse it (SQLite has no NaN or
// infinity).
std::optional<Written> storedWritten(const QVariant &value)
{
    // Expects a value that is not null. storedValue and opInsertRows both test for null before
    // they call this.
    switch (value.userType()) {
    case QMetaType::Bool: return asText(value.toBool() ? QStringLiteral("1") : QStringLiteral("0"));
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        if (!std::isfinite(d))
            return std::nullopt;
        // A float other than zero takes the text QVariant makes for it. A zero of either type goes
        // through shortest(), so that -0.0f keeps its sign too.
        return asText(value.userType() == QMetaType::Double || d == 0 ? shortest(d) : value.toString());
    }
    case QMetaType::QByteArray: return asBytes(value.toByteArray());
    // Integers, characters, texts, dates and times share QVariant's own text form, with lone
    // surrogates replaced afterwards.
    default: return asText(validUtf16(value.toString()));
    }
}

// Every writer writes a null value as NULL.
std::optional<Written> storedValue(const QVariant &value)
{
    // Nulls are taken out first, because the toString() and toByteArray() calls in storedWritten
    // would turn them into empty texts. The bare "?" lets the NULL through whatever the column
    // type.
    if (value.isNull())
        return Written{QStringLiteral("?"), qt_compat::nullOf(QMetaType::QByteArray), false};
    return storedWritten(value);
}

// Dereferences without a test, so the value must be storable. opInsertRows keeps to that: it
// reaches this call only for rows it expects in the table, and that number is zero when a value is
// unstorable.
Written storedRowsValue(const QVariant &value)
{
    return *storedValue(value);
}

// appendCondition indexes this with the numeric compare type when that is 0 to 5, so the order
// here has to follow the first six values of that enum.
const char *const kCompareTexts[6] = {">", "<", "=", ">=", "<=", "<>"};

QString quoted(const QString &name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

// The WHERE clause the library writes, with a placeholder where it writes a value.
struct MirrorWhere {
    // Either empty or starting with "WHERE ", so it can be put at the end of a statement as it
    // stands. When allWritten is false it may be half-written and must not be run.
    QString text;
    // In the order in which the placeholders stand in the text, since the binding is by position.
    QVariantList binds;
    bool allWritten = true; // select, update and deleteRow refuse otherwise
    // True when at least one bound text holds NUL. select, update and deleteRow may then fail
    // without counting as a mismatch.
    bool holdsNul = false;
};

// LIKE's pattern for literal text: '!' before every '%', '_' and '!'.
QString literalPattern(const QString &text)
{
    // "50%_!" becomes "50!%!_!!". The result means the literal text only together with the ESCAPE
    // '!' that appendCondition puts after the pattern.
    QString pattern;
    for (const QChar c : text) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('!'))
            pattern += QLatin1Char('!');
        pattern += c;
    }
    return pattern;
}

// A condition as decoded: a group keeps its members here, where the mirror can read them.
struct DecodedCondition {
    // What the library is given. For a group it is built from the members, so both descriptions of
    // the group come from the same decoded data.
    CDbCondition condition;
    bool group = false;
    bool negated = false;
    // Stays empty for a single condition, and also for a group decoded at the depth limit, which
    // then counts as a condition that writes nothing.
    QList<DecodedCondition> members;
};

// Only the top level is copied. A group's members are already inside its CDbCondition, because
// decodeConditions built it from them.
QList<CDbCondition> conditionsOf(const QList<DecodedCondition> &decoded)
{
    QList<CDbCondition> conditions;
    for (const DecodedCondition &d : decoded)
        conditions << d.condition;
    return conditions;
}

// Declared ahead because the two functions call each other: a group's members are joined by
// appendConditions, which comes back here for each member.
bool appendConditions(QString &body, MirrorWhere &where, const QList<DecodedCondition> &conditions);

// One condition's text, or false when the library writes none for it.
bool appendCondition(QString &body, MirrorWhere &where, const DecodedCondition &decoded)
{
    if (decoded.group) {
        // An empty group has no text to stand between the parentheses, so it makes the whole
        // clause unwritten.
        if (decoded.members.isEmpty())
            return false;
        body += decoded.negated ? QLatin1String("NOT (") : QLatin1String("(");
        // Leaves an open parenthesis behind in the body. The callers do not run the text once
        // allWritten is false, so nothing has to be taken back.
        if (!appendConditions(body, where, decoded.members))
            return false;
        body += QLatin1Char(')');
        return true;
    }
    const CDbCondition &condition = decoded.condition;
    const int compare = static_cast<int>(condition.m_compareType);
    const QString column = quoted(condition.m_colName);
    const QVariant &value = condition.m_value;
    // Appends the mark and its value in one step, which keeps placeholders and binds in the same
    // order however deeply groups are nested.
    const auto bind = [&](const Written &written) {
        body += written.mark;
        where.binds << written.bind;
        where.holdsNul = where.holdsNul || written.holdsNul;
    };
    // The six plain comparisons. Values outside 0 to 5, including odd or negative ones from
    // decodeEnum, go on to the switch below.
    if (compare >= 0 && compare < 6) {
        const std::optional<Written> written = conditionWritten(value);
        if (!written)
            return false;
        body += column + QLatin1String(kCompareTexts[compare]);
        bind(*written);
        return true;
    }
    switch (compare) {
    case CDbCondition::CMP_IS_NULL: body += column + QLatin1String(" IS NULL"); return true;
    case CDbCondition::CMP_IS_NOT_NULL: body += column + QLatin1String(" IS NOT NULL"); return true;
    case CDbCondition::CMP_IN:
    case CDbCondition::CMP_NOT_IN: {
        if (qt_compat::typeId(value) != QMetaType::QVariantList)
            return false;
        const QVariantList items = value.toList();
        const bool negated = compare == CDbCondition::CMP_NOT_IN;
        // An empty list becomes a constant: nothing is in it, so IN is false and NOT IN is true
        // for every row, also where the column is NULL.
        if (items.isEmpty()) {
            body += negated ? QLatin1String("1=1") : QLatin1String("1=0");
            return true;
        }
        body += column + (negated ? QLatin1String(" NOT IN (") : QLatin1String(" IN ("));
        for (int i = 0; i < items.size(); ++i) {
            if (i > 0)
                body += QLatin1Char(',');
            // An invalid item is written as NULL and takes no placeholder. With SQL's three-valued
            // logic, x NOT IN (1,NULL) is then true for no row. An item that has a type but is
            // null goes through conditionWritten instead.
            if (!items.at(i).isValid()) {
                body += QLatin1String("NULL");
                continue;
            }
            const std::optional<Written> written = conditionWritten(items.at(i));
            // One item that cannot be written spoils the whole list; it is not dropped, as that
            // would change which rows match.
            if (!written)
                return false;
            bind(*written);
        }
        body += QLatin1Char(')');
        return true;
    }
    case CDbCondition::CMP_BETWEEN: {
        if (qt_compat::typeId(value) != QMetaType::QVariantList || value.toList().size() != 2)
            return false;
        // Both bounds are worked out before the body is touched. Unlike an item of an IN list, an
        // invalid bound is not written as NULL but makes the condition unwritten.
        const std::optional<Written> low = conditionWritten(value.toList().at(0));
        const std::optional<Written> high = conditionWritten(value.toList().at(1));
        if (!low || !high)
            return false;
        body += column + QLatin1String(" BETWEEN ");
        bind(*low);
        body += QLatin1String(" AND ");
        bind(*high);
        return true;
    }
    case CDbCondition::CMP_LIKE:
    case CDbCondition::CMP_NOT_LIKE:
    case CDbCondition::CMP_CONTAINS:
    case CDbCondition::CMP_STARTS_WITH:
    case CDbCondition::CMP_ENDS_WITH: {
        // Patterns are taken from texts and single characters only. A number, a date or a byte
        // array makes the condition unwritten.
        const int type = qt_compat::typeId(value);
        if (type != QMetaType::QString && type != QMetaType::QChar)
            return false;
        const QString text = validUtf16(type == QMetaType::QChar ? QString(value.toChar()) : value.toString());
        // For CMP_LIKE and CMP_NOT_LIKE the text is the pattern itself, so its '%' and '_' act as
        // wildcards. The other three escape the text first and add their own '%': "a%" with
        // CMP_CONTAINS becomes "%a!%%".
        QString pattern = text;
        if (compare == CDbCondition::CMP_CONTAINS)
            pattern = QLatin1Char('%') + literalPattern(text) + QLatin1Char('%');
        else if (compare == CDbCondition::CMP_STARTS_WITH)
            pattern = literalPattern(text) + QLatin1Char('%');
        else if (compare == CDbCondition::CMP_ENDS_WITH)
            pattern = QLatin1Char('%') + literalPattern(text);
        body += column + (compare == CDbCondition::CMP_NOT_LIKE ? QLatin1String(" NOT LIKE ") : QLatin1String(" LIKE "));
        bind(asText(pattern));
        // Added for the plain LIKE forms too, so a '!' inside a pattern given by the caller also
        // escapes the character after it.
        body += QLatin1String(" ESCAPE '!'");
        return true;
    }
    default: return false;
    }
}

// The conditions joined as the library joins them; false when one writes no SQL.
bool appendConditions(QString &body, MirrorWhere &where, const QList<DecodedCondition> &conditions)
{
    bool all = true;
    for (int i = 0; i < conditions.size(); ++i) {
        // The call stands on the left of && so that it runs even after an earlier condition has
        // failed. Swapped round, the remaining conditions would be skipped.
        all = appendCondition(body, where, conditions.at(i)) && all;
        // The connector between two conditions is the logic type of the first one, and that of the
        // last condition is not read. A with OR, B with AND, then C gives A OR B AND C, where SQL
        // binds B AND C more tightly. An odd logic type on the last condition therefore causes no
        // refusal.
        if (i + 1 < conditions.size()) {
            switch (static_cast<int>(conditions.at(i).condition.m_logicType)) {
            case CDbCondition::LOGIC_OR: body += QLatin1String(" OR "); break;
            case CDbCondition::LOGIC_AND: body += QLatin1String(" AND "); break;
            // The texts would touch: the library refuses the statement.
            default: all = false; break;
            }
        }
    }
    return all;
}

MirrorWhere mirrorWhere(const QList<DecodedCondition> &conditions)
{
    // With no conditions the text stays empty and allWritten is true, so the statement covers the
    // whole table.
    MirrorWhere where;
    QString body;
    where.allWritten = appendConditions(body, where, conditions);
    if (!body.isEmpty())
        where.text = QLatin1String("WHERE ") + body;
    return where;
}

QString mirrorOrderBy(const QList<CDbOrder> &orders)
{
    QString items;
    for (const CDbOrder &order : orders) {
        // An order without a column name is left out and is no reason for a refusal.
        if (order.m_colName.isEmpty())
            continue;
        // Names go in without quotes. An order type other than ORDER_DESC, odd values included,
        // gives no keyword, which SQL reads as ascending.
        items += order.m_colName + QLatin1Char(' ')
                 + (order.m_orderType == CDbOrder::ORDER_DESC ? QLatin1String("DESC") : QLatin1String(""))
                 + QLatin1Char(',');
    }
    // Removes the comma after the last item. On an empty string chop() does nothing, so a list of
    // nothing but empty names gives no ORDER BY at all.
    items.chop(1);
    return items.isEmpty() ? QString() : QLatin1String("ORDER BY ") + items;
}

// ---------------------------------------------------------------------------------------------
// Decoding.

double specialDouble(int index)
{
    // The number of entries has to follow kDoubleSpecialCount: a shorter list would be filled up
    // with zeros and a longer one would not compile. 9007199254740993 is 2^53 + 1, which a double
    // cannot hold, so it is stored as 9007199254740992.
    static const double values[fuzz_format::kDoubleSpecialCount] = {
        std::numeric_limits<double>::quiet_NaN(),
        -std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::max(),
        std::numeric_limits<double>::lowest(),
        std::numeric_limits<double>::min(),
        std::numeric_limits<double>::denorm_min(),
        -std::numeric_limits<double>::denorm_min(),
        -0.0,
        0.0,
        0.1,
        1234567.5,
        1e16,
        9007199254740993.0,
        123456.7,
        1e-5,
        3.14159265358979,
        1e300,
        0.30000000000000004,
    };
    return values[index % fuzz_format::kDoubleSpecialCount];
}

QString decodeString(Reader &in)
{
    const int length = in.byte() % fuzz_format::kMaxStringLength;
    // Starts empty but not null, so a string of length zero is a real empty text. Null texts come
    // from TagNullOfType.
    QString text(QLatin1String(""));
    // The length counts steps and not UTF-16 units: a step that adds a surrogate pair adds two
    // units, so the text can be longer than the length read.
    for (int i = 0; i < length && !in.atEnd(); ++i) {
        const std::uint8_t b = in.byte();
        if (b < 0x20) {
            text += QChar(fuzz_format::kPalette[b]);
        } else if (b < 0x80) {
            text += QChar(b);
        } else if (b < 0xC0) {
            // Leads to the palette a second time, which makes its characters more frequent than a
            // uniform choice would.
            text += QChar(fuzz_format::kPalette[b % 32]);
        } else if (b < 0xE0) {
            // Builds a well-formed surrogate pair: byte 0xC5 gives D83D DE05, the character
            // U+1F605.
            text += QChar(0xD83D);
            text += QChar(0xDE00 + (b & 0x1F));
        } else {
            // Takes a free 16-bit unit from the input. It can be half of a surrogate pair, which
            // is what exercises validUtf16.
            text += QChar(in.raw<std::uint16_t>());
        }
    }
    return text;
}

QDate decodeDate(Reader &in)
{
    // The parts are read into locals because C++ leaves the order in which arguments are evaluated
    // open. Read inside the constructor call, the same input could decode differently from one
    // compiler to another.
    const int year = in.raw<std::int16_t>();
    // The ranges reach just past the valid ones, month 0 to 13 and day 0 to 32, so that some dates
    // are invalid.
    const int month = in.byte() % 14;
    const int day = in.byte() % 33;
    return QDate(year, month, day);
}

QTime decodeTime(Reader &in)
{
    // Hour 24 or 25, minute or second 60 or 61 and millisecond 1000 lie just outside what QTime
    // accepts and give an invalid time.
    const int hour = in.byte() % 26;
    const int minute = in.byte() % 62;
    const int second = in.byte() % 62;
    const int ms = in.raw<std::uint16_t>() % 1001;
    return QTime(hour, minute, second, ms);
}

QVariant decodeValue(Reader &in)
{
    using namespace fuzz_format;
    switch (in.byte() % ValueTagCount) {
    case TagInvalid: return QVariant();
    case TagBool: return QVariant((in.byte() & 1) != 0);
    case TagInt: return QVariant(in.raw<std::int32_t>());
    case TagUInt: return QVariant(in.raw<std::uint32_t>());
    case TagLongLong: return QVariant(static_cast<qlonglong>(in.raw<std::int64_t>()));
    case TagULongLong: return QVariant(static_cast<qulonglong>(in.raw<std::uint64_t>()));
    case TagDoubleBits: {
        const std::uint64_t bits = in.raw<std::uint64_t>();
        double d;
        // Copies the bit pattern unchanged, so NaNs of different payload, infinities and subnormal
        // numbers can all turn up.
        std::memcpy(&d, &bits, sizeof d);
        return QVariant(d);
    }
    case TagDoubleSpecial: return QVariant(specialDouble(in.byte()));
    case TagChar: return QVariant(QChar(in.raw<std::uint16_t>()));
    case TagString: return QVariant(decodeString(in));
    case TagDate: return QVariant(decodeDate(in));
    case TagDateTime: {
        const QDate date = decodeDate(in);
        const QTime time = decodeTime(in);
        switch (in.byte() % 3) {
        case 0: return QVariant(QDateTime(date, time, Qt::LocalTime));
        case 1: return QVariant(QDateTime(date, time, Qt::UTC));
        // The offset is in seconds. Doubling the 16-bit number stretches it to -65536 to 65534,
        // which is a little over 18 hours either way.
        default: return QVariant(QDateTime(date, time, Qt::OffsetFromUTC, in.raw<std::int16_t>() * 2));
        }
    }
    case TagFloatBits: {
        const std::uint32_t bits = in.raw<std::uint32_t>();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        // Kept as a float and not widened, so the Float branches of storedWritten and opBulkInsert
        // are reached.
        return QVariant(f);
    }
    case TagNullOfType: {
        static const int types[8] = {QMetaType::Int, QMetaType::Double, QMetaType::Bool,
                                                QMetaType::QString, QMetaType::QDate, QMetaType::QDateTime,
                                                QMetaType::LongLong, QMetaType::QChar};
        // Null values that still carry a type. In a condition they behave differently from an
        // invalid QVariant, which has no type.
        return qt_compat::nullOf(types[in.byte() % 8]);
    }
    case TagTime: return QVariant(decodeTime(in));
    case TagByteArray: {
        const int length = in.byte() % kMaxBytesLength;
        QByteArray bytes;
        for (int i = 0; i < length; ++i)
            bytes += static_cast<char>(in.byte());
        return QVariant(bytes);
    }
    }
    return QVariant();
}

int decodeEnum(Reader &in, int count)
{
    // Bytes below 0xF0 give a value from 0 to count - 1, the top sixteen an odd one. With count 2,
    // 0x11 gives 1, while 0xF3 takes entry 3 of the odd values.
    const std::uint8_t b = in.byte();
    return b < 0xF0 ? b % count : fuzz_format::kOddEnumValues[b % 8];
}

// IN and BETWEEN take a list; the other comparisons, and a list's shape byte from 0xE0 on, a
// single value.
QVariant decodeConditionValue(Reader &in, int compare)
{
    if (compare != CDbCondition::CMP_IN && compare != CDbCondition::CMP_NOT_IN && compare != CDbCondition::CMP_BETWEEN)
        return decodeValue(in);
    const std::uint8_t shape = in.byte();
    if (shape >= 0xE0)
        return decodeValue(in);
    QVariantList items;
    // The same byte that chose a list also gives its length, from 0 to kMaxListItems. BETWEEN can
    // thus get a list that does not hold two items, which the library has to refuse.
    for (int i = 0; i < shape % (fuzz_format::kMaxListItems + 1); ++i)
        items << decodeValue(in);
    return QVariant(items);
}

QList<DecodedCondition> decodeConditions(Reader &in, int depth = 0)
{
    QList<DecodedCondition> conditions;
    const int count = in.byte() % (fuzz_format::kMaxConditions + 1);
    for (int i = 0; i < count; ++i) {
        DecodedCondition decoded;
        CDbCondition &condition = decoded.condition;
        condition.m_colName = QLatin1String(fuzz_format::kConditionColumns[in.byte() % 6]);
        // Comparison and logic type are read before the value or the members, because the
        // comparison decides how the following bytes are decoded.
        const int compare = decodeEnum(in, fuzz_format::kCompareCount);
        const auto logic = static_cast<CDbCondition::ELogicType>(decodeEnum(in, 2));
        if (compare == CDbCondition::CMP_GROUP) {
            decoded.group = true;
            decoded.negated = in.byte() & 1;
            // Ends the recursion. At the limit the group is still made, but with no members.
            if (depth < fuzz_format::kMaxGroupDepth)
                decoded.members = decodeConditions(in, depth + 1);
            // Has to come after the members are decoded, since the group is built from them. It
            // replaces the whole condition, including the column name set above.
            condition = CDbCondition::group(conditionsOf(decoded.members), logic, decoded.negated);
        } else {
            condition.m_compareType = static_cast<CDbCondition::ECompareType>(compare);
            condition.m_logicType = logic;
            condition.m_value = decodeConditionValue(in, compare);
        }
        conditions << decoded;
    }
    return conditions;
}

QList<CDbOrder> decodeOrders(Reader &in)
{
    QList<CDbOrder> orders;
    const int count = in.byte() % (fuzz_format::kMaxOrders + 1);
    for (int i = 0; i < count; ++i) {
        const QString name = QLatin1String(fuzz_format::kOrderColumns[in.byte() % 7]);
        // The order type may be an odd value too; mirrorOrderBy treats such a value as ascending.
        orders << CDbOrder(name, static_cast<CDbOrder::EOrderType>(decodeEnum(in, 2)));
    }
    return orders;
}

// Bits 0..4 name c0..c4; bit 5 puts id first when withId.
QStringList decodeColumns(std::uint8_t mask, bool withId)
{
    // With withId, mask 0x25 gives id, c0 and c2. Bits 6 and 7 are not looked at here;
    // decodeValueList uses them to change the number of values.
    QStringList columns;
    if (withId && (mask & 0x20))
        columns << QStringLiteral("id");
    for (int c = 0; c < fuzz_format::kColumnCount; ++c) {
        if (mask & (1u << c))
            columns << QStringLiteral("c%1").arg(c);
    }
    return columns;
}

// ---------------------------------------------------------------------------------------------
// The SQLite file, the facade on it and a plain connection of our own for the mirror table.

struct Harness {
    QString folder;
    // Both connections open this one file, so the library's changes must be committed before the
    // mirror's connection can see them.
    QString path;
    QString refName;
    CDbBaseApi *api = nullptr;
    // The snapshot queries for t and m, built once at start because they run after nearly every
    // operation.
    QString snapshotT;
    QString snapshotM;
    // Points to a string literal that each operation sets first, so that mismatch() can name the
    // operation.
    const char *op = "";
};

// Null until LLVMFuzzerInitialize has run. removeFiles() tests for that; the other helpers need it
// to be set.
Harness *g_harness = nullptr;

// Fails because the file holds no such table. Its text then serves as a marker in the library's
// record of the last failed statement.
const QString &sentinelSql()
{
    static const QString sql = QStringLiteral("SELECT 1 FROM fuzz_sentinel_missing_table");
    return sql;
}

QString describe(const QString &text)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7F)
            out += c;
        else
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    return out + QLatin1Char('"');
}

QString describe(const QVariant &value)
{
    if (!value.isValid())
        return QStringLiteral("<invalid>");
    QString out = QLatin1String(value.typeName()) + QLatin1Char(' ');
    if (value.isNull())
        return out + QStringLiteral("<null>");
    // 17 significant digits are enough to tell two different doubles apart, where a shorter form
    // could print them alike.
    if (qt_compat::typeId(value) == QMetaType::Double)
        return out + QString::number(value.toDouble(), 'g', 17);
    return out + describe(value.toString());
}

QString describe(const Rows &rows)
{
    QStringList lines;
    for (const QVariantList &row : rows) {
        QStringList cells;
        for (const QVariant &v : row)
            cells << describe(v);
        lines << QLatin1String("  (") + cells.join(QLatin1String(", ")) + QLatin1Char(')');
    }
    return lines.join(QLatin1Char('\n'));
}

void removeFiles()
{
    if (g_harness && !g_harness->folder.isEmpty())
        QDir(g_harness->folder).removeRecursively();
}

// Reads the last SQL and error from the library, so it has to be called before a further library
// call replaces them. The abort is what makes libFuzzer keep the input.
[[noreturn]] void mismatch(const QString &what)
{
    std::fprintf(stderr, "\n==== dbapi fuzz mismatch in %s: %s\n  library's last SQL: %s\n"
                         "  library's error: %s\n  failed SQL: %s\n",
                 g_harness->op, what.toUtf8().constData(),
                 describe(g_harness->api->getLastSqlString()).toUtf8().constData(),
                 g_harness->api->getLastErrorString().toUtf8().constData(),
                 describe(g_harness->api->getLastErrorSqlString()).toUtf8().constData());
    removeFiles(); // abort() skips the atexit handler
    std::abort();
}

QSqlDatabase refDb()
{
    // The false keeps Qt from trying to open the connection. The handle is fetched anew for each
    // use and not stored, which is how Qt wants named connections to be used.
    return QSqlDatabase::database(g_harness->refName, false);
}

// Runs a statement on our own connection with bound values; rows are read when asked for.
bool refRun(const QString &sql, const QVariantList &binds, Rows *rows = nullptr,
            QString *error = nullptr)
{
    // The query is local, so the statement is finished when the function returns and holds no lock
    // on the file that could stand in the way of the library's connection.
    QSqlQuery query(refDb());
    query.setForwardOnly(true);
    // An unknown column or a syntax error is already reported here, before a value is bound. The
    // callers treat that like a failure of exec().
    if (!query.prepare(sql)) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    for (const QVariant &bind : binds)
        query.addBindValue(bind);
    if (!query.exec()) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    if (rows) {
        rows->clear();
        while (query.next()) {
            QVariantList row;
            for (int c = 0; c < query.record().count(); ++c)
                row << query.value(c);
            *rows << row;
        }
    }
    return true;
}

// For statements that must work whatever the input was. A failure here is reported as one of the
// harness and not as a mismatch.
void refMust(const QString &sql, const QVariantList &binds = {})
{
    QString error;
    if (!refRun(sql, binds, nullptr, &error)) {
        std::fprintf(stderr, "fuzz harness: %s: %s\n", sql.toUtf8().constData(), error.toUtf8().constData());
        std::abort();
    }
}

// Whether a changing statement would succeed, without keeping its change.
bool refWouldSucceed(const QString &sql, const QVariantList &binds)
{
    // Outside a transaction a savepoint opens one. ROLLBACK TO undoes the change but leaves the
    // savepoint in place, so RELEASE has to follow; without it the transaction would stay open and
    // could block the library's next write.
    refMust(QStringLiteral("SAVEPOINT probe"));
    const bool ok = refRun(sql, binds);
    refMust(QStringLiteral("ROLLBACK TO probe"));
    refMust(QStringLiteral("RELEASE probe"));
    return ok;
}

bool sameValue(const QVariant &a, const QVariant &b)
{
    // The type counts as well as the content, so the integer 1 and the text "1" are different.
    if (a.isNull() != b.isNull() || a.userType() != b.userType())
        return false;
    if (a.isNull())
        return true;
    if (qt_compat::typeId(a) == QMetaType::Double) {
        const double x = a.toDouble();
        const double y = b.toDouble();
        // Compares the bits, which tells -0.0 from 0.0 and lets a NaN equal itself; == would do
        // neither.
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    // Compared as bytes, because toString() would decode them as text and could make different
    // arrays look alike.
    if (qt_compat::typeId(a) == QMetaType::QByteArray)
        return a.toByteArray() == b.toByteArray();
    return a.toString() == b.toString();
}

// The order of the rows counts. The table snapshots are sorted by id, and opSelect adds id as its
// last sort key, so equal content comes in equal order.
bool sameRows(const Rows &a, const Rows &b)
{
    if (a.size() != b.size())
        return false;
    for (int r = 0; r < a.size(); ++r) {
        if (a.at(r).size() != b.at(r).size())
            return false;
        for (int c = 0; c < a.at(r).size(); ++c) {
            if (!sameValue(a.at(r).at(c), b.at(r).at(c)))
                return false;
        }
    }
    return true;
}

Rows snapshot(const QString &sql)
{
    Rows rows;
    QString error;
    if (!refRun(sql, {}, &rows, &error)) {
        std::fprintf(stderr, "fuzz harness: %s: %s\n", sql.toUtf8().constData(), error.toUtf8().constData());
        std::abort();
    }
    return rows;
}

// The library's table and the mirror must hold the same rows, stored texts byte for byte.
void expectTablesEqual()
{
    // Both snapshots are read through the harness's own connection, so the library must have ended
    // its transaction first. Run after a failed call, the comparison also shows that t was left
    // unchanged.
    const Rows t = snapshot(g_harness->snapshotT);
    const Rows m = snapshot(g_harness->snapshotM);
    if (!sameRows(t, m))
        mismatch(QStringLiteral("tables differ\nlibrary's table:\n%1\nbound statements' table:\n%2")
                     .arg(describe(t), describe(m)));
}

// Goes directly before the call under test. If that call fails without recording an error, the
// sentinel is still there and expectFreshError() sees it.
void markErrorState()
{
    if (g_harness->api->execute(sentinelSql()))
        mismatch(QStringLiteral("the sentinel statement succeeded"));
}

// A false result must come with an error text recorded by that very call.
void expectFreshError()
{
    // Must be called before another library call, since that call could overwrite the error being
    // examined.
    CDbBaseApi &api = *g_harness->api;
    if (api.getLastErrorString().isEmpty())
        mismatch(QStringLiteral("failure without an error text"));
    if (api.getLastErrorSqlString() == sentinelSql())
        mismatch(QStringLiteral("failure that left the previous error state"));
}

// For input the library has to turn down by itself. An error that came back from SQLite does not
// pass, even if it left the tables as they were.
void expectOwnRefusal(bool ok)
{
    if (ok)
        mismatch(QStringLiteral("accepted what it must refuse"));
    expectFreshError();
    if (!g_harness->api->getLastErrorSqlString().isEmpty() || g_harness->api->getLastErrorNumber() != -1)
        mismatch(QStringLiteral("a refusal must send nothing and record number -1"));
}

// Walks the values in the same order as bindsOf(), so the two belong together. A text followed by
// a blob gives (?||''),?.
QString placeholders(const QList<Written> &values)
{
    QStringList marks;
    for (const Written &value : values)
        marks << value.mark;
    return marks.join(QLatin1Char(','));
}

QVariantList bindsOf(const QList<Written> &values)
{
    QVariantList binds;
    for (const Written &value : values)
        binds << value.bind;
    return binds;
}

QString quotedList(const QStringList &columns)
{
    QStringList names;
    for (const QString &column : columns)
        names << quoted(column);
    return names.join(QLatin1Char(','));
}

// ---------------------------------------------------------------------------------------------
// The operations.

void resetTables(Reader &in)
{
    // Deletes from both tables and fills them in one transaction. With no rows left, SQLite starts
    // again at id 1, so equal rows get equal ids in t and m.
    refMust(QStringLiteral("BEGIN"));
    refMust(QStringLiteral("DELETE FROM t"));
    refMust(QStringLiteral("DELETE FROM m"));
    const int rows = in.byte() % fuzz_format::kMaxInitialRows;
    for (int r = 0; r < rows; ++r) {
        QVariantList binds;
        for (int c = 0; c < fuzz_format::kColumnCount; ++c) {
            // Decoded once and bound twice. Decoding separately for each table would read on in
            // the input and give them different rows.
            QVariant value = decodeValue(in);
            // Bound natively, so the columns hold every storage class; texts made valid first,
            // as SQLite would otherwise join a lone surrogate with the next code unit.
            if (qt_compat::typeId(value) == QMetaType::QString || qt_compat::typeId(value) == QMetaType::QChar)
                value = value.isNull() ? qt_compat::nullOf(QMetaType::QString) : QVariant(validUtf16(value.toString()));
            binds << value;
        }
        for (const char *table : {"t", "m"})
            refMust(QStringLiteral("INSERT INTO %1 (c0,c1,c2,c3,c4) VALUES (?,?,?,?,?)").arg(QLatin1String(table)),
                    binds);
    }
    refMust(QStringLiteral("COMMIT"));
}

// Columns and one value each, sometimes one value more or fewer, with the texts a bound
// statement stores for them.
struct ValueList {
    QStringList columns;
    QVariantList values;
    // Runs parallel to values, one entry for each, including a refused one.
    QList<Written> written;
    bool holdsNul = false;
    bool refused = false; // a value the library must not send

    // Both an extra and a missing value make this false, and the insert or update must then be
    // refused.
    bool countsMatch() const { return values.size() == columns.size(); }
};

ValueList decodeValueList(Reader &in, bool withId)
{
    ValueList list;
    const std::uint8_t mask = in.byte();
    list.columns = decodeColumns(mask, withId);
    int valueCount = list.columns.size();
    // Bit 7 adds a value and wins over bit 6, which takes one away. Mask 0x83 names c0 and c1 and
    // brings three values.
    if (mask & 0x80)
        ++valueCount;
    else if ((mask & 0x40) && valueCount > 0)
        --valueCount;
    for (int i = 0; i < valueCount; ++i) {
        list.values << decodeValue(in);
        const std::optional<Written> stored = storedValue(list.values.last());
        if (!stored) {
            list.refused = true;
            // Fills the place of the refused value so that written stays as long as values. It is
            // not sent, because refused stops the bound statement from running.
            list.written << asText(QString());
            continue;
        }
        list.written << *stored;
        list.holdsNul = list.holdsNul || stored->holdsNul;
    }
    return list;
}

void opInsertOne(Reader &in)
{
    g_harness->op = "insert (one row)";
    // The id is not among the columns, so SQLite assigns it. As t and m hold the same rows, both
    // give the new row the same id.
    const ValueList list = decodeValueList(in, false);
    const QStringList &columns = list.columns;
    const QVariantList &values = list.values;
    const bool nul = list.holdsNul;

    markErrorState();
    const bool ok = g_harness->api->insert(QStringLiteral("t"), columns, values);
    // Tested before the result is looked at: such input must be refused even if the value list
    // also holds NUL.
    if (!list.countsMatch() || list.refused) {
        expectOwnRefusal(ok);
    } else if (ok) {
        // Without columns and values the counts match and nothing is refused, yet there is no row
        // to write, so the call has to fail.
        if (columns.isEmpty())
            mismatch(QStringLiteral("an insert without columns succeeded"));
        QString error;
        // The mirror is changed only after the library reported success; after a failure m stays
        // as it was and t must still equal it.
        if (!refRun(QStringLiteral("INSERT INTO m (%1) VALUES (%2)").arg(quotedList(columns), placeholders(list.written)),
                    bindsOf(list.written), nullptr, &error))
            mismatch(QStringLiteral("the bound insert failed: ") + error);
    } else {
        expectFreshError();
        if (!nul && !columns.isEmpty())
            mismatch(QStringLiteral("insert failed"));
    }
    expectTablesEqual();
}

void opInsertRows(Reader &in)
{
    g_harness->op = "insert (rows)";
    const QStringList columns = decodeColumns(in.byte(), false);
    const int columnCount = columns.size();
    const int rowCount = in.byte() % (fuzz_format::kMaxRows + 1);
    // Gives -1 to 5, so the two batch sizes 0 and -1, which must be refused, come up regularly.
    const int batch = in.byte() % 7 - 1;
    const std::uint8_t flags = in.byte();
    const bool inTransaction = flags & 1;

    QList<QVariantList> rows;
    QList<bool> rowHoldsNul;
    bool unstorable = false;
    for (int r = 0; r < rowCount; ++r) {
        int count = columnCount;
        // Bits 1 and 2 change the length of the first row, bits 3 and 4 that of the last one if
        // there is more than one row. Two bits set for the same row cancel each other out.
        if (r == 0 && (flags & 2))
            --count;
        if (r == 0 && (flags & 4))
            ++count;
        if (r > 0 && r == rowCount - 1 && (flags & 8))
            --count;
        if (r > 0 && r == rowCount - 1 && (flags & 16))
            ++count;
        QVariantList row;
        bool nul = false;
        // The count can be -1 when there are no columns and one value is taken away.
        for (int c = 0; c < qMax(0, count); ++c) {
            row << decodeValue(in);
            // A surplus value is not examined, since the length of its row already makes the call
            // a refusal. Nulls are stored as NULL and need no check.
            if (c < columnCount && !row.last().isNull()) {
                const std::optional<Written> stored = storedWritten(row.last());
                unstorable = unstorable || !stored;
                nul = nul || (stored && stored->holdsNul);
            }
        }
        rows << row;
        rowHoldsNul << nul;
    }
    // A batch size below 1 is refused even without rows; every row must match the columns and
    // hold only values SQLite can store.
    bool refuse = batch < 1 || unstorable;
    for (int r = 0; r < rowCount; ++r)
        refuse = refuse || rows.at(r).size() != columnCount;
    const bool cannotWork = columnCount == 0;

    CDbBaseApi &api = *g_harness->api;
    markErrorState();
    if (inTransaction && !api.transaction())
        mismatch(QStringLiteral("transaction() failed"));
    // transaction() is a library call of its own and may change the recorded error state, so the
    // marker is set again.
    if (inTransaction)
        markErrorState();
    const bool ok = api.insert(QStringLiteral("t"), columns, rows, batch);
    // Checked before commit() or rollback(), which could replace the error of the insert.
    if (!ok)
        expectFreshError();
    if (refuse && (rowCount > 0 || batch < 1))
        expectOwnRefusal(ok);
    // The transaction has to end before the counts are read: its rows would be invisible to the
    // harness's connection, and its write lock would stop the inserts into m.
    if (inTransaction && !(ok ? api.commit() : api.rollback()))
        mismatch(QStringLiteral("commit() or rollback() failed"));

    // t and m were equal before this operation, so the difference of their counts is the number of
    // rows this call left in t.
    const int inserted = snapshot(QStringLiteral("SELECT (SELECT count(*) FROM t) - (SELECT count(*) FROM m)"))
                             .value(0).value(0).toInt();
    int expected = 0;
    if (ok) {
        if (refuse || (rowCount > 0 && cannotWork))
            mismatch(QStringLiteral("a rows insert that cannot work succeeded"));
        expected = rowCount;
    } else if (rowCount == 0 && !refuse) {
        mismatch(QStringLiteral("an empty rows insert failed"));
    } else if (!refuse && !cannotWork) {
        // Only a batch holding NUL may fail; the batches before it stay unless rolled back.
        int failing = 0;
        // Steps from batch to batch up to the first one that holds NUL. With 5 rows, batch size 2
        // and NUL in row 3 (counted from 0), rows 0 and 1 are in, the batch of rows 2 and 3 fails
        // and failing is 2. The size is at least 1 here, as smaller ones were refused, so the loop
        // ends.
        while (failing < rowCount && !rowHoldsNul.mid(failing, batch).contains(true))
            failing += batch;
        if (failing >= rowCount)
            mismatch(QStringLiteral("rows insert failed"));
        // The earlier batches are gone again after the rollback. In the example that means 0 rows
        // inside a transaction and 2 outside.
        expected = inTransaction ? 0 : failing;
    }
    if (inserted != expected)
        mismatch(QStringLiteral("%1 rows inserted, expected %2").arg(inserted).arg(expected));

    refMust(QStringLiteral("BEGIN"));
    // Repeats on m just the rows expected in t. When expected is not zero, the rows all have
    // columnCount values, so the inner loop stays in range.
    for (int r = 0; r < expected; ++r) {
        QList<Written> written;
        for (int c = 0; c < columnCount; ++c)
            written << storedRowsValue(rows.at(r).at(c));
        refMust(QStringLiteral("INSERT INTO m (%1) VALUES (%2)").arg(quotedList(columns), placeholders(written)),
                bindsOf(written));
    }
    refMust(QStringLiteral("COMMIT"));
    expectTablesEqual();
}

// bulkInsert binds each value as Qt's driver binds it, texts made valid UTF-16 first; it refuses
// rows of another length, NaN and infinities, and NUL, and keeps all rows or none.
void opBulkInsert(Reader &in)
{
    g_harness->op = "bulkInsert";
    const QStringList columns = decodeColumns(in.byte(), false);
    const int columnCount = columns.size();
    const int rowCount = in.byte() % (fuzz_format::kMaxRows + 1);
    const std::uint8_t flags = in.byte();
    const bool inTransaction = flags & 1;

    QList<QVariantList> rows;
    bool refuse = false;
    for (int r = 0; r < rowCount; ++r) {
        int count = columnCount;
        // Only the last row changes length here, so the rows before it are right and the refusal
        // must still leave none of them in the table.
        if (r == rowCount - 1 && (flags & 2))
            --count;
        if (r == rowCount - 1 && (flags & 4))
            ++count;
        QVariantList row;
        for (int c = 0; c < qMax(0, count); ++c) {
            row << decodeValue(in);
            const QVariant &value = row.last();
            const int type = value.userType();
            if (c < columnCount && !value.isNull()) {
                if ((type == QMetaType::Double || type == QMetaType::Float) && !std::isfinite(value.toDouble()))
                    refuse = true;
                // Only texts and characters are tested for NUL. A byte array may hold zero bytes,
                // as it is bound as a blob.
                if ((type == QMetaType::QString || type == QMetaType::QChar) && value.toString().contains(QChar(0)))
                    refuse = true;
            }
        }
        refuse = refuse || row.size() != columnCount;
        rows << row;
    }
    const bool cannotWork = columnCount == 0;

    CDbBaseApi &api = *g_harness->api;
    markErrorState();
    if (inTransaction && !api.transaction())
        mismatch(QStringLiteral("transaction() failed"));
    if (inTransaction)
        markErrorState();
    const bool ok = api.bulkInsert(QStringLiteral("t"), columns, rows);
    if (!ok)
        expectFreshError();
    // Expects no statement at all to have been sent: one unsuitable row is enough to refuse the
    // whole call.
    if (refuse && rowCount > 0)
        expectOwnRefusal(ok);
    if (inTransaction && !(ok ? api.commit() : api.rollback()))
        mismatch(QStringLiteral("commit() or rollback() failed"));
    if (ok && rowCount > 0 && (refuse || cannotWork))
        mismatch(QStringLiteral("a bulkInsert that cannot work succeeded"));
    // A call with no rows must succeed even when no columns are named, whereas one with rows and
    // no columns must fail.
    if (!ok && (rowCount == 0 || (!refuse && !cannotWork)))
        mismatch(QStringLiteral("bulkInsert failed"));

    if (ok) {
        refMust(QStringLiteral("BEGIN"));
        for (const QVariantList &row : rows) {
            QVariantList binds;
            QStringList marks;
            for (const QVariant &value : row) {
                const int type = value.userType();
                QString mark = QStringLiteral("?");
                if (value.isNull()) {
                    // An invalid variant is bound as NULL, so the type a null value carried makes
                    // no difference.
                    binds << QVariant();
                } else if (type == QMetaType::QString || type == QMetaType::QChar || type == QMetaType::ULongLong) {
                    // As UTF-8 (kTextMark): bulkInsert binds UTF-8, which keeps a leading U+FEFF or
                    // U+FFFE that SQLite reads as a byte order mark in a bound UTF-16 text.
                    // Qt's driver binds a qulonglong as its digits.
                    binds << textBind(validUtf16(value.toString()));
                    mark = kTextMark;
                } else {
                    // Numbers, dates, times and byte arrays are left to Qt's driver, so they reach
                    // the mirror in the form the driver gives them.
                    binds << value;
                }
                marks << mark;
            }
            // Built for each row anew, since the marks depend on the types of its values.
            refMust(QStringLiteral("INSERT INTO m (%1) VALUES (%2)").arg(quotedList(columns), marks.join(QLatin1Char(','))),
                    binds);
        }
        refMust(QStringLiteral("COMMIT"));
    }
    expectTablesEqual();
}

void opSelect(Reader &in)
{
    g_harness->op = "select";
    // The id may be asked for here, and naming no column at all stands for every column.
    const QStringList columns = decodeColumns(in.byte(), true);
    const QList<DecodedCondition> decoded = decodeConditions(in);
    const QList<CDbCondition> conditions = conditionsOf(decoded);
    QList<CDbOrder> orders = decodeOrders(in);
    orders << CDbOrder(QStringLiteral("id"), CDbOrder::ORDER_ASC); // one order for both runs

    CDbBaseApi &api = *g_harness->api;
    markErrorState();
    Rows got;
    bool ok;
    {
        // The inner block ends the library's query before the mirror is read, so no unfinished
        // read is left on the library's connection.
        QSqlQuery query;
        // A single condition goes through the overload that takes one condition, so both overloads
        // are exercised with the same expectations.
        ok = conditions.size() == 1
                 ? api.select(QStringLiteral("t"), columns, conditions.first(), orders, query)
                 : api.select(QStringLiteral("t"), columns, conditions, orders, query);
        while (ok && query.next()) {
            QVariantList row;
            for (int c = 0; c < query.record().count(); ++c)
                row << query.value(c);
            got << row;
        }
    }

    const MirrorWhere where = mirrorWhere(decoded);
    // Left out, a condition would widen the result: select refuses it like update and delete.
    if (!where.allWritten) {
        // Returns before the WHERE text is used, which may be incomplete at this point.
        expectOwnRefusal(ok);
        return;
    }
    const QString sql = QStringLiteral("SELECT %1 FROM \"m\" %2 %3")
                            .arg(columns.isEmpty() ? QStringLiteral("*") : quotedList(columns), where.text,
                                 mirrorOrderBy(orders));
    Rows expected;
    QString error;
    const bool refOk = refRun(sql, where.binds, &expected, &error);
    if (ok && !refOk)
        mismatch(QStringLiteral("select succeeded, the bound query failed: ") + error);
    // Both runs may fail alike, for instance on a column that does not exist. A failure of the
    // library alone is accepted only with NUL in a value.
    if (!ok) {
        expectFreshError();
        if (refOk && !where.holdsNul)
            mismatch(QStringLiteral("select failed, the bound query did not"));
        return;
    }
    // Compares types as well as values, so an integer returned where the bound query gives a text
    // is a difference.
    if (!sameRows(got, expected))
        mismatch(QStringLiteral("select rows differ\nlibrary:\n%1\nbound query:\n%2")
                     .arg(describe(got), describe(expected)));
}

// update and deleteRow: the library's call on t, the bound statement on m.
void checkChange(bool ok, bool mustRefuse, bool nul, const QString &refSql, const QVariantList &binds)
{
    if (mustRefuse) {
        expectOwnRefusal(ok);
    } else if (ok) {
        QString error;
        if (!refRun(refSql, binds, nullptr, &error))
            mismatch(QStringLiteral("the library succeeded, the bound statement failed: ") + error);
    } else {
        expectFreshError();
        // The bound statement is tried and undone again, so m stays comparable with t. An update
        // that sets an id already taken fails on both sides and is no mismatch.
        if (!nul && refWouldSucceed(refSql, binds))
            mismatch(QStringLiteral("failed, the bound statement would not"));
    }
    expectTablesEqual();
}

void opUpdate(Reader &in)
{
    g_harness->op = "update";
    // The id may be among the updated columns, so an update of several rows can break the primary
    // key and must then change nothing.
    const ValueList list = decodeValueList(in, true);
    const QStringList &columns = list.columns;
    const QVariantList &values = list.values;
    const QList<DecodedCondition> decoded = decodeConditions(in);
    const QList<CDbCondition> conditions = conditionsOf(decoded);
    const MirrorWhere where = mirrorWhere(decoded);

    CDbBaseApi &api = *g_harness->api;
    markErrorState();
    bool ok;
    // Each overload gets its turn: without conditions, with a single one and with a list.
    if (conditions.isEmpty())
        ok = api.update(QStringLiteral("t"), columns, values);
    else if (conditions.size() == 1)
        ok = api.update(QStringLiteral("t"), columns, values, conditions.first());
    else
        ok = api.update(QStringLiteral("t"), columns, values, conditions);

    QStringList assignments;
    // Stops at the shorter of the two lists, because the counts may differ. The statement is then
    // incomplete, but checkChange does not run it, as the call must be refused.
    for (int i = 0; i < columns.size() && i < list.written.size(); ++i)
        assignments << columns.at(i) + QLatin1Char('=') + list.written.at(i).mark;
    // The values of SET come first in the statement and those of WHERE after them, so the binds
    // are joined in that order. Without columns the statement is a syntax error, and both sides
    // are expected to fail.
    checkChange(ok, !list.countsMatch() || list.refused || !where.allWritten, list.holdsNul || where.holdsNul,
                QStringLiteral("UPDATE \"m\" SET %1 %2").arg(assignments.join(QLatin1Char(',')), where.text),
                bindsOf(list.written) + where.binds);
}

void opDelete(Reader &in)
{
    g_harness->op = "deleteRow";
    const QList<DecodedCondition> decoded = decodeConditions(in);
    const QList<CDbCondition> conditions = conditionsOf(decoded);
    const MirrorWhere where = mirrorWhere(decoded);

    CDbBaseApi &api = *g_harness->api;
    markErrorState();
    bool ok;
    // Deletes every row of t, and the bound statement, with an empty WHERE text, does the same to
    // m.
    if (conditions.isEmpty())
        ok = api.deleteRow(QStringLiteral("t"));
    else if (conditions.size() == 1)
        ok = api.deleteRow(QStringLiteral("t"), conditions.first());
    else
        ok = api.deleteRow(QStringLiteral("t"), conditions);
    checkChange(ok, !where.allWritten, where.holdsNul, QStringLiteral("DELETE FROM \"m\" %1").arg(where.text),
                where.binds);
}

// convertQuoteMarks: the literal must read back as the valid text.
void opQuote(Reader &in)
{
    g_harness->op = "convertQuoteMarks";
    const QString text = decodeString(in);
    const QString expected = validUtf16(text);
    CDbBaseApi &api = *g_harness->api;
    markErrorState();
    QSqlQuery query;
    // Compared as bytes: SQLite reads U+FFFE and U+FFFF back as U+FFFD.
    const bool ok = api.execute(QStringLiteral("SELECT hex('") + api.convertQuoteMarks(text) + QStringLiteral("')"), query);
    // Only NUL excuses a failure. If a text with NUL succeeds, it is compared like the others.
    if (!ok) {
        expectFreshError();
        if (!holdsNul(expected))
            mismatch(QStringLiteral("the literal of %1 failed").arg(describe(text)));
        return;
    }
    if (!query.next())
        mismatch(QStringLiteral("the literal gave no row"));
    const QString got = query.value(0).toString();
    // SQLite's hex() writes capital letters and toHex() small ones, hence toUpper(). For "é" both
    // sides read C3A9.
    const QString want = QString::fromLatin1(expected.toUtf8().toHex().toUpper());
    if (got != want)
        mismatch(QStringLiteral("literal of %1 stored as %2, expected %3 (%4)")
                     .arg(describe(text), got, want, describe(expected)));
}

QString snapshotSql(const char *table)
{
    QString sql = QStringLiteral("SELECT id");
    // Three results for each column: typeof() tells an integer from a text that looks the same,
    // the value shows numbers exactly, and hex() shows the stored bytes of texts that Qt might
    // decode alike.
    for (int c = 0; c < fuzz_format::kColumnCount; ++c)
        sql += QStringLiteral(", typeof(c%1), c%1, hex(c%1)").arg(c);
    return sql + QStringLiteral(" FROM %1 ORDER BY id").arg(QLatin1String(table));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Qt loads SQL driver plugins only once an application object exists.
    static int argc = 1;
    // The name, argv and argc are static because QCoreApplication keeps using them for as long as
    // it exists, which here is until the process ends.
    static char name[] = "dbapi_statement_fuzzer";
    static char *argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);

    g_harness = new Harness;
    QByteArray folder = QDir::temp().filePath(QStringLiteral("dbapi-fuzz.XXXXXX")).toLocal8Bit();
    // mkdtemp() overwrites the six X in the buffer with the name it chose, which is why the folder
    // is read back from the same array below.
    if (!mkdtemp(folder.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    g_harness->folder = QString::fromLocal8Bit(folder);
    g_harness->path = g_harness->folder + QStringLiteral("/fuzz.sqlite");
    // Registered once the folder exists, so that a normal exit removes the database and the files
    // SQLite puts beside it.
    std::atexit(removeFiles);

    g_harness->refName = QStringLiteral("fuzz_reference");
    {
        // The handle lives only in this block; later uses fetch the connection by name through
        // refDb().
        QSqlDatabase ref = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), g_harness->refName);
        ref.setDatabaseName(g_harness->path);
        if (!ref.open()) {
            std::fprintf(stderr, "fuzz harness: %s\n", ref.lastError().text().toUtf8().constData());
            std::abort();
        }
    }
    // In WAL mode one connection can read while the other writes. The mode is stored in the file,
    // so the library's connection, opened later, gets it too.
    refMust(QStringLiteral("PRAGMA journal_mode=WAL"));
    refMust(QStringLiteral("PRAGMA synchronous=OFF"));
    // The two tables must have the same columns and types, as SQLite converts values by column
    // affinity. c3 has no declared type and keeps a value in the class in which it arrives.
    for (const char *table : {"t", "m"})
        refMust(QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY, c0 TEXT, c1 INTEGER, c2 REAL, c3, c4 NUMERIC)")
                    .arg(QLatin1String(table)));
    g_harness->snapshotT = snapshotSql("t");
    g_harness->snapshotM = snapshotSql("m");

    g_harness->api = new CDbBaseApi(CDbPara(DB_SQLITE, QStringLiteral("localhost"), g_harness->path,
                                            QStringLiteral("user"), QStringLiteral("secret"), 1));
    // The synchronous setting belongs to a connection and not to the file, so the library's
    // connection needs it as well.
    if (!g_harness->api->open() || !g_harness->api->execute(QStringLiteral("PRAGMA synchronous=OFF"))) {
        std::fprintf(stderr, "fuzz harness: open: %s\n", g_harness->api->getLastErrorString().toUtf8().constData());
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Reader in(data, size);
    // Gives each input the same kind of start, with rows taken from the input itself. Without it a
    // failure could depend on inputs run earlier and would not repeat from the saved one.
    resetTables(in);
    // Ends at the end of the input or after kMaxOps operations. They share the tables, so a later
    // one works on what the earlier ones left.
    for (int op = 0; op < fuzz_format::kMaxOps && !in.atEnd(); ++op) {
        switch (in.byte() % fuzz_format::OpCount) {
        case fuzz_format::OpInsertOne: opInsertOne(in); break;
        case fuzz_format::OpInsertRows: opInsertRows(in); break;
        case fuzz_format::OpSelect: opSelect(in); break;
        case fuzz_format::OpUpdate: opUpdate(in); break;
        case fuzz_format::OpDelete: opDelete(in); break;
        case fuzz_format::OpQuote: opQuote(in); break;
        case fuzz_format::OpBulkInsert: opBulkInsert(in); break;
        }
    }
    return 0;
}
