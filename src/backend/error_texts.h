#ifndef DBAPI_ERROR_TEXTS_H
#define DBAPI_ERROR_TEXTS_H

#include <QtCore/QString>

// The fixed texts of the library's own refusals. Callers compare against them, so they are
// part of the interface and never change.
namespace vexa_dbms {
namespace errortext {

inline QString invalidParameters() { return QStringLiteral("数据库参数不合法"); }
inline QString noDatabaseHandle() { return QStringLiteral("QSqlDatabase 对象未初始化"); }
inline QString databaseNotOpen() { return QStringLiteral("数据库未打开"); }
inline QString emptyTableName() { return QStringLiteral("表名不能为空"); }
inline QString insertCountMismatch() { return QStringLiteral("insert语句中列名个数与值个数不相等 [列名个数=%1,值个数=%2]"); }
inline QString updateCountMismatch() { return QStringLiteral("update语句中列名个数与值个数不相等 [列名个数=%1,值个数=%2]"); }
inline QString updateUnwritableCondition() { return QStringLiteral("update语句中存在无法转换为SQL的条件"); }
inline QString selectUnwritableCondition() { return QStringLiteral("select语句中存在无法转换为SQL的条件"); }
inline QString invalidBatchSize() { return QStringLiteral("insert语句每批行数必须大于0 [每批行数=%1]"); }
// %1: the session's character set, %2: the statement that makes text exact again.
inline QString charsetRefusesText() { return QStringLiteral("会话字符集 %1 下文本值无法安全写入SQL语句，请先执行 %2"); }
inline QString charsetRefusesNonAscii() { return QStringLiteral("会话字符集 %1 下非ASCII文本值无法按原样保存，请先执行 %2"); }
inline QString deleteUnwritableCondition() { return QStringLiteral("delete语句中存在无法转换为SQL的条件"); }
inline QString malformedConnectOptions() { return QStringLiteral("连接选项格式不合法 [第%1项]"); }
inline QString badConnectOptionValue() { return QStringLiteral("连接选项取值不合法 [键=%1]"); }
inline QString passwordConnectOption() { return QStringLiteral("连接选项不能含密码 [键=%1]"); }
inline QString unsupportedConnectOption() { return QStringLiteral("该数据库不支持此连接选项 [键=%1]"); }
inline QString unknownConnectOption() { return QStringLiteral("未知的连接选项 [键=%1]"); }
inline QString hostVerificationUnavailable() { return QStringLiteral("QMYSQL驱动无法校验服务器证书中的主机名 [键=%1]"); }
// Connections refused over their security settings (kind ERR_SECURITY).
inline QString sessionNotEncrypted() { return QStringLiteral("已指定TLS选项，但连接未加密，已关闭连接"); }
inline QString keyNeedsPassphrase() { return QStringLiteral("私钥文件需要口令，但未给出口令 [键=%1]"); }
// Put with a line break in front of the driver's text when a time limit ran out.
inline QString connectLimitRanOut() { return QStringLiteral("连接超时 [connect_timeout=%1秒,已等待%2秒]"); }
inline QString readLimitRanOut() { return QStringLiteral("读取超时 [read_timeout=%1秒,已等待%2秒]"); }
inline QString writeLimitRanOut() { return QStringLiteral("写入超时 [write_timeout=%1秒,已等待%2秒]"); }
inline QString bulkValueHoldsNul() { return QStringLiteral("bulkInsert的值中含有NUL字符 [行=%1,列=%2]"); }
inline QString bindCountMismatch() { return QStringLiteral("绑定参数个数与占位符个数不相等 [占位符个数=%1,参数个数=%2]"); }
inline QString transactionAlreadyOpen() { return QStringLiteral("已有事务在进行中"); }
inline QString noTransactionOpen() { return QStringLiteral("事务未开始或已结束"); }
inline QString transactionEndedByDatabase() { return QStringLiteral("事务已被数据库自行结束，无法提交"); }
inline QString insertCancelled() { return QStringLiteral("insert已被调用方取消"); }
inline QString bulkSelectStopped() { return QStringLiteral("bulkSelect已被调用方停止 [已读行数=%1]"); }
inline QString bulkSelectCallbackThrew() { return QStringLiteral("bulkSelect的行回调抛出异常，读取已停止 [已读行数=%1]"); }
inline QString nonFiniteNotStorable() { return QStringLiteral("该数据库无法保存NaN或无穷大的数值"); }
inline QString invalidPage() { return QStringLiteral("分页参数不合法 [limit=%1,offset=%2]"); }
inline QString upsertKeyNotAColumn() { return QStringLiteral("upsert的键列必须在列名中 [键列=%1]"); }
inline QString statementCancelled() { return QStringLiteral("语句已被调用方取消"); }
// Put on a line of its own after the cancel's text when SQLite ended the transaction with it.
inline QString transactionRolledBackByCancel() { return QStringLiteral("事务已被数据库回滚"); }
inline QString poolExhausted() { return QStringLiteral("连接池已用尽 [上限=%1,使用中=%2,空闲=%3,已等待=%4毫秒]"); }
inline QString poolLimitInvalid() { return QStringLiteral("连接池上限必须大于0 [上限=%1]"); }
// Passed through QObject::tr so that an application's translation can replace it.
inline const char *duplicateKeySource() { return "主键冲突"; }

} // namespace errortext
} // namespace vexa_dbms

#endif // DBAPI_ERROR_TEXTS_H
