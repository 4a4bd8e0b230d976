/*
 * Runs the program's SQLite-style SQL on a PostgreSQL server through libpq. translate splits each
 * statement into tokens, gives catalogue names their quoted canonical spelling, turns ? marks into
 * $n, maps rowid to the table's key, and adds RETURNING key to inserts. run binds each value by
 * its type, prepares each statement once per session, and reads rows back as QVariants. The link
 * tracks whether a transaction is open and whether the line broke. Before each statement it
 * reconnects if needed and restores the session settings; a failed statement that is repeatable is
 * sent once more on the new connection. Server error codes become Failures worded for the user,
 * and ServerState tells listeners when the server's reachability changes.
 */
#include "data/serverlink.h"

#include "data/schema.h"

#include <QAtomicInt>
#include <QMutex>
#include <QRegularExpression>
#include <QUrl>
#include <libpq-fe.h>
#include <sys/socket.h>
#include <vector>

namespace tavro {

namespace {

// The types of the values bound, as the server knows them (pg_type's fixed numbers).
constexpr Oid kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kOid = 26, kFloat4 = 700, kFloat8 = 701, kNumeric = 1700;

// One prompt shared by every link, set through setPasswordPrompt; while it is empty, no password
// is asked for.
ServerLink::PasswordPrompt &passwordPrompt()
{
    static ServerLink::PasswordPrompt prompt;
    return prompt;
}

// The catalogue's tables and columns by their lower-case spelling, and each table's key.
struct Names
{
    QHash<QString, QString> spelling;
    QHash<QString, QString> keyOf;   // lower-case table -> its key column
};
// Built once from Schema. Table and column names share one spelling map, so any word naming either
// is respelled. keyOf lets translate map rowid and choose the RETURNING column.
const Names &names()
{
    static const Names n = [] {
        Names out;
        for (const QString &table : Schema::tableNames()) {
            out.spelling.insert(table.toLower(), table);
            for (const Schema::ColumnDef &c : Schema::columnsOf(table)) {
                out.spelling.insert(c.name.toLower(), c.name);
                if (c.kind == ColumnKind::Key)
                    out.keyOf.insert(table.toLower(), c.name);
            }
        }
        return out;
    }();
    return n;
}

// Inner double quotes are doubled: a"b becomes "a""b".
QString quoted(const QString &name)
{
    QString q = name;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// A known name gets the catalogue's spelling, so stockno becomes "StockNo", which matters because
// the server folds unquoted names to lower case. An unknown name is quoted exactly as given.
QString spelled(const QString &name)
{
    return quoted(names().spelling.value(name.toLower(), name));
}

bool isWordStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); }

// The statement's words and names in order, with their kind, for both passes below.
struct Token
{
    enum Kind { Word, Name, Text, Mark, Other } kind;
    QString text;
};

// Single-quoted literals are kept whole with their quotes, with '' as an escaped quote. Names in
// "", [] or backticks lose their delimiters, and only a doubled " escapes inside them. ? becomes a
// Mark, a run of word characters becomes a Word, and every other character, each space included,
// becomes its own Other token.
QList<Token> tokens(const QString &sql)
{
    QList<Token> out;
    const int n = int(sql.size());
    int i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'')) {
            int j = i + 1;
            while (j < n) {
                if (sql.at(j) == QLatin1Char('\'')) {
                    if (j + 1 < n && sql.at(j + 1) == QLatin1Char('\'')) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // For an unclosed literal j stops at n, and mid clamps, so the literal runs to the end
            // of the text.
            out.append({Token::Text, sql.mid(i, j + 1 - i)});
            i = j + 1;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('[') || c == QLatin1Char('`')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            QString name;
            int j = i + 1;
            while (j < n) {
                if (sql.at(j) == close) {
                    if (close == QLatin1Char('"') && j + 1 < n && sql.at(j + 1) == close) {
                        name += close;
                        j += 2;
                        continue;
                    }
                    break;
                }
                name += sql.at(j++);
            }
            out.append({Token::Name, name});
            i = j + 1;
        } else if (c == QLatin1Char('?')) {
            out.append({Token::Mark, QString()});
            ++i;
        } else if (isWordStart(c)) {
            int j = i + 1;
            while (j < n && isWordChar(sql.at(j)))
                ++j;
            out.append({Token::Word, sql.mid(i, j - i)});
            i = j;
        } else {
            out.append({Token::Other, QString(c)});
            ++i;
        }
    }
    return out;
}

bool is(const Token &t, const char *word)
{
    return t.kind == Token::Word && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// The table a statement is about: the first one named after FROM, UPDATE or INTO.
QString mainTable(const QList<Token> &t)
{
    // The first FROM, UPDATE or INTO wins: "INSERT INTO Sales (...) SELECT ... FROM Products"
    // gives Sales.
    for (int i = 0; i + 1 < t.size(); ++i) {
        if (!(is(t[i], "from") || is(t[i], "update") || is(t[i], "into")))
            continue;
        int j = i + 1;
        // Skips the one-character space tokens between the keyword and the name.
        while (j < t.size() && t[j].kind == Token::Other && t[j].text.trimmed().isEmpty())
            ++j;
        if (j < t.size() && (t[j].kind == Token::Word || t[j].kind == Token::Name))
            return t[j].text;
    }
    return QString();
}

// Results arrive in libpq's text format, so each value is parsed from its text according to the
// column's type; a type not listed comes back as a string.
QVariant valueOf(const PGresult *res, int row, int col)
{
    if (PQgetisnull(res, row, col))
        return QVariant();
    const char *text = PQgetvalue(res, row, col);
    const int length = PQgetlength(res, row, col);
    switch (PQftype(res, col)) {
    case kBool:
        // Booleans come back as 1 or 0, the same integers a YesNo column holds in a file.
        return QVariant(qlonglong(text[0] == 't' ? 1 : 0));
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid:
        // fromRawData copies nothing; the text still belongs to res, and it is parsed before res
        // is cleared.
        return QVariant(QByteArray::fromRawData(text, length).toLongLong());
    case kFloat4:
    case kFloat8:
    case kNumeric:
        return QVariant(QByteArray::fromRawData(text, length).toDouble());
    case kBytea: {
        size_t size = 0;
        unsigned char *bytes = PQunescapeBytea(reinterpret_cast<const unsigned char *>(text), &size);
        // The QByteArray copies the unescaped bytes, so libpq's buffer can be freed just after.
        const QByteArray out(reinterpret_cast<const char *>(bytes), qsizetype(size));
        PQfreemem(bytes);
        return out;
    }
    default:
        return QString::fromUtf8(text, length);
    }
}

QString firstLine(const char *message)
{
    // Only the first line of libpq's message is kept; the DETAIL and HINT lines are dropped.
    return QString::fromUtf8(message).trimmed().section(QLatin1Char('\n'), 0, 0).trimmed();
}

// The tests' hooks for a broken line (see loseNextCommitAnswer).
QAtomicInt g_loseCommitAnswer;
// The number of reconnect attempts that reconnect should fail with "no answer" before trying the
// server.
QAtomicInt g_unreachable;

} // namespace

QString ServerLink::encryptedPassword(const QString &login, const QString &password)
{
    // Worked out here, so that the password itself never travels to the server nor reaches
    // its log.
    char *made = PQencryptPasswordConn(m_conn, password.toUtf8().constData(), login.toUtf8().constData(), nullptr);
    // A null result throws with libpq's reason; otherwise the buffer libpq made is copied and then
    // freed.
    if (!made)
        throw Failure(ErrorNo::DatabaseError, QStringLiteral("The password could not be prepared for the server (%1).").arg(firstLine(PQerrorMessage(m_conn))));
    const QString out = QString::fromUtf8(made);
    PQfreemem(made);
    return out;
}

QString ServerLink::login() const
{
    // Empty when no connection is held.
    return m_conn ? QString::fromUtf8(PQuser(m_conn)) : QString();
}

bool ServerLink::isServerAddress(const QString &text)
{
    const QString t = text.trimmed();
    // Only these two URI schemes count as a server address; a plain key=value connection string
    // does not.
    return t.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) || t.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

QString ServerLink::shownAddress(const QString &address)
{
    QUrl url(address.trimmed());
    url.setPassword(QString());
    QString shown = url.toString();
    // A password may also be given as a parameter of the address.
    static const QRegularExpression parameter(QStringLiteral("([?&])password=[^&]*&?"), QRegularExpression::CaseInsensitiveOption);
    shown.replace(parameter, QStringLiteral("\\1"));
    // "db?password=x" leaves "db?", and the stray ? is cut off.
    if (shown.endsWith(QLatin1Char('?')) || shown.endsWith(QLatin1Char('&')))
        shown.chop(1);
    return shown;
}

void ServerLink::setPasswordPrompt(PasswordPrompt prompt) { passwordPrompt() = std::move(prompt); }

namespace {
QHash<QString, QByteArray> &knownPasswords()
{
    // Passwords live for the process only, keyed by shown address.
    static QHash<QString, QByteArray> passwords;
    return passwords;
}
} // namespace

void ServerLink::forgetPasswords() { knownPasswords().clear(); }

ServerLink::ServerLink(const QString &address)
{
    const QString shown = shownAddress(address);
    const QByteArray uri = address.trimmed().toUtf8();
    // With expand_dbname set to 1, libpq reads the address passed as dbname as a connection URI,
    // and the keys after it add to that.
    auto connect = [&](const QByteArray &password) {
        if (m_conn)
            PQfinish(m_conn);
        // A server that does not answer is given up on in seconds, not minutes: the connection
        // attempt is bounded, and a line that goes silent is found out by its keepalives.
        const char *keys[] = {"dbname", "connect_timeout", "keepalives", "keepalives_idle", "keepalives_interval", "keepalives_count",
                              "tcp_user_timeout", "application_name", password.isNull() ? nullptr : "password", nullptr};
        const char *values[] = {uri.constData(), "5", "1", "5", "2", "3", "8000", "Tavro Catalog", password.constData(), nullptr};
        m_conn = PQconnectdbParams(keys, values, 1);
    };
    // value() returns a null QByteArray for an unknown address, so the first attempt sends no
    // password key.
    connect(knownPasswords().value(shown));
    if (PQstatus(m_conn) != CONNECTION_OK && PQconnectionNeedsPassword(m_conn) && passwordPrompt()) {
        // Asked for once; kept in memory for the run (never in the settings or the log).
        const QByteArray password = passwordPrompt()(shown).toUtf8();
        // An empty answer, as from a cancelled prompt, leaves the failed connection to the error
        // mapping below.
        if (!password.isEmpty()) {
            connect(password);
            if (PQstatus(m_conn) == CONNECTION_OK)
                knownPasswords().insert(shown, password);
        }
    }
    if (PQstatus(m_conn) == CONNECTION_OK) {
        // A password written in the address serves the connections made from the address shown.
        if (const QByteArray given = PQpass(m_conn); !given.isEmpty() && shown != address.trimmed())
            knownPasswords().insert(shown, given);
        PQsetClientEncoding(m_conn, "UTF8");
        // The server's notices ("skipping", "already exists") are not for the shop.
        PQsetNoticeProcessor(m_conn, [](void *, const char *) {}, nullptr);
        return;
    }
    const QString why = firstLine(PQerrorMessage(m_conn));
    const bool needsPassword = PQconnectionNeedsPassword(m_conn);
    PQfinish(m_conn);
    m_conn = nullptr;
    // Refusals are recognised by libpq's flag or by its message text, and all of them get one
    // message that does not say whether the name or the password was wrong.
    if (needsPassword || why.contains(QLatin1String("password authentication failed")) || why.contains(QLatin1String("no password supplied")))
        throw Failure(ErrorNo::LoginRefused,
                      QStringLiteral("The server %1 refused the login: the user name or the password is wrong.").arg(shown));
    if (why.contains(QLatin1String("database")) && why.contains(QLatin1String("does not exist")))
        throw Failure(ErrorNo::ServerUnreachable, QStringLiteral("The server %1 has no such database (%2).").arg(shown, why));
    throw Failure(ErrorNo::ServerUnreachable,
                  QStringLiteral("The server %1 cannot be reached (%2). Check the address, and that the server is running.").arg(shown, why));
}

ServerLink::~ServerLink()
{
    if (m_conn)
        PQfinish(m_conn);
}

// A connection that libpq still reports as OK counts as closed once a failure has marked the line
// broken.
bool ServerLink::isOpen() const { return m_conn && PQstatus(m_conn) == CONNECTION_OK && !m_broken; }

// After one failed reconnect this returns false without waiting again, until a reconnect made by
// reconnectIfLost succeeds.
bool ServerLink::connectAgain()
{
    if (!m_conn)
        return false;
    if (isOpen())
        return true;
    // The command that found the server away a moment ago does not wait for it twice.
    if (m_reconnectFailed)
        return false;
    QString why;
    return reconnect(why);
}

QByteArray ServerLink::translate(const QString &sql, int *parameters, QString *keyOfInsert)
{
    const QList<Token> t = tokens(sql);
    int first = 0;
    while (first < t.size() && t[first].kind != Token::Word)
        ++first;
    if (first == t.size() || is(t[first], "pragma"))
        return QByteArray();
    const QString table = mainTable(t);
    // The main table's key, used both for rowid and for the RETURNING added to inserts.
    const QString key = names().keyOf.value(table.toLower());
    QString out;
    out.reserve(sql.size() + 32);
    int marks = 0;
    bool returning = false;
    for (int i = 0; i < t.size(); ++i) {
        const Token &k = t[i];
        switch (k.kind) {
        case Token::Text:
        case Token::Other:
            out += k.text;
            break;
        case Token::Mark:
            // Marks are numbered in order: "a = ? AND b = ?" becomes "a = $1 AND b = $2".
            out += QLatin1Char('$') + QString::number(++marks);
            break;
        case Token::Name:
            out += spelled(k.text);
            break;
        case Token::Word:
            if (i == first && is(k, "begin")) {
                // The file's engine takes its write lock at BEGIN IMMEDIATE; the server locks rows
                // as they are written.
                out += QStringLiteral("BEGIN");
                int j = i + 1;
                while (j < t.size() && t[j].kind == Token::Other && t[j].text.trimmed().isEmpty())
                    ++j;
                if (j < t.size() && (is(t[j], "immediate") || is(t[j], "deferred")))
                    i = j;
            } else if (is(k, "collate") && i + 2 < t.size() && t[i + 2].kind == Token::Word) {
                // Text columns compare as the file's do already; exact comparison is by bytes.
                if (is(t[i + 2], "binary"))
                    out += QStringLiteral("COLLATE \"C\"");
                i += 2;
            } else if (is(k, "rowid") && !key.isEmpty()) {
                out += quoted(key);
            } else if (is(k, "returning")) {
                returning = true;
                out += k.text;
            } else if (names().spelling.contains(k.text.toLower())) {
                out += spelled(k.text);
            } else {
                out += k.text;
            }
            break;
        }
    }
    // An insert that asks for nothing back returns its new key. keyOfInsert tells run to read that
    // key instead of handing back rows.
    if (is(t[first], "insert") && !returning && !key.isEmpty()) {
        out += QStringLiteral(" RETURNING ") + quoted(key);
        if (keyOfInsert)
            *keyOfInsert = key;
    }
    if (parameters)
        *parameters = marks;
    return out.toUtf8();
}

Failure ServerLink::failureOf(const char *message, const char *state, const char *column, const QString &doing) const
{
    const QString text = firstLine(message);
    const QByteArray code(state ? state : "");
    // The column named by the server is respelled as the catalogue spells it, so the message names
    // the field as the user knows it.
    const QString field = names().spelling.value(QString::fromUtf8(column ? column : "").toLower(), QString::fromUtf8(column ? column : ""));
    // A broken line is checked before any code, so every failure on a lost connection gets the
    // same message.
    if (isLostLine(state))
        return Failure(ErrorNo::ConnectionLost, QStringLiteral("The connection to the server was lost while %1; nothing of it was saved. "
                                                               "The next command connects again.").arg(doing));
    if (code == "23502")
        return Failure(ErrorNo::ConstraintFailed, QStringLiteral("The record was not saved: %1 must not be empty.").arg(field));
    if (code == "23505")
        return Failure(ErrorNo::ConstraintFailed, QStringLiteral("The record was not saved: another record already has this %1.").arg(field));
    if (code.startsWith("23"))
        return Failure(ErrorNo::ConstraintFailed, QStringLiteral("The record was not saved: it breaks a rule of the catalogue."));
    if (code == "40001" || code == "40P01")
        return Failure(ErrorNo::TransactionUndone,
                       QStringLiteral("The catalogue is busy: another machine is changing the same records. Nothing was saved; try again "
                                      "in a moment."));
    if (code == "55P03")
        return Failure(ErrorNo::FileBusy, QStringLiteral("The catalogue is busy: another machine is changing the same records. Try again in a moment."));
    // The catalogue's own functions say what went wrong in words meant for the user.
    if (code == "P0001") {
        QString said = text;
        // Drops a leading upper-case label such as "ERROR: " and keeps the function's own words.
        said.remove(QRegularExpression(QStringLiteral("^[A-Z]+:\\s*")));
        return Failure(ErrorNo::DatabaseError, said);
    }
    if (code == "42501")
        return Failure(ErrorNo::NotPermitted, QStringLiteral("Your login may not do this (%1): the server refused it, and nothing was changed.").arg(doing));
    if (code == "25006")
        return Failure(ErrorNo::DatabaseError, QStringLiteral("The catalogue on the server is read-only for this login; nothing can be saved in it."));
    if (code == "53100")
        return Failure(ErrorNo::DatabaseError, QStringLiteral("The server's disk is full; the change was not saved."));
    if (code == "42P01")
        return Failure(ErrorNo::UnknownField, QStringLiteral("The catalogue lacks a table needed for %1.").arg(doing));
    if (code == "42703")
        return Failure(ErrorNo::UnknownField, QStringLiteral("The catalogue lacks a field needed for %1.").arg(doing));
    return Failure(ErrorNo::DatabaseError, QStringLiteral("The catalogue could not be used for %1 (%2).").arg(doing, text));
}

namespace {
QMutex g_hookLock;
std::function<void()> g_beforeCommit;
} // namespace

void ServerLink::runBeforeNextCommit(std::function<void()> step)
{
    // A step set again before a commit replaces the earlier one.
    QMutexLocker lock(&g_hookLock);
    g_beforeCommit = std::move(step);
}

void ServerLink::loseNextCommitAnswer(int unreachable)
{
    g_loseCommitAnswer.storeRelaxed(1);
    g_unreachable.storeRelaxed(unreachable);
}

bool ServerLink::isLostLine(const char *state) const
{
    // No connection, a status other than OK or no socket all count as a broken line, whatever the
    // code.
    if (!m_conn || PQstatus(m_conn) != CONNECTION_OK || PQsocket(m_conn) < 0)
        return true;
    const QByteArray code(state ? state : "");
    // Every error the server itself sends has a code; one without a code is libpq's own, made
    // when the line broke under it ("server closed the connection unexpectedly"), and after an
    // abrupt stop it comes while the connection still looks open. 57P01-57P03: the server is
    // shutting down, crashed, or is starting up.
    return code.isEmpty() || code.startsWith("08") || code == "57P01" || code == "57P02" || code == "57P03";
}

bool ServerLink::reconnect(QString &why)
{
    // Any open transaction died with the old session, so nothing counts as open on the new one.
    m_inTransaction = false;
    // The hook fails this many attempts before the server is asked at all.
    if (g_unreachable.loadRelaxed() > 0) {
        g_unreachable.fetchAndAddRelaxed(-1);
        why = QStringLiteral("no answer");
        m_reconnectFailed = true;
        ServerState::instance().set(false, why);
        return false;
    }
    // PQreset connects again with the parameters of the original connection, so no password is
    // asked for.
    PQreset(m_conn);
    if (PQstatus(m_conn) != CONNECTION_OK) {
        why = firstLine(PQerrorMessage(m_conn));
        m_reconnectFailed = true;
        ServerState::instance().set(false, why);
        return false;
    }
    m_broken = false;
    m_reconnectFailed = false;
    PQsetClientEncoding(m_conn, "UTF8");
    // The prepared names are forgotten, so send prepares each statement again on first use.
    m_prepared.clear();   // a new session knows none of them
    for (auto it = m_session.cbegin(); it != m_session.cend(); ++it) {
        const QByteArray name = it.key(), value = it.value().toUtf8();
        const char *values[] = {name.constData(), value.constData()};
        // Session settings are set again with is_local false, so they hold for the whole new
        // session; their results are cleared without being checked.
        PQclear(PQexecParams(m_conn, "SELECT set_config($1, $2, false)", 2, nullptr, values, nullptr, nullptr, 0));
    }
    ServerState::instance().set(true, QString());
    return true;
}

void ServerLink::reconnectIfLost(const QByteArray &statement, const QString &doing)
{
    if (PQstatus(m_conn) == CONNECTION_OK && !m_broken)
        return;
    const bool wasInTransaction = m_inTransaction;
    QString why;
    if (!reconnect(why)) {
        // A lone read or an empty attempt changed nothing that could be lost. Any other statement
        // gets the message saying the user's input is kept for a later save.
        if (repeatable(statement, false) && !wasInTransaction && !statement.trimmed().toUpper().startsWith("BEGIN"))
            throw Failure(ErrorNo::ConnectionLost,
                          QStringLiteral("The server cannot be reached (%1) for %2. Try again when the server is running.").arg(why, doing));
        throw Failure(ErrorNo::ConnectionLost, QStringLiteral("The server cannot be reached (%1) for %2; nothing was changed. What you "
                                                               "typed is kept: save again when the server is running.")
                                                   .arg(why, doing));
    }
    // A statement inside the transaction that was lost fails with it; a rollback of it, or a
    // new transaction, goes ahead on the new connection.
    const QByteArray word = statement.trimmed().left(8).toUpper();
    // Reconnecting succeeded, but the work before this statement is gone, so it fails rather than
    // run outside its transaction.
    if (wasInTransaction && !word.startsWith("ROLLBACK") && !word.startsWith("BEGIN"))
        throw Failure(ErrorNo::ConnectionLost, QStringLiteral("The connection to the server was lost while %1; nothing of it was saved. "
                                                               "The next command connects again.").arg(doing));
}

bool ServerLink::repeatable(const QByteArray &statement, bool inTransaction)
{
    const QByteArray word = statement.trimmed().left(8).toUpper();
    // BEGIN and ROLLBACK are always safe to send twice. A SELECT is repeated only outside a
    // transaction, and only when it changes no setting and ends no session.
    if (word.startsWith("BEGIN") || word.startsWith("ROLLBACK"))
        return true;
    // A read alone: the broken line took nothing of it.
    return !inTransaction && word.startsWith("SELECT") && !statement.contains("set_config") && !statement.contains("pg_terminate");
}

void ServerLink::noteTransaction(const QByteArray &statement)
{
    // Called once a statement went through: a BEGIN that failed opened nothing.
    const QByteArray word = statement.trimmed().left(8).toUpper();
    // m_inTransaction is set only after the BEGIN succeeded; the statements that end a transaction
    // clear it before they are sent.
    if (word.startsWith("BEGIN"))
        m_inTransaction = true;
}

namespace {
bool endsTransaction(const QByteArray &statement)
{
    const QByteArray word = statement.trimmed().left(8).toUpper();
    // Only the first eight characters are looked at, upper-cased, so "commit;" and "END" both
    // count.
    return word.startsWith("COMMIT") || word.startsWith("ROLLBACK") || word.startsWith("END");
}
} // namespace

void ServerLink::setSessionSetting(const QByteArray &name, const QString &value, const QString &doing)
{
    // The value goes in as a literal with its single quotes doubled. Once the call has succeeded,
    // the setting is kept for reconnect to set again, and an empty value is dropped from that
    // list.
    execute("SELECT set_config('" + name + "', '" + value.toUtf8().replace('\'', "''") + "', false)", doing);
    if (value.isEmpty())
        m_session.remove(name);
    else
        m_session.insert(name, value);
}

Failure ServerLink::failureOfResult(PGresult *res, const QString &doing)
{
    const char *state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    // The line is marked broken here, so the next statement reconnects before it is sent.
    if (isLostLine(state))
        m_broken = true;
    const Failure f = failureOf(res ? PQresultErrorMessage(res) : PQerrorMessage(m_conn), state,
                                res ? PQresultErrorField(res, PG_DIAG_COLUMN_NAME) : nullptr, doing);
    // The result is always cleared, so callers must not touch res after this call.
    PQclear(res);
    return f;
}

namespace {
bool isDone(PGresult *res)
{
    const ExecStatusType status = PQresultStatus(res);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}
} // namespace

PGresult *ServerLink::send(const QByteArray &text, int n, const Oid *types, const char *const *values,
                           const int *lengths, const int *formats)
{
    // A statement without parameters runs directly and is never prepared.
    if (n == 0)
        return PQexecParams(m_conn, text.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0);
    QByteArray signature = text;
    // The key is the text plus the raw parameter types, so the same text bound with different
    // types gets its own prepared statement.
    signature.append('\0').append(reinterpret_cast<const char *>(types), qsizetype(size_t(n) * sizeof(Oid)));
    QByteArray name = m_prepared.value(signature);
    if (name.isEmpty()) {
        // Names run tavro_1, tavro_2 and so on within a session. A failed prepare is returned
        // unrecorded, so the caller turns it into a Failure and the next call prepares it again.
        name = "tavro_" + QByteArray::number(m_prepared.size() + 1);
        PGresult *prepared = PQprepare(m_conn, name.constData(), text.constData(), n, types);
        if (!isDone(prepared))
            return prepared;
        PQclear(prepared);
        m_prepared.insert(signature, name);
    }
    return PQexecPrepared(m_conn, name.constData(), n, values, lengths, formats, 0);
}

PGresult *ServerLink::sendAgainIfBroken(const QByteArray &statement, bool inTransaction, const QString &doing,
                                        const std::function<PGresult *()> &sendIt)
{
    PGresult *res = sendIt();
    if (!isDone(res)) {
        const Failure f = failureOfResult(res, doing);
        // A failure on a healthy line, or a statement that might already have reached the server,
        // is thrown without a second try.
        if (!m_broken || !repeatable(statement, inTransaction))
            throw f;
        // The line was found broken before anything of this reached the server: once more on
        // a new connection, without a word to the user.
        reconnectIfLost(statement, doing);
        res = sendIt();
        if (!isDone(res))
            throw failureOfResult(res, doing);
    }
    noteTransaction(statement);
    return res;
}

void ServerLink::execute(const QByteArray &sql, const QString &doing)
{
    if (!m_conn)
        throw Failure(ErrorNo::ObjectClosed, QStringLiteral("The catalogue is not open."));
    reconnectIfLost(sql, doing);
    const bool inTransaction = m_inTransaction;
    // The flag is cleared before sending, so a COMMIT or ROLLBACK that fails still leaves no
    // transaction counted as open.
    if (endsTransaction(sql))
        m_inTransaction = false;
    // Takes the SQL as written, without translate, so the caller must already use the server's
    // spelling.
    PQclear(sendAgainIfBroken(sql, inTransaction, doing, [&] { return PQexec(m_conn, sql.constData()); }));
}

ServerLink::Result ServerLink::run(const QString &sql, const QVariantList &binds, const QString &doing)
{
    if (!m_conn)
        throw Failure(ErrorNo::ObjectClosed, QStringLiteral("The catalogue is not open."));
    int marks = 0;
    QString insertKey;
    const QByteArray text = translate(sql, &marks, &insertKey);
    Result result;
    if (text.isEmpty())
        return result;
    // The number of ? marks must match the number of values, or nothing is sent.
    if (marks != binds.size())
        throw Failure(ErrorNo::Internal, QStringLiteral("A statement for %1 has %2 values for %3 places.").arg(doing).arg(binds.size()).arg(marks));
    reconnectIfLost(text, doing);
    const bool inTransaction = m_inTransaction;
    if (endsTransaction(text))
        m_inTransaction = false;
    // The hook is swapped out under the lock, so it runs at most once, outside the lock and before
    // the commit is sent.
    if (text.startsWith("COMMIT")) {
        std::function<void()> step;
        {
            QMutexLocker lock(&g_hookLock);
            std::swap(step, g_beforeCommit);
        }
        if (step)
            step();
    }

    const int n = int(binds.size());
    std::vector<QByteArray> store(static_cast<size_t>(n));
    std::vector<const char *> values(size_t(n), nullptr);
    std::vector<int> lengths(size_t(n), 0), formats(size_t(n), 0);
    std::vector<Oid> types(size_t(n), 0);
    for (int i = 0; i < n; ++i) {
        const QVariant &b = binds.at(i);
        // A null value keeps a null pointer and type 0, which libpq sends as SQL NULL.
        if (b.isNull())
            continue;
        switch (b.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
            // Every integer and bool is bound as an 8-byte integer, so true goes as 1.
            types[size_t(i)] = kInt8;
            store[size_t(i)] = QByteArray::number(b.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            types[size_t(i)] = kFloat8;
            // 17 significant digits give back the same double when the server reads the text.
            store[size_t(i)] = QByteArray::number(b.toDouble(), 'g', 17);
            break;
        case QMetaType::QByteArray:
            types[size_t(i)] = kBytea;
            store[size_t(i)] = b.toByteArray();
            // Format 1 sends the bytes as they are, with no escaping.
            formats[size_t(i)] = 1;
            break;
        default:
            // Text goes untyped: the server reads it as the column it is compared with or
            // written to (a text column compares as the catalogue file's do).
            store[size_t(i)] = b.toString().toUtf8();
            break;
        }
        // The pointers point into store, which lives until run returns, so they outlast the send
        // and any second send.
        values[size_t(i)] = store[size_t(i)].constData();
        lengths[size_t(i)] = int(store[size_t(i)].size());
    }

    PGresult *res = sendAgainIfBroken(text, inTransaction, doing,
                                      [&] { return send(text, n, types.data(), values.data(), lengths.data(), formats.data()); });
    const ExecStatusType status = PQresultStatus(res);
    // The hook fires once. The commit has gone through, and the socket is shut before its answer
    // is read, so the next query fails as a lost line.
    if (text.startsWith("COMMIT") && g_loseCommitAnswer.testAndSetRelaxed(1, 0)) {
        // The commit was made; the line breaks before its answer is read.
        PQclear(res);
        ::shutdown(PQsocket(m_conn), SHUT_RDWR);
        throw failureOfResult(PQexec(m_conn, "SELECT 1"), doing);
    }
    // PQcmdTuples is empty for commands that count no rows, which gives 0.
    result.changed = QByteArray(PQcmdTuples(res)).toLongLong();
    if (status == PGRES_TUPLES_OK) {
        const int rows = PQntuples(res), cols = PQnfields(res);
        // Only the first column of the first row is read, which is the key that translate's
        // RETURNING asked for; returnsRows stays false.
        if (!insertKey.isEmpty()) {
            if (rows > 0)
                result.insertedKey = valueOf(res, 0, 0);
        } else {
            result.returnsRows = true;
            for (int c = 0; c < cols; ++c)
                result.names << QString::fromUtf8(PQfname(res, c));
            result.rows.reserve(rows);
            for (int r = 0; r < rows; ++r) {
                QVariantList row;
                row.reserve(cols);
                for (int c = 0; c < cols; ++c)
                    row.append(valueOf(res, r, c));
                result.rows.append(row);
            }
        }
    }
    PQclear(res);
    return result;
}

ServerState &ServerState::instance()
{
    static ServerState state;
    return state;
}

void ServerState::set(bool reachable, const QString &why)
{
    // Connections of several threads may tell it; it is told on only when it changes.
    if (m_reachable.fetchAndStoreRelaxed(reachable ? 1 : 0) != (reachable ? 1 : 0))
        emit changed(reachable, why);
}

} // namespace tavro
