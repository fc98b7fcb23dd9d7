#ifndef DBAPI_DOUBLE_TEXT_H
#define DBAPI_DOUBLE_TEXT_H

namespace vexa_dbms {

// Room for the longest text writeShortestDouble() gives ("-2.2250738585072014e-308").
constexpr int kDoubleTextCapacity = 32;

// A finite double as the shortest text that reads back as the same value, spelled exactly as
// QString::number(value, 'g', QLocale::FloatingPointShortest) spells it ("2.5", "1234567.5",
// "100000", "1e+06", "1e-05"), but "-0" for negative zero. Qt's own conversion costs over a
// thousand instructions a value, the largest part of writing a row of numbers. Returns the
// length written into buffer, which holds kDoubleTextCapacity characters.
int writeShortestDouble(char *buffer, double value);

} // namespace vexa_dbms

#endif // DBAPI_DOUBLE_TEXT_H
