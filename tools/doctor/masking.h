#ifndef DBAPI_DOCTOR_MASKING_H
#define DBAPI_DOCTOR_MASKING_H

#include <QtCore/QString>

namespace vexa_dbms {
namespace doctor {

// The text with every whole occurrence of the password as a value of the connection text
// replaced by "********": after '=' or an opening quote, and before the end, a blank, a quote
// or a separator. A password that is also a word of the message ("p" in "port", "user" in
// "for user") leaves the message as it is.
QString maskPassword(const QString &text, const QString &password);

} // namespace doctor
} // namespace vexa_dbms

#endif // DBAPI_DOCTOR_MASKING_H
