#include "backend/session_charset.h"

#include <algorithm>
#include <iterator>

namespace vexa_dbms {

namespace {

// Without a copy: this runs for every statement.
bool listed(const QByteArray &name, const char *const *begin, const char *const *end)
{
    return std::any_of(begin, end, [&name](const char *entry) { return qstricmp(name.constData(), entry) == 0; });
}

SessionCharset classified(const QByteArray &name, SessionCharset::Text text, const char *fix)
{
    SessionCharset charset;
    charset.text = text;
    charset.name = name;
    charset.fix = fix;
    return charset;
}

} // namespace

const SessionCharset &stricterCharset(const SessionCharset &a, const SessionCharset &b)
{
    return static_cast<int>(b.text) > static_cast<int>(a.text) ? b : a;
}

SessionCharset mysqlSessionCharset(const QByteArray &reported)
{
    const QByteArray &name = reported;
    static const char *const utf8[] = {"utf8mb4", "utf8mb3", "utf8"};
    // Sets in which every ASCII byte is that ASCII character and no byte of a multi-byte
    // character is below 0x80. gbk, big5, sjis, cp932 and gb18030 have trail bytes from 0x40
    // on, the backslash among them; swe7 reads [\]{|} as letters; ucs2 and the UTF-16/32 sets
    // cannot be a client set. Every set not named here is refused.
    static const char *const asciiSafe[] = {
        "latin1", "latin2", "latin5", "latin7", "ascii", "binary", "cp850", "cp852", "cp866",
        "cp1250", "cp1251", "cp1256", "cp1257", "dec8", "hp8", "koi8r", "koi8u", "greek",
        "hebrew", "armscii8", "geostd8", "keybcs2", "macce", "macroman", "tis620",
        "ujis", "eucjpms", "euckr", "gb2312"};
    const char *const fix = "SET NAMES utf8mb4";
    if (listed(name, std::begin(utf8), std::end(utf8)))
        return classified(reported, SessionCharset::Text::Exact, fix);
    if (listed(name, std::begin(asciiSafe), std::end(asciiSafe)))
        return classified(reported, SessionCharset::Text::AsciiOnly, fix);
    return classified(reported, SessionCharset::Text::Refused, fix);
}

SessionCharset pgSessionCharset(const QByteArray &reported)
{
    // The server reports the canonical name; aliases never reach the client.
    const QByteArray &name = reported;
    static const char *const utf8[] = {"UTF8", "UNICODE"};
    // Server encodings: ASCII-compatible, every byte of a multi-byte character 0x80 or above.
    // The client-only encodings (SJIS, SHIFT_JIS_2004, BIG5, GBK, UHC, GB18030, JOHAB) are
    // not, and neither is anything unknown.
    static const char *const asciiSafe[] = {
        "SQL_ASCII", "EUC_JP", "EUC_CN", "EUC_KR", "EUC_TW", "EUC_JIS_2004", "MULE_INTERNAL",
        "LATIN1", "LATIN2", "LATIN3", "LATIN4", "LATIN5", "LATIN6", "LATIN7", "LATIN8",
        "LATIN9", "LATIN10", "WIN866", "WIN874", "WIN1250", "WIN1251", "WIN1252", "WIN1253",
        "WIN1254", "WIN1255", "WIN1256", "WIN1257", "WIN1258", "KOI8R", "KOI8U", "ISO_8859_5",
        "ISO_8859_6", "ISO_8859_7", "ISO_8859_8"};
    const char *const fix = "SET client_encoding TO 'UTF8'";
    if (listed(name, std::begin(utf8), std::end(utf8)))
        return classified(reported, SessionCharset::Text::Exact, fix);
    if (listed(name, std::begin(asciiSafe), std::end(asciiSafe)))
        return classified(reported, SessionCharset::Text::AsciiOnly, fix);
    return classified(reported, SessionCharset::Text::Refused, fix);
}

} // namespace vexa_dbms
