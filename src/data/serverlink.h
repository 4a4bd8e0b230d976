#pragma once

#include "base/errors.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QAtomicInt>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

struct pg_conn;
struct pg_result;
using Oid = unsigned int;

namespace tavro {

// A catalogue on a PostgreSQL server, reached through libpq. The program's SQL is written once
// for both back ends; what the server spells otherwise is put right here: bound values are $1,
// $2..., the catalogue's names keep their spelling in quotes, the hidden row key is the table's
// key column, and a new row's key comes back from the INSERT itself.
class ServerLink
{
public:
    // True for an address in libpq's URI form (postgresql://user@host:5432/shop).
    static bool isServerAddress(const QString &text);
    // The address as it may be shown or stored: any password in it left out.
    static QString shownAddress(const QString &address);
    // Asked for a password when the server wants one that ~/.pgpass does not hold; an empty
    // answer gives up. Set by the windows; the password is kept in memory only.
    using PasswordPrompt = std::function<QString(const QString &shownAddress)>;
    static void setPasswordPrompt(PasswordPrompt prompt);
    // Passwords given for an address (typed, or written in the address) are kept for the rest
    // of the run, in memory only, so that each window's connection does not ask again.
    static void forgetPasswords();

    // Connects; a Failure says plainly whether the server could not be reached, refused the
    // login, or has no such database.
    explicit ServerLink(const QString &address);
    ~ServerLink();
    ServerLink(const ServerLink &) = delete;
    ServerLink &operator=(const ServerLink &) = delete;

    // The login this connection is made with.
    QString login() const;
    // A password as the server keeps it (salted and hashed for that login), to be set with
    // ALTER ROLE without the password itself ever being sent.
    QString encryptedPassword(const QString &login, const QString &password);

    // Connected, with no sign yet that the line broke.
    bool isOpen() const;
    // A line found broken is made anew now; false when the server cannot be reached (when the
    // last try found no server, it is not made again here: one command never waits twice).
    bool connectAgain();

    struct Result
    {
        QList<QVariantList> rows;
        QStringList names;   // the result's column names
        qint64 changed = 0;
        QVariant insertedKey;   // the key of the row an INSERT added
        bool returnsRows = false;
    };
    // Runs one statement of the program's SQL with its values bound. Throws a Failure with a
    // plain message (a lost connection says so).
    Result run(const QString &sql, const QVariantList &binds, const QString &doing);
    // Runs SQL written for the server itself, as it stands (no values, nothing translated).
    void execute(const QByteArray &sql, const QString &doing);
    // A setting of this connection's session, made again when a lost connection is made anew.
    void setSessionSetting(const QByteArray &name, const QString &value, const QString &doing);
    // The program's SQL as the server reads it; empty for what the server has no use for (a
    // setting of the catalogue file's own engine).
    static QByteArray translate(const QString &sql, int *parameters = nullptr, QString *keyOfInsert = nullptr);

    // For the tests of a broken line, which cannot be timed from outside: the next COMMIT of
    // any connection is made by the server and its answer then lost with the connection, and
    // the next `unreachable` tries to connect again find no server.
    static void loseNextCommitAnswer(int unreachable = 0);
    // For the tests of a server that goes away in the middle of a save: `step` runs just before
    // the next COMMIT of any connection goes out (once).
    static void runBeforeNextCommit(std::function<void()> step);

private:
    // A connection lost since the last statement is made anew (its session settings too). The
    // statement that finds it lost inside a transaction fails: that transaction is gone.
    void reconnectIfLost(const QByteArray &statement, const QString &doing);
    // Makes the lost connection anew; false (and why in `why`) when the server cannot be reached.
    bool reconnect(QString &why);
    void noteTransaction(const QByteArray &statement);
    Failure failureOf(const char *message, const char *state, const char *column, const QString &doing) const;
    // Whether a failed statement's error means the line to the server broke.
    bool isLostLine(const char *state) const;
    // The failure of a statement that did not complete (its result let go); a broken line is
    // noted, so the next statement connects again.
    Failure failureOfResult(pg_result *res, const QString &doing);
    // Sends a statement (through `sendIt`) and returns its result when it completed; a statement
    // that found the line broken before anything of it could have been done is sent once more
    // on a new connection. Throws the failure otherwise.
    pg_result *sendAgainIfBroken(const QByteArray &statement, bool inTransaction, const QString &doing,
                                 const std::function<pg_result *()> &sendIt);
    // Sends a statement once: prepared when it has values. Null result or not, it is returned.
    pg_result *send(const QByteArray &text, int n, const Oid *types, const char *const *values,
                    const int *lengths, const int *formats);
    // A statement that may be sent again on a new connection when the line was found broken
    // as it went: nothing of it can have been done (a BEGIN, or a read outside a transaction).
    static bool repeatable(const QByteArray &statement, bool inTransaction);

    pg_conn *m_conn = nullptr;
    QHash<QByteArray, QByteArray> m_prepared;   // statement text and value types -> its name on the server
    QHash<QByteArray, QString> m_session;        // settings made again after a reconnection
    bool m_inTransaction = false;
    bool m_broken = false;          // a statement failed in a way that means the line broke
    bool m_reconnectFailed = false;  // the last try to connect again found no server
};

// Whether the program's connections reach their server, for the frame's status bar: told once
// when a connection cannot be made again, and once when one is.
class ServerState : public QObject
{
    Q_OBJECT
public:
    static ServerState &instance();

signals:
    void changed(bool reachable, const QString &why);

private:
    friend class ServerLink;
    void set(bool reachable, const QString &why);
    ServerState() = default;
    QAtomicInt m_reachable{1};
};

} // namespace tavro
