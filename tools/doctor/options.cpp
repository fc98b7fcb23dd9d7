/*
 * Turns the command line into an Options object and fetches the password from the environment or
 * the terminal. The command line is checked in stages: a password option is refused first, then Qt
 * parses, then help is answered, and last come the values that depend on the database type. The
 * first refusal ends the parse with its message, so options may then be half filled.
 * readPassword() needs options already parsed, because its prompt names the user and the host. The
 * prompt and its signal handler share the saved terminal settings.
 */
#include "options.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QMap>

#include <csignal>
#include <iostream>
#include <string>

#include <pwd.h>
#include <termios.h>
#include <unistd.h>

namespace vexa_dbms {
namespace doctor {

namespace {

struct TypeDefaults
{
    EDbType type;
    int port;
};

// Built on the first call and returned by reference: parseArguments() compares an iterator from
// one call with the end from another, so both must come from the same map.
const QMap<QString, TypeDefaults> &knownTypes()
{
    static const QMap<QString, TypeDefaults> types{
        {QStringLiteral("mysql"), {DB_MYSQL, 3306}},
        {QStringLiteral("oracle"), {DB_ORACLE, 1521}},
        {QStringLiteral("sqlite"), {DB_SQLITE, 0}},
        {QStringLiteral("opengauss"), {DB_OPENGAUSS, 5432}},
        {QStringLiteral("kingbase"), {DB_KINGBASE, 5432}},
    };
    return types;
}

// The account of the real user id comes first; USER, which the caller can set freely, is read only
// when that id has no passwd entry.
QString loginName()
{
    if (const passwd *entry = getpwuid(getuid()))
        return QString::fromLocal8Bit(entry->pw_name);
    return qEnvironmentVariable("USER");
}

// Covers both spellings, the value after "=" and the value as the next argument.
bool isPasswordOption(const QString &argument)
{
    return argument == QLatin1String("--password") || argument.startsWith(QLatin1String("--password="));
}

} // namespace

Parsed parseArguments(const QStringList &arguments, Options &options, QString &message)
{
    // Comes before the parser, which knows no such option and would only call it unknown. The scan
    // reads the raw list, so "--user --password" is refused too.
    for (const QString &argument : arguments) {
        if (isPasswordOption(argument)) {
            message = QStringLiteral(
                "--password is not accepted: a password on the command line is visible to every "
                "user in the process list and stays in the shell history. Set DBAPI_PASSWORD or "
                "type it at the prompt.");
            return Parsed::WrongUsage;
        }
    }

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Checks one db_base_api connection step by step and says what is wrong and how to fix it.\n"
        "The password comes from DBAPI_PASSWORD or is asked for at the terminal.\n"
        "Exit status: 0 every step passed, 1 a step failed, 2 wrong usage."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption type(
        {QStringLiteral("type")},
        QStringLiteral("Database type: mysql, oracle, sqlite, opengauss or kingbase."),
        QStringLiteral("type"));
    const QCommandLineOption host({QStringLiteral("host")},
                                  QStringLiteral("Server host (default 127.0.0.1)."), QStringLiteral("host"),
                                  QStringLiteral("127.0.0.1"));
    const QCommandLineOption port(
        {QStringLiteral("port")},
        QStringLiteral("Server port (default 3306 mysql, 1521 oracle, 5432 opengauss and kingbase)."),
        QStringLiteral("port"));
    const QCommandLineOption database(
        {QStringLiteral("database")},
        QStringLiteral("Database (default the user name); the SID for oracle, the file for sqlite."),
        QStringLiteral("name"));
    const QCommandLineOption user({QStringLiteral("user")},
                                  QStringLiteral("Login (default the system login name)."),
                                  QStringLiteral("user"));
    const QCommandLineOption write(
        {QStringLiteral("write")},
        QStringLiteral("Also round-trip a few hard strings through a throw-away table."));
    const QCommandLineOption json({QStringLiteral("json")},
                                  QStringLiteral("Print the result as one JSON object."));
    const QCommandLineOption connectOption(
        {QStringLiteral("option")},
        QStringLiteral("A connection option key=value for setConnectOptions, such as connect_timeout=5, "
                       "read_timeout=30, schema=plant or sslmode=require; repeatable."),
        QStringLiteral("key=value"));
    parser.addOptions({type, host, port, database, user, write, json, connectOption});

    // parse() and not process(): process() would print the error and end the program itself, and
    // main() could then write no JSON refusal.
    if (!parser.parse(arguments)) {
        message = parser.errorText();
        return Parsed::WrongUsage;
    }
    // Help comes before the checks on values, so that --help works without --type. addHelpOption()
    // registers help-all as an option of its own, which isSet(help) does not cover.
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        message = parser.helpText();
        return Parsed::Help;
    }
    if (!parser.positionalArguments().isEmpty()) {
        message = QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first());
        return Parsed::WrongUsage;
    }

    options.typeName = parser.value(type);
    // The lookup is case-sensitive: "MySQL" is refused as unknown.
    const auto known = knownTypes().constFind(options.typeName);
    if (known == knownTypes().constEnd()) {
        message = options.typeName.isEmpty()
            ? QStringLiteral("--type is required (mysql, oracle, sqlite, opengauss or kingbase)")
            : QStringLiteral("unknown --type '%1' (mysql, oracle, sqlite, opengauss or kingbase)")
                  .arg(options.typeName);
        return Parsed::WrongUsage;
    }
    options.type = known->type;
    options.host = parser.value(host);
    options.user = parser.isSet(user) ? parser.value(user) : loginName();
    options.databaseFromUser = !parser.isSet(database);
    options.database = options.databaseFromUser ? options.user : parser.value(database);
    options.write = parser.isSet(write);
    options.json = parser.isSet(json);
    options.connectOptions = parser.values(connectOption);
    for (const QString &entry : options.connectOptions) {
        // One --option is one entry: a ";" would make it two.
        if (entry.contains(QLatin1Char(';'))) {
            message = QStringLiteral("--option takes one key=value; give it once per option, without ';'");
            return Parsed::WrongUsage;
        }
        // A passphrase on the command line shows in the process list and the shell history.
        const QString key = entry.left(entry.indexOf(QLatin1Char('='))).trimmed();
        // Without "=" indexOf() gives -1, and left(-1) is the whole entry, so a bare key is tested
        // as well. Only the key is looked at; a value may contain the word.
        if (key.contains(QLatin1String("passphrase"), Qt::CaseInsensitive) || key == QLatin1String("sslpassword")) {
            message = QStringLiteral("--option %1 would show the key's passphrase in the process list: set "
                                     "DBAPI_SSLPASSWORD instead").arg(key);
            return Parsed::WrongUsage;
        }
    }
    options.port = known->port;
    // A given port replaces the type's default. toInt() takes the whole text or nothing: "3306x"
    // gives 0 and number false.
    if (parser.isSet(port)) {
        bool number = false;
        options.port = parser.value(port).toInt(&number);
        if (!number || options.port < 1 || options.port > 65535) {
            message = QStringLiteral("--port must be a number from 1 to 65535");
            return Parsed::WrongUsage;
        }
    }

    const bool fileOrService = options.type == DB_SQLITE || options.type == DB_ORACLE;
    // Asks whether --database was given, not whether database is empty: the user name already
    // stands there, and sqlite would take it for a file path.
    if (fileOrService && !parser.isSet(database)) {
        message = options.type == DB_SQLITE ? QStringLiteral("--database FILE is required for sqlite")
                                            : QStringLiteral("--database SERVICE is required for oracle");
        return Parsed::WrongUsage;
    }
    // The defaults for host and database are in place by now, so this catches values given as
    // empty text, or a login name that could not be found.
    if (options.type != DB_SQLITE &&
        (options.host.isEmpty() || options.user.isEmpty() || options.database.isEmpty())) {
        message = QStringLiteral("--host, --user and --database must not be empty");
        return Parsed::WrongUsage;
    }
    // A --port given for sqlite must still be in range, but is then dropped.
    if (options.type == DB_SQLITE)
        options.port = 0;
    return Parsed::Run;
}

// Reads the raw arguments, because parseArguments() can refuse before it sets options.json. mid(1)
// leaves out the program's name.
bool wantsJson(const QStringList &arguments)
{
    // Up to "--", after which nothing is an option.
    for (const QString &argument : arguments.mid(1)) {
        if (argument == QLatin1String("--"))
            break;
        if (argument == QLatin1String("--json"))
            return true;
    }
    return false;
}

namespace {

// At file level because a signal handler receives nothing but the signal number. It must be filled
// before the handlers are installed.
termios savedTerminal;

// Puts the echo back, then raises the same signal with its default action, so the parent process
// sees a death by that signal and not an ordinary exit.
void restoreTerminalAndExit(int signalNumber)
{
    tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

// Reads one line with the echo off. The order matters: save the settings, install the handlers,
// then silence the terminal; in another order a signal could leave the echo off or restore
// settings that were never saved.
QString promptWithoutEcho(const QString &prompt)
{
    // The null string returned here reaches readPassword() as an empty password and becomes a
    // problem there.
    if (tcgetattr(STDIN_FILENO, &savedTerminal) != 0)
        return QString();
    // Ctrl-C at the prompt must not leave the terminal without echo.
    std::signal(SIGINT, restoreTerminalAndExit);
    std::signal(SIGTERM, restoreTerminalAndExit);
    termios silent = savedTerminal;
    silent.c_lflag &= ~tcflag_t(ECHO);
    // ECHONL still shows the line break of the Enter key, so later output starts on a new line.
    // TCSAFLUSH discards what was typed before the prompt.
    silent.c_lflag |= ECHONL;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);

    // On stderr, so that stdout carries nothing but the report.
    std::cerr << prompt.toLocal8Bit().constData() << std::flush;
    std::string line;
    // End of input leaves line empty, which counts as an empty password.
    std::getline(std::cin, line);

    tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    return QString::fromLocal8Bit(line.data(), int(line.size()));
}

} // namespace

// A non-empty problem means there is no password to use. source stays set when the text turned out
// empty, since the message names it.
Password readPassword(const Options &options)
{
    Password password;
    password.keyPassphrase = qEnvironmentVariable("DBAPI_SSLPASSWORD");
    // Being set decides, not being non-empty: DBAPI_PASSWORD set to nothing leads to the refusal
    // below and not to the prompt.
    if (qEnvironmentVariableIsSet("DBAPI_PASSWORD")) {
        password.text = qEnvironmentVariable("DBAPI_PASSWORD");
        password.source = QStringLiteral("DBAPI_PASSWORD");
    } else if (isatty(STDIN_FILENO)) {
        password.text =
            promptWithoutEcho(QStringLiteral("Password for %1@%2: ").arg(options.user, options.host));
        password.source = QStringLiteral("the prompt");
    } else {
        password.problem = QStringLiteral("DBAPI_PASSWORD is not set and stdin is not a terminal to ask at");
        return password;
    }
    if (password.text.isEmpty())
        password.problem =
            QStringLiteral("the password from %1 is empty, and the library refuses an empty password")
                .arg(password.source);
    return password;
}

} // namespace doctor
} // namespace vexa_dbms
