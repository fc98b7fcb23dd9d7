#ifndef DBAPI_FUZZ_FORMAT_H
#define DBAPI_FUZZ_FORMAT_H

// The byte format that the statement fuzzer decodes and the seed writer encodes. Every byte
// sequence decodes to something: a short input simply ends early, bytes past the end read as 0.
//
//   input     := rowCount row* op*            (rowCount % kMaxInitialRows rows of kColumnCount values)
//   op        := kind body                    (kind % OpCount)
//   value     := tag payload                  (tag % ValueTagCount)
//   string    := length unit*                 (length % kMaxStringLength)
//   unit      := b                            b < 0x20: kPalette[b]; b < 0x80: the ASCII b;
//                                             0x80..0xBF: kPalette[b % 32]; 0xC0..0xDF: an emoji
//                                             (a valid surrogate pair); 0xE0..: a raw code unit
//                                             from the next two bytes (little endian)
//   conditions:= count condition*
//   condition := column compare logic value   (compare CMP_GROUP: column compare logic negated
//                                             conditions, the members, kMaxGroupDepth deep)
//   value of IN, NOT IN, BETWEEN := shape (shape < 0xE0: shape % (kMaxListItems + 1) values;
//                                             else one value, which they refuse)
//   orders    := count (name type)*
//   compare   := b < 0xF0: b % kCompareCount, else kOddEnumValues[b % 8]; logic: b % 2 or the
//                same table

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace fuzz_format {

constexpr int kColumnCount = 5;          // c0 TEXT, c1 INTEGER, c2 REAL, c3 (none), c4 NUMERIC
constexpr int kMaxInitialRows = 6;
constexpr int kMaxOps = 8;
constexpr int kMaxConditions = 5;
constexpr int kCompareCount = 17;        // CMP_GREATER .. CMP_GROUP
constexpr int kMaxGroupDepth = 3;
constexpr int kMaxListItems = 6;
constexpr int kMaxOrders = 4;
constexpr int kMaxRows = 10;
constexpr int kMaxStringLength = 48;
constexpr int kMaxBytesLength = 24;

enum Op : std::uint8_t { OpInsertOne, OpInsertRows, OpSelect, OpUpdate, OpDelete, OpQuote, OpBulkInsert, OpCount };

enum ValueTag : std::uint8_t {
    TagInvalid,
    TagBool,
    TagInt,
    TagUInt,
    TagLongLong,
    TagULongLong,
    TagDoubleBits,
    TagDoubleSpecial,
    TagChar,
    TagString,
    TagDate,
    TagDateTime,
    TagFloatBits,
    TagNullOfType,
    TagTime,
    TagByteArray,
    ValueTagCount
};

// Code units that hostile texts are made of: lone and paired surrogates, NUL, quotes and the
// characters of comments and statement ends.
constexpr char16_t kPalette[32] = {
    u'\'', u'\\', 0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0x0000, u'\n', u'\r', u'\t', u'"',
    u'%', 0x4E2D, 0xD83D, 0xDE00, 0xFFFD, 0xFFFF, 0xFEFF, 0x00E9, 0x2028, u';', u'-',
    u'#', u'*', u'/', u' ', u'?', u':', u'$', 0x0080, 0x00A0, 0x001A};

// Comparison, logic and order types outside their enumerations.
constexpr std::int32_t kOddEnumValues[8] = {-1, 2, 17, 1000, 100, -100, INT32_MIN, INT32_MAX};

// Where TagDoubleSpecial points; the fuzzer keeps the list of doubles it decodes.
constexpr int kDoubleSpecialCount = 20;

// Column names a condition or an order may name (index by byte % size).
constexpr const char *kConditionColumns[6] = {"id", "c0", "c1", "c2", "c3", "c4"};
constexpr const char *kOrderColumns[7] = {"", "id", "c0", "c1", "c2", "c3", "c4"};

// The seed writer's side: appends encoded pieces.
class Writer
{
public:
    Writer &byte(std::uint8_t b)
    {
        m_bytes.push_back(static_cast<char>(b));
        return *this;
    }
    template <typename T>
    Writer &raw(T value)
    {
        char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        m_bytes.append(bytes, sizeof(T));
        return *this;
    }
    // A text given as UTF-16 code units; every unit is written raw, so any unit survives.
    Writer &string(const std::u16string &text)
    {
        byte(static_cast<std::uint8_t>(text.size()));
        for (char16_t unit : text)
            byte(0xE0).raw<std::uint16_t>(unit);
        return *this;
    }
    const std::string &bytes() const { return m_bytes; }

private:
    std::string m_bytes;
};

// The fuzzer's side: reads pieces in order; past the end every read gives zeros.
class Reader
{
public:
    Reader(const std::uint8_t *data, std::size_t size) : m_p(data), m_end(data + size) {}

    bool atEnd() const { return m_p >= m_end; }
    std::uint8_t byte() { return m_p < m_end ? *m_p++ : 0; }
    template <typename T>
    T raw()
    {
        unsigned char bytes[sizeof(T)] = {};
        for (std::size_t i = 0; i < sizeof(T) && m_p < m_end; ++i)
            bytes[i] = *m_p++;
        T value;
        std::memcpy(&value, bytes, sizeof(T));
        return value;
    }

private:
    const std::uint8_t *m_p;
    const std::uint8_t *m_end;
};

} // namespace fuzz_format

#endif // DBAPI_FUZZ_FORMAT_H
