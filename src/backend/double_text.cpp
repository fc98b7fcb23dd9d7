#include "backend/double_text.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace vexa_dbms {

int writeShortestDouble(char *buffer, double value)
{
    if (value == 0) {
        if (std::signbit(value)) {
            std::memcpy(buffer, "-0", 2);
            return 2;
        }
        buffer[0] = '0';
        return 1;
    }
    // The shortest round-trip digits, as d.ddde±XX; Qt picks the same digits.
    char sci[kDoubleTextCapacity];
    const std::to_chars_result result =
        std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
    const char *const sciEnd = result.ptr;
    const char *p = sci;
    char *out = buffer;
    if (*p == '-')
        *out++ = *p++;
    const char *const e = static_cast<const char *>(std::memchr(p, 'e', static_cast<size_t>(sciEnd - p)));
    char digits[kDoubleTextCapacity];
    int count = 0;
    for (const char *q = p; q < e; ++q) {
        if (*q != '.')
            digits[count++] = *q;
    }
    int exponent = 0;
    std::from_chars(e + (e[1] == '+' ? 2 : 1), sciEnd, exponent);

    // Qt's choice between the two forms for its shortest 'g': the exponent form below 1e-4,
    // and above where the plain digits would run longer than the exponent form allows.
    const int decimalPoint = exponent + 1;
    const int cutoff = count + 4 + (decimalPoint > 100 ? 2 : 1) + (count > decimalPoint ? 1 : 0);
    if (exponent < -4 || decimalPoint > cutoff) {
        const size_t length = static_cast<size_t>(sciEnd - p);
        std::memcpy(out, p, length);
        return static_cast<int>(out + length - buffer);
    }
    if (decimalPoint <= 0) {
        *out++ = '0';
        *out++ = '.';
        for (int i = decimalPoint; i < 0; ++i)
            *out++ = '0';
        std::memcpy(out, digits, static_cast<size_t>(count));
        out += count;
    } else if (decimalPoint >= count) {
        std::memcpy(out, digits, static_cast<size_t>(count));
        out += count;
        for (int i = count; i < decimalPoint; ++i)
            *out++ = '0';
    } else {
        std::memcpy(out, digits, static_cast<size_t>(decimalPoint));
        out += decimalPoint;
        *out++ = '.';
        std::memcpy(out, digits + decimalPoint, static_cast<size_t>(count - decimalPoint));
        out += count - decimalPoint;
    }
    return static_cast<int>(out - buffer);
}

} // namespace vexa_dbms
