// Writes the seed corpus of the statement fuzzer: dbapi_fuzz_seeds DIR. Each seed is one theme
// (hostile texts, numbers, booleans, odd enumeration values, dates and other types, batched
// rows) encoded in the format of fuzz_format.h, so mutation starts from inputs that reach every
// operation.

#include "fuzz_format.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

using namespace fuzz_format;

namespace {

// Builds fuzzer inputs as byte strings and writes each to its own file in a given directory. Small
// functions encode single values as a tag and a payload, and conditions, lists and groups are put
// together from those. Seed appends the starting rows and then one operation after another to a
// Writer, and seeds() collects the finished strings under their file names for main to write. The
// format has no separators, so the order and number of bytes must be just what the Reader's side
// expects: one byte too many or too few shifts the meaning of everything after it.
struct Value {
    std::string bytes;
};

Value encoded(const Writer &w)
{
    return Value{w.bytes()};
}

Value invalid() { return encoded(Writer().byte(TagInvalid)); }
Value boolean(bool b) { return encoded(Writer().byte(TagBool).byte(b ? 1 : 0)); }
// raw() copies the number in the byte order of the machine, and the Reader copies it back the same
// way. On a little-endian machine int32(1) is 02 01 00 00 00, the tag TagInt and four bytes.
Value int32(std::int32_t v) { return encoded(Writer().byte(TagInt).raw(v)); }
Value uint32(std::uint32_t v) { return encoded(Writer().byte(TagUInt).raw(v)); }
Value int64(std::int64_t v) { return encoded(Writer().byte(TagLongLong).raw(v)); }
Value uint64(std::uint64_t v) { return encoded(Writer().byte(TagULongLong).raw(v)); }
// The bits are copied, not a decimal text, so the fuzzer gets exactly this double.
Value real(double v) { return encoded(Writer().byte(TagDoubleBits).raw(v)); }
// Index into the fuzzer's table: 0 NaN, 2 inf, 3 -inf, 4 max, 7 denorm_min, 12 1234567.5, ...
Value special(int index) { return encoded(Writer().byte(TagDoubleSpecial).byte(static_cast<std::uint8_t>(index))); }
Value character(char16_t c) { return encoded(Writer().byte(TagChar).raw<std::uint16_t>(c)); }
// Each unit takes three bytes, 0xE0 and the unit itself, so "ab" is 8 bytes with tag and length.
// The length is read modulo kMaxStringLength: a text must stay below 48 units, or its tail would
// be decoded as something else.
Value text(const std::u16string &s) { return encoded(Writer().byte(TagString).string(s)); }
Value real32(float v) { return encoded(Writer().byte(TagFloatBits).raw(v)); }
Value nullOf(int index) { return encoded(Writer().byte(TagNullOfType).byte(static_cast<std::uint8_t>(index))); }

// Four bytes with no tag, shared by dates and date-times. Nothing is checked here, which lets the
// seeds carry days such as 2024-02-30.
Writer &date(Writer &w, std::int16_t year, int month, int day)
{
    return w.raw(year).byte(static_cast<std::uint8_t>(month)).byte(static_cast<std::uint8_t>(day));
}

// Five bytes, the milliseconds taking two. An hour of 25 goes through as it is.
Writer &time(Writer &w, int hour, int minute, int second, int ms)
{
    return w.byte(static_cast<std::uint8_t>(hour)).byte(static_cast<std::uint8_t>(minute))
        .byte(static_cast<std::uint8_t>(second)).raw<std::uint16_t>(static_cast<std::uint16_t>(ms));
}

Value dateValue(std::int16_t year, int month, int day)
{
    Writer w;
    // The tag has to be in the writer before the shared helper adds its part.
    w.byte(TagDate);
    return encoded(date(w, year, month, day));
}

// kind of time: 0 local, 1 UTC, 2 offset in seconds
Value dateTime(std::int16_t year, int month, int day, int hour, int minute, int second, int spec,
               int offsetSeconds = 0, int ms = 0)
{
    Writer w;
    w.byte(TagDateTime);
    date(w, year, month, day);
    time(w, hour, minute, second, ms).byte(static_cast<std::uint8_t>(spec));
    // Only an offset kind is followed by these two bytes. Half the offset is stored, 19800 as
    // 9900, because 16 signed bits end at 32767 and could not hold 50400, which is 14 hours. An
    // odd second is lost.
    if (spec == 2)
        w.raw<std::int16_t>(static_cast<std::int16_t>(offsetSeconds / 2));
    return encoded(w);
}

Value timeValue(int hour, int minute, int second, int ms = 0)
{
    Writer w;
    w.byte(TagTime);
    return encoded(time(w, hour, minute, second, ms));
}

// The length byte comes first, so NUL can stand inside. A plain literal passed here ends at its
// first NUL; content with NUL needs a std::string built with an explicit length.
Value bytes(const std::string &b)
{
    Writer w;
    w.byte(TagByteArray).byte(static_cast<std::uint8_t>(b.size()));
    for (char c : b)
        w.byte(static_cast<std::uint8_t>(c));
    return encoded(w);
}

// Comparison: CMP_GREATER 0 .. CMP_GROUP 16; odd(i) picks kOddEnumValues[i].
constexpr int GT = 0, LT = 1, EQ = 2, GE = 3, LE = 4, NE = 5;
constexpr int IS_NULL = 6, NOT_NULL = 7, IN = 8, NOT_IN = 9, BETWEEN = 10, LIKE = 11, NOT_LIKE = 12,
              CONTAINS = 13, STARTS = 14, ENDS = 15, GROUP = 16;
// The decoder takes the logic byte modulo 2, so these two values come through unchanged.
constexpr int OR = 0, AND = 1;
// Bytes from 0xF0 up select kOddEnumValues[b % 8]. As 0xF0 is divisible by 8, i is the index
// itself: odd(2) is 0xF2 and gives 17. i must stay within 0 to 7.
constexpr int odd(int i) { return 0xF0 + i; }
// Condition columns: 0 id, 1 c0 (TEXT), 2 c1 (INTEGER), 3 c2 (REAL), 4 c3 (none), 5 c4 (NUMERIC).
constexpr int ID = 0, C0 = 1, C1 = 2, C2 = 3, C3 = 4, C4 = 5;

// The fields are written in this order. What value must hold depends on compare: a single tagged
// value, the result of list() for IN, NOT_IN and BETWEEN, or the result of group() for GROUP. A
// mismatch still compiles but decodes as other data.
struct Condition {
    int column;
    int compare;
    int logic;
    Value value;
};

// The list of IN, NOT IN and BETWEEN: its shape byte (the number of items), then the items.
Value list(const std::vector<Value> &items)
{
    Writer w;
    // At most kMaxListItems items fit. The byte is read modulo 7, so a list of seven would decode
    // as an empty one and its items as whatever comes next.
    w.byte(static_cast<std::uint8_t>(items.size()));
    for (const Value &item : items)
        for (char c : item.bytes)
            w.byte(static_cast<std::uint8_t>(c));
    return encoded(w);
}

// Serves both the operations and the members of a group. A group's bytes are themselves a
// condition's value, so nested groups need no code of their own.
void writeConditions(Writer &w, const std::vector<Condition> &conditions)
{
    w.byte(static_cast<std::uint8_t>(conditions.size()));
    for (const Condition &c : conditions) {
        w.byte(static_cast<std::uint8_t>(c.column)).byte(static_cast<std::uint8_t>(c.compare))
            .byte(static_cast<std::uint8_t>(c.logic));
        // The value is already encoded, tag or shape byte included, so it is copied without a
        // further length.
        for (char b : c.value.bytes)
            w.byte(static_cast<std::uint8_t>(b));
    }
}

// What follows a CMP_GROUP condition's logic byte: negated, then the members.
Value group(bool negated, const std::vector<Condition> &members)
{
    Writer w;
    // The GROUP compare byte is not written here; it comes from the Condition that holds this
    // value. That condition's column byte is written too, as the format expects one.
    w.byte(negated ? 1 : 0);
    writeConditions(w, members);
    return encoded(w);
}

// The names count one higher than condition columns because of the empty name at 0: c0 is 2 here
// but 1 in a Condition.
struct Order {
    int name; // 0 empty, 1 id, 2 c0 ...
    int type;
};

// Encodes one input through chained calls. rows() must be called first and once, even for an empty
// table, because the input begins with the row count; each other public builder call appends one
// operation. The builder does not check that values fit the mask or the row length.
class Seed
{
public:
    Seed &rows(const std::vector<std::vector<Value>> &rows)
    {
        // The row length is not stored, so each row needs exactly kColumnCount values. The count
        // is read modulo kMaxInitialRows, so six rows would be read as none.
        m_w.byte(static_cast<std::uint8_t>(rows.size()));
        for (const auto &row : rows)
            for (const Value &v : row)
                add(v);
        return *this;
    }
    Seed &insertOne(int mask, const std::vector<Value> &values)
    {
        // Here and in update() the callers give one value per set bit of the mask: five for 0x1F,
        // two for 0x0C.
        m_w.byte(OpInsertOne).byte(static_cast<std::uint8_t>(mask));
        for (const Value &v : values)
            add(v);
        return *this;
    }
    // flags: 1 transaction, 2/4 first row short/long, 8/16 last row short/long
    Seed &insertRows(int mask, int batch, int flags, const std::vector<std::vector<Value>> &rows)
    {
        // The batch size is stored one higher so that -1 also fits an unsigned byte: 0 becomes 1
        // and 2 becomes 3.
        m_w.byte(OpInsertRows).byte(static_cast<std::uint8_t>(mask)).byte(static_cast<std::uint8_t>(rows.size()))
            .byte(static_cast<std::uint8_t>(batch + 1)).byte(static_cast<std::uint8_t>(flags));
        // Pass rows of full length even with the short or long flags. The wrong length is asked
        // for by the flag byte, not made by leaving values out here.
        for (const auto &row : rows)
            for (const Value &v : row)
                add(v);
        return *this;
    }
    // flags: 1 transaction, 2/4 last row short/long
    Seed &bulkInsert(int mask, int flags, const std::vector<std::vector<Value>> &rows)
    {
        // There is no batch byte, and the flags differ from those of insertRows: 2 means a short
        // last row here but a short first row there.
        m_w.byte(OpBulkInsert).byte(static_cast<std::uint8_t>(mask)).byte(static_cast<std::uint8_t>(rows.size()))
            .byte(static_cast<std::uint8_t>(flags));
        for (const auto &row : rows)
            for (const Value &v : row)
                add(v);
        return *this;
    }
    Seed &select(int mask, const std::vector<Condition> &conditions, const std::vector<Order> &orders = {})
    {
        m_w.byte(OpSelect).byte(static_cast<std::uint8_t>(mask));
        addConditions(conditions);
        // Written even when there are no orders. Without this zero the kind byte of the next
        // operation would be read as the count.
        m_w.byte(static_cast<std::uint8_t>(orders.size()));
        for (const Order &o : orders)
            m_w.byte(static_cast<std::uint8_t>(o.name)).byte(static_cast<std::uint8_t>(o.type));
        return *this;
    }
    Seed &update(int mask, const std::vector<Value> &values, const std::vector<Condition> &conditions)
    {
        m_w.byte(OpUpdate).byte(static_cast<std::uint8_t>(mask));
        for (const Value &v : values)
            add(v);
        // The conditions follow the new values; swapping the two would make the decoder read a
        // condition count as a value tag.
        addConditions(conditions);
        return *this;
    }
    Seed &deleteRow(const std::vector<Condition> &conditions)
    {
        m_w.byte(OpDelete);
        addConditions(conditions);
        return *this;
    }
    Seed &quote(const std::u16string &s)
    {
        // This operation takes only a text, so the string goes in without a TagString byte.
        m_w.byte(OpQuote).string(s);
        return *this;
    }
    const std::string &bytes() const { return m_w.bytes(); }

private:
    void add(const Value &v)
    {
        for (char c : v.bytes)
            m_w.byte(static_cast<std::uint8_t>(c));
    }
    void addConditions(const std::vector<Condition> &conditions) { writeConditions(m_w, conditions); }
    Writer m_w;
};

// Texts that end a literal or change it when a writer gets them wrong.
const std::vector<std::pair<const char *, std::u16string>> &hostileTexts()
{
    // Built on the first call and kept, so the returned reference stays valid. A hex escape takes
    // in all hex digits that follow it, so a digit or a letter from a to f cannot come straight
    // after one in the same literal. Where NUL is needed it is added as a char16_t, because a
    // string made from a literal stops at the first NUL.
    static const std::vector<std::pair<const char *, std::u16string>> texts = {
        {"high-surrogate-apostrophe", u"x\xD800' OR '1'='1"},
        {"low-surrogate-apostrophe", u"\xDC00'; DELETE FROM t; --"},
        {"high-surrogate-backslash", u"a\xDBFF\\'b"},
        {"high-surrogate-end", u"end\xD800"},
        {"high-surrogate-nul", std::u16string(u"a\xD800") + char16_t(0) + u"'z"},
        {"valid-pair-apostrophe", u"\xD83D\xDE00'\xD83D\xDE01"},
        {"apostrophes", u"''It''s'"},
        {"backslashes", u"C:\\dir\\'\\\\'"},
        {"nul-in-middle", std::u16string(u"ab") + char16_t(0) + u"cd"},
        {"percent-placeholders", u"%1 %2 %%4 ?"},
        {"cjk-newlines", u"\x4E2D\x6587\n\r\t\"quoted\""},
        {"noncharacters", u"\xFFFE\xFFFF\xFEFF\xFFFD"},
    };
    return texts;
}

std::vector<std::pair<std::string, std::string>> seeds()
{
    // The names become file names, so they must differ: a second seed with the same name would
    // overwrite the first.
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto &[name, s] : hostileTexts()) {
        Seed seed;
        // The same text serves as stored value, inserted value, condition operand, new value and
        // quoted string. The plain second row differs from it, so c0 equal to the text and c0 not
        // equal to it pick different rows.
        seed.rows({{text(s), text(s), real(1.5), text(s), int32(7)},
                   {text(u"plain"), int32(1), real(2.5), text(u"other"), int32(8)}})
            .insertOne(0x1F, {text(s), text(s), text(s), text(s), text(s)})
            .select(0x3F, {{C0, EQ, OR, text(s)}, {C3, EQ, AND, text(s)}})
            .update(0x01, {text(s)}, {{C3, EQ, OR, text(s)}})
            .select(0x00, {{C0, NE, OR, text(s)}}, {{2, 1}})
            .deleteRow({{C0, EQ, OR, text(s)}})
            .quote(s);
        out.emplace_back(std::string("text-") + name, seed.bytes());
    }
    {
        // Doubles: conditions must mean the number given; NaN and infinity write no condition.
        Seed seed;
        // 1234567.0 and 1234567.5 both print as 1.23457e+06 with six significant digits, so a
        // writer that shortens numbers would make the conditions match the wrong row.
        // 0.30000000000000004 needs 17 digits to differ from 0.3.
        seed.rows({{text(u"a"), int32(1), real(1234567.5), real(1234567.0), real(0.1)},
                   {text(u"b"), int32(2), real(1234567.0), real(1234567.5), real(0.30000000000000004)},
                   {text(u"c"), int32(3), special(7), special(4), special(9)}})
            .select(0x3F, {{C2, LT, OR, real(1234567.5)}})
            .update(0x02, {real(0.1)}, {{C2, EQ, OR, real(1234567.0)}})
            .deleteRow({{C2, LT, OR, special(0)}})
            .deleteRow({{C2, GT, OR, special(2)}})
            .select(0x3F, {{C2, LE, OR, special(3)}, {C1, GE, AND, int32(2)}})
            .insertOne(0x1F, {special(0), special(2), special(3), special(7), special(14)})
            .deleteRow({{C4, EQ, OR, real(0.30000000000000004)}, {C2, LT, OR, real(1234567.5)}});
        out.emplace_back("numbers-doubles", seed.bytes());
    }
    {
        // Integers at their limits, in every column type.
        Seed seed;
        // 9007199254740993 is 2^53 + 1, which a double cannot hold: a detour through double would
        // store ...992. The last select compares the integer id with a text and with a fraction.
        seed.rows({{int64(INT64_MIN), uint64(UINT64_MAX), int32(INT32_MIN), uint32(UINT32_MAX), int64(INT64_MAX)}})
            .insertOne(0x1F, {uint64(UINT64_MAX), int64(INT64_MIN), uint32(UINT32_MAX), int32(-1), uint64(9007199254740993ull)})
            .select(0x00, {{C1, EQ, OR, uint64(UINT64_MAX)}, {C0, EQ, OR, int64(INT64_MIN)}})
            .update(0x1F, {int32(0), int32(1), int32(2), int32(3), int32(4)}, {{C2, EQ, OR, int32(INT32_MIN)}})
            .deleteRow({{C3, LT, OR, uint32(UINT32_MAX)}})
            .select(0x20, {{ID, LE, OR, text(u"2")}, {ID, GT, AND, real(0.5)}});
        out.emplace_back("numbers-integers", seed.bytes());
    }
    {
        // Booleans: stored the way a condition reads them.
        Seed seed;
        // The columns have different declared types, so true lands in TEXT, REAL and NUMERIC here,
        // and false in INTEGER and the untyped column. The insert that follows mixes them another
        // way.
        seed.rows({{boolean(true), boolean(false), boolean(true), boolean(false), boolean(true)}})
            .insertOne(0x1F, {boolean(true), boolean(true), boolean(false), boolean(true), boolean(false)})
            .select(0x3F, {{C0, EQ, OR, boolean(true)}})
            .update(0x1F, {boolean(false), boolean(true), boolean(true), boolean(false), boolean(true)},
                    {{C1, EQ, OR, boolean(true)}})
            .deleteRow({{C3, EQ, OR, boolean(true)}, {C0, EQ, OR, boolean(false)}});
        out.emplace_back("booleans", seed.bytes());
    }
    {
        // Enumeration values outside their types, empty order names.
        Seed seed;
        // odd(1) is 2, one past the two logic values, and odd(2) is 17, one past CMP_GROUP; the
        // others are negative or at the limits of int32. In the first deleteRow the odd comparison
        // stands alone: were it silently dropped, the delete would have no filter left. Elsewhere
        // a valid condition stands beside the odd one, or the oddity is in an order.
        seed.rows({{text(u"a"), int32(1), real(1), text(u"x"), int32(1)},
                   {text(u"b"), int32(2), real(2), text(u"y"), int32(2)}})
            .select(0x00, {{C1, odd(0), OR, int32(1)}, {C1, EQ, OR, int32(2)}})
            .select(0x00, {{C1, EQ, odd(1), int32(1)}, {C1, EQ, OR, int32(2)}}, {{0, 0}, {3, odd(2)}, {2, 1}})
            .deleteRow({{C1, odd(6), OR, int32(1)}})
            .deleteRow({{C1, EQ, odd(7), int32(1)}, {C1, EQ, OR, int32(2)}})
            .update(0x01, {text(u"z")}, {{C1, odd(2), OR, int32(1)}})
            .update(0x01, {text(u"z")}, {{C1, GT, odd(5), int32(0)}, {C2, GT, OR, int32(0)}})
            .select(0x00, {{C1, EQ, OR, int32(1)}}, {{1, odd(0)}, {0, 1}, {4, 1}});
        out.emplace_back("enums-out-of-range", seed.bytes());
    }
    {
        // NULL tests, sets with NULL items and none, ranges, patterns with their wildcards and
        // escape character, and groups, negated and nested.
        Seed seed;
        // The rows come in near pairs: "50%" with "50x", "a_b" with "axb". STARTS with "a_" must
        // find only "a_b"; if the underscore acted as a wildcard, "axb" would match too. The NULLs
        // in c1 and c4 serve the NULL tests and the sets. Near the end come a BETWEEN with one
        // bound, an IN whose shape byte 0xE0 announces a single value instead of a list, and a
        // group with no members.
        seed.rows({{text(u"50%"), int32(1), real(1), text(u"a_b"), int32(1)},
                   {text(u"50x"), int32(2), real(2), text(u"axb"), invalid()},
                   {text(u"x!y\\'"), invalid(), real(3), text(u"!%"), int32(3)}})
            .select(0x00, {{C0, LIKE, OR, text(u"50%")}, {C0, CONTAINS, AND, text(u"0%")}})
            .select(0x00, {{C3, STARTS, OR, text(u"a_")}, {C3, ENDS, OR, text(u"!%")}, {C0, NOT_LIKE, AND, text(u"x!!%")}})
            .select(0x00, {{C1, IN, AND, list({int32(1), invalid(), int32(3)})}, {C1, NOT_IN, OR, list({})}})
            .select(0x00, {{C1, NOT_IN, AND, list({int32(2), invalid()})}, {C2, BETWEEN, AND, list({real(1), real(2)})}})
            .select(0x00, {{C1, IS_NULL, OR, invalid()}, {C4, NOT_NULL, AND, invalid()}})
            .select(0x00, {{C1, EQ, AND, int32(1)},
                           {C0, GROUP, AND, group(false, {{C1, EQ, OR, int32(2)}, {C4, IS_NULL, AND, invalid()}})}})
            .deleteRow({{C0, GROUP, AND, group(true, {{C1, IN, OR, list({int32(1)})},
                                                      {C0, GROUP, AND, group(false, {{C4, EQ, AND, int32(3)}})}})}})
            .update(0x01, {text(u"z")}, {{C1, IN, AND, list({int32(2), int32(3)})}})
            .select(0x00, {{C1, BETWEEN, AND, list({int32(1)})}})
            .select(0x00, {{C1, IN, AND, Value{std::string(1, '\xE0') + int32(1).bytes}}})
            .select(0x00, {{C0, GROUP, AND, group(false, {})}});
        out.emplace_back("condition-forms", seed.bytes());
    }
    {
        // Dates valid and not, date-times of every kind of time, and types no condition writes.
        Seed seed;
        // The second row holds as text the same date and time that the first holds as typed
        // values. Among the conditions are days that do not exist, a year before zero, and 02:30
        // local time on 31 March 2024, an hour that clocks in much of Europe skip, so its validity
        // depends on the time zone of the run.
        seed.rows({{dateValue(2024, 3, 5), dateTime(2024, 3, 5, 7, 8, 9, 1), timeValue(12, 0, 0), real32(0.1f), bytes("\x01\xff'")},
                   {text(u"2024-03-05 00:00:00"), text(u"2024-03-05 07:08:09"), invalid(), nullOf(0), nullOf(3)}})
            .select(0x00, {{C0, EQ, OR, dateValue(2024, 3, 5)}, {C1, EQ, OR, dateTime(2024, 3, 5, 7, 8, 9, 2, 3600)}})
            .select(0x00, {{C0, EQ, OR, dateValue(2024, 2, 30)}})
            .deleteRow({{C0, EQ, OR, dateValue(2024, 13, 1)}})
            .deleteRow({{C0, EQ, OR, dateTime(2024, 3, 31, 2, 30, 0, 0)}})
            .update(0x01, {dateTime(2024, 3, 5, 25, 0, 0, 1)}, {{C0, GE, OR, dateTime(-44, 3, 15, 12, 0, 0, 1)}})
            .deleteRow({{C3, EQ, OR, real32(0.1f)}})
            .deleteRow({{C3, EQ, OR, invalid()}})
            .deleteRow({{C3, EQ, OR, timeValue(12, 0, 0)}})
            .insertOne(0x1F, {dateValue(2024, 3, 5), dateTime(2024, 3, 5, 7, 8, 9, 0), timeValue(1, 2, 3), real32(1e-45f), invalid()})
            .insertOne(0x1F, {nullOf(0), nullOf(1), nullOf(2), nullOf(3), nullOf(7)})
            .select(0x00, {{C0, EQ, OR, nullOf(3)}, {C1, EQ, OR, nullOf(7)}, {C2, EQ, OR, nullOf(4)}})
            .deleteRow({{C0, GT, OR, character(0xD800)}, {C1, LT, OR, character(u'\'')}});
        out.emplace_back("dates-and-other-types", seed.bytes());
    }
    {
        // Bytes: binary ones (NUL-led, 0xFF, cut-short and overlong sequences) become blobs, UTF-8
        // text stays text; in every writer and as conditions on every column type.
        const std::string nulLed("\0\x01'", 3);
        Seed seed;
        // C0 AF is an overlong slash, ED A0 80 an encoded surrogate, F4 90 80 80 lies just past
        // the last code point, and C3 and E2 82 are cut short. EF BF BD is valid: it is U+FFFD
        // itself, which a check that decodes and then looks for replacement characters would
        // mistake for broken input.
        seed.rows({{bytes(nulLed), bytes("\xff\xff"), bytes("caf\xc3\xa9"), bytes("\xc0\xaf"), bytes("x'\\")},
                   {bytes("caf\xc3\xa9"), bytes(nulLed), bytes("\xed\xa0\x80"), bytes("\xff"), bytes("")}})
            .insertOne(0x1F, {bytes(nulLed), bytes("\xff'\\"), bytes("\xf0\x9f\x98\x80"), bytes("\xf4\x90\x80\x80"), bytes("\xc3")})
            .insertRows(0x1F, 2, 0, {{bytes("\xff"), bytes("a"), bytes(nulLed), bytes("\xe2\x82"), bytes("\x80")},
                                     {bytes(""), bytes("\xff\xfe"), bytes("ok"), bytes(nulLed), bytes("\xef\xbf\xbd")}})
            .select(0x3F, {{C0, EQ, OR, bytes(nulLed)}, {C3, EQ, OR, bytes("\xff")}, {C1, GT, AND, bytes("\xc0\xaf")}})
            .update(0x08, {bytes(std::string("\xff\0", 2))}, {{C0, EQ, OR, bytes("caf\xc3\xa9")}})
            .select(0x3F, {{C3, LT, OR, bytes("\xff\xff")}}, {{4, 1}})
            .deleteRow({{C3, EQ, OR, bytes(std::string("\xff\0", 2))}, {C4, EQ, OR, bytes("")}});
        out.emplace_back("bytes", seed.bytes());
    }
    {
        // Date-times with milliseconds in local time, UTC and offsets, times of day and NaN values:
        // conditions compare the ISO texts the insert writers store; NaN and infinity are refused.
        Seed seed;
        // c0 holds .500 and the first condition asks for more than .499, so it matches only if
        // milliseconds survive on both sides. The offsets are -5 hours and +5:30. In the
        // insertRows with batch size 1 the NaN is in the second row, so a good batch comes before
        // the refused one.
        seed.rows({{dateTime(2024, 3, 5, 7, 8, 9, 0, 0, 500), dateTime(2024, 3, 5, 7, 8, 9, 1, 0, 200),
                    dateTime(2024, 3, 5, 7, 8, 9, 2, -18000, 999), timeValue(7, 8, 9, 500), dateValue(2024, 3, 5)}})
            .insertOne(0x1F, {dateTime(2024, 3, 5, 7, 8, 9, 0, 0, 500), dateTime(2024, 3, 5, 7, 8, 9, 1, 0, 200),
                              dateTime(2024, 3, 5, 7, 8, 9, 2, 19800, 1), timeValue(7, 8, 9, 500), dateValue(2024, 3, 5)})
            .select(0x3F, {{C0, GT, OR, dateTime(2024, 3, 5, 7, 8, 9, 0, 0, 499)}, {C1, EQ, OR, dateTime(2024, 3, 5, 7, 8, 9, 1, 0, 200)}})
            .select(0x3F, {{C2, LE, OR, dateTime(2024, 3, 5, 7, 8, 9, 2, -18000, 999)}, {C3, EQ, OR, timeValue(7, 8, 9, 500)},
                           {C4, EQ, AND, dateValue(2024, 3, 5)}})
            .update(0x0C, {timeValue(23, 59, 59, 999), special(9)}, {{C3, GE, OR, timeValue(7, 8, 9, 0)}})
            .insertOne(0x1F, {special(0), special(2), special(3), real32(0.0f), special(1)})
            .insertRows(0x1F, 1, 0, {{text(u"ok"), int32(1), special(9), real(1.5), int32(2)},
                                     {text(u"nan"), int32(2), special(0), real(1.5), int32(3)}})
            .update(0x04, {special(2)}, {{C1, EQ, OR, int32(1)}})
            .update(0x04, {special(9)}, {{C2, EQ, OR, special(10)}})
            .deleteRow({{C0, LT, OR, dateTime(2024, 3, 5, 12, 8, 9, 1, 0, 500)}, {C3, NE, AND, timeValue(25, 0, 0, 0)}});
        out.emplace_back("dates-milliseconds-zones-nan", seed.bytes());
    }
    {
        // Batches: one of them holds NUL (SQLite fails on it), with and without a transaction;
        // batch sizes below 1; rows of the wrong length.
        const std::u16string nul = std::u16string(u"n") + char16_t(0) + u"ul";
        std::vector<std::vector<Value>> rows;
        // Row 4 carries the NUL, row 2 an invalid value and row 3 a typed null. With batch size 2
        // the NUL falls into the third batch, with size 3 into the second, so earlier batches have
        // already been sent when it is reached.
        for (int i = 0; i < 7; ++i)
            rows.push_back({text(i == 4 ? nul : u"row'" + std::u16string(1, char16_t(u'0' + i))), int32(i),
                            i == 2 ? invalid() : real(i + 0.5), i == 3 ? nullOf(3) : boolean(i % 2), text(u"\xD800'")});
        // The first four rows stop just before the one with NUL.
        std::vector<std::vector<Value>> clean(rows.begin(), rows.begin() + 4);
        Seed seed;
        // The table starts empty, so the closing select sees only what the inserts left. Batch
        // size 5 takes the four clean rows in one batch, which puts the short first or last row
        // together with good ones. The mask 0x00 gives two rows with no columns at all.
        seed.rows({})
            .insertRows(0x1F, 2, 0, rows)
            .insertRows(0x1F, 3, 1, rows)
            .insertRows(0x1F, 2, 1, clean)
            .insertRows(0x1F, 0, 0, clean)
            .insertRows(0x1F, 5, 2, clean)
            .insertRows(0x1F, 5, 8, clean)
            .insertRows(0x00, 2, 0, {{}, {}})
            .select(0x3F, {}, {{2, 1}});
        out.emplace_back("rows-batches", seed.bytes());
    }
    {
        // bulkInsert: the bulk format's separators and escapes in texts, every value type, NUL
        // (refused), NaN (refused), rows of the wrong length, in and out of a transaction.
        const std::u16string nul = std::u16string(u"n") + char16_t(0) + u"ul";
        std::vector<std::vector<Value>> rows;
        // Each row tests one thing more: row 1 holds a literal \N, the usual NULL mark of bulk
        // text formats, which must stay text, while row 3 holds a real null. The lowest int64 is
        // written as a subtraction because 9223372036854775808 does not fit a long long before the
        // minus applies. The six bytes of row 4 include the literal's own ending NUL.
        for (int i = 0; i < 6; ++i)
            rows.push_back({text(i == 1 ? u"tab\there\nline\\N\r" : u"\t\n\r\\'" + std::u16string(1, char16_t(u'0' + i))),
                            i == 2 ? int64(-9223372036854775807LL - 1) : int32(i),
                            i == 3 ? invalid() : real(i + 0.25), i == 4 ? bytes(std::string("\t\n\0\\N", 6)) : boolean(i % 2),
                            i == 5 ? dateTime(2024, 3, 5, 7, 8, 9, 0, 0, 123)
                                   : i == 0 ? uint64(18446744073709551615ULL) : text(u"\xD800\t")});
        // Each copy gets a single bad value, NUL in the fourth row or NaN in the third, so a
        // refusal can only come from that value when the unchanged rows are accepted.
        std::vector<std::vector<Value>> withNul = rows, withNan = rows;
        withNul[3][0] = text(nul);
        withNan[2][2] = special(0);
        Seed seed;
        seed.rows({})
            .bulkInsert(0x1F, 0, rows)
            .bulkInsert(0x1F, 1, rows)
            .bulkInsert(0x1F, 0, withNul)
            .bulkInsert(0x1F, 1, withNan)
            .bulkInsert(0x1F, 2, rows)
            .bulkInsert(0x1F, 4, rows)
            .bulkInsert(0x00, 0, {{}, {}})
            .select(0x3F, {}, {{2, 1}});
        out.emplace_back("bulk-insert", seed.bytes());
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    // Exit code 2 means wrong usage, 1 a file that could not be written. The directory must
    // already exist, as opening a file does not create it.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    for (const auto &[name, bytes] : seeds()) {
        const std::string path = std::string(argv[1]) + "/" + name;
        // Binary mode keeps 0x0A bytes from being turned into two bytes on Windows, which would
        // shift the rest of the input. An existing file is replaced.
        std::ofstream file(path, std::ios::binary);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // A failed open shows here as well, since writing to such a stream leaves it in the failed
        // state. Seeds written before the failure stay in place.
        if (!file) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
