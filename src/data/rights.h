#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

namespace tavro {

class Connection;

// What the login of a catalogue on a server may do, as the server itself keeps it: three kinds
// of login (group roles of the database, named after it: shop_owner, shop_manager, shop_clerk),
// with table and column privileges, so the server refuses what a kind may not do whoever asks.
// A catalogue file is one person's and has no kinds: its file's permissions are the rule.
class Rights
{
public:
    enum class Kind {
        Anyone,    // a file, or a catalogue on a server made without kinds
        Owner,     // everything, including who may do what
        Manager,   // everything a shop does: prices, suppliers, imports, bulk changes, undo
        Clerk,     // finds, sells, orders, receives; never sees costs, supplier terms or web logins
        None,      // a login of the server that has no kind in this catalogue
    };

    Kind kind() const { return m_kind; }
    QString login() const { return m_login; }
    // "owner", "manager", "clerk" (empty for Anyone and None).
    static QString kindName(Kind kind);
    static Kind kindNamed(const QString &name);

    // Whether the login may read a column; a column it may not is never named in a statement.
    bool mayRead(const QString &table, const QString &column) const;
    QSet<QString> hiddenColumns(const QString &table) const { return m_hidden.value(table.toLower()); }

    // Whether the login may add, change (every field) and delete a table's records.
    bool mayAdd(const QString &table) const { return !m_noAdd.contains(table.toLower()); }
    bool mayEdit(const QString &table) const { return !m_noEdit.contains(table.toLower()); }
    bool mayDelete(const QString &table) const { return !m_noDelete.contains(table.toLower()); }

    // The commands of a shop's daily work that change the catalogue itself rather than trade in
    // it: adding, editing and deleting products, suppliers and categories, the shop's setup,
    // imports, bulk changes, Delete All and their undo.
    bool mayChangeCatalogue() const { return m_kind == Kind::Anyone || m_kind == Kind::Owner || m_kind == Kind::Manager; }
    // Selling, ordering and receiving.
    bool mayTrade() const { return m_kind != Kind::None; }
    bool mayReadCosts() const { return mayRead(QStringLiteral("Products"), QStringLiteral("Cost1")); }
    bool mayReadHistory() const { return mayChangeCatalogue(); }
    // Adding logins, changing their kind, pruning the history.
    bool mayManagePeople() const { return m_kind == Kind::Owner; }
    bool mayPruneHistory() const { return m_kind == Kind::Owner || m_kind == Kind::Anyone; }
    // The catalogue has kinds of login at all (a server catalogue made by a login that may
    // make roles).
    bool hasKinds() const { return m_kind != Kind::Anyone; }

    // "Your login (ann, a clerk) may not delete products." for a command's tool tip.
    QString mayNot(const QString &what) const;

    // What the connection's login may do, asked of the server (everything for a file).
    static Rights of(Connection &catalogue);

private:
    Kind m_kind = Kind::Anyone;
    QString m_login;
    QHash<QString, QSet<QString>> m_hidden;   // lower-case table -> its columns the login may not read
    QSet<QString> m_noAdd, m_noEdit, m_noDelete;   // lower-case tables
};

// The kinds of login kept on the server and the logins that have them.
namespace People {

struct Person
{
    QString login;
    Rights::Kind kind = Rights::Kind::None;
    bool madeCatalogue = false;   // owns the catalogue's tables: stays an owner
};

// Makes the kinds and their privileges in a catalogue on a server, when the login making it
// may make roles; false (and nothing done) when it may not. Safe to run again.
bool setUp(Connection &catalogue);
// Every login with a kind in this catalogue, by name.
QList<Person> list(Connection &catalogue);
// An owner's commands; the server checks that the login running them is an owner. A login
// that exists already (for another catalogue on the same server) gets the kind here; its
// password is then changed only when one is given.
void add(Connection &catalogue, const QString &login, Rights::Kind kind, const QString &password);
void setKind(Connection &catalogue, const QString &login, Rights::Kind kind);
void setPassword(Connection &catalogue, const QString &login, const QString &password);
void remove(Connection &catalogue, const QString &login);

} // namespace People

} // namespace tavro
