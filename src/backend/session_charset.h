#ifndef DBAPI_SESSION_CHARSET_H
#define DBAPI_SESSION_CHARSET_H

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace vexa_dbms {

// What a session's character set lets the library write as text. Qt's drivers send UTF-8 bytes
// whatever the session later declared, so the server reads them in the session's set.
struct SessionCharset {
    enum class Text {
        Exact,     // a UTF-8 set: every text is stored as given
        AsciiOnly, // ASCII reads the same, other characters would be stored as other characters
        Refused    // a set whose second byte can be a backslash or apostrophe, or one unknown:
                   // the bytes of a text could end its literal
    };
    Text text = Text::Exact;
    QByteArray name;           // as the server reports it
    const char *fix = nullptr; // the statement that makes every text exact again
};

// The one of the two that lets fewer texts through: a session reads statements in one set and
// converts their literals into another.
const SessionCharset &stricterCharset(const SessionCharset &a, const SessionCharset &b);

// From the name the MySQL client reports (mysql_character_set_name: "utf8mb4", "gbk").
SessionCharset mysqlSessionCharset(const QByteArray &name);
// From PostgreSQL's client_encoding ("UTF8", "GBK", "LATIN1"), which openGauss and Kingbase share.
SessionCharset pgSessionCharset(const QByteArray &name);

} // namespace vexa_dbms

#endif // DBAPI_SESSION_CHARSET_H
