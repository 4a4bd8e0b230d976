/*
 * Works out what the connected login may do in a catalogue on a server, and manages who may use
 * that catalogue. Rights::of asks the server for the login's kind and for each table's insert,
 * update and delete privileges and unreadable columns; mayRead and mayNot then answer from what it
 * stored. The kind comes from membership in three group roles, named after the database with
 * _owner, _manager and _clerk. People::setUp creates those roles, grants their privileges and
 * installs server functions. The other People calls only invoke those functions, and the functions
 * make every check on the server.
 */
#include "data/rights.h"

#include "base/errors.h"
#include "data/connection.h"
#include "data/schema.h"
#include "data/serverlink.h"

namespace tavro {

namespace {

// Descriptions passed with each statement this file runs: kDoing for reading rights, kPeople for
// the People calls.
const QString kDoing = QStringLiteral("reading what the login may do");
const QString kPeople = QStringLiteral("changing who may use the catalogue");

// Every People call and the queries in Rights::of go through here, so using them on a catalogue
// without a server throws an Internal Failure instead of dereferencing a null link.
ServerLink &link(Connection &catalogue)
{
    if (!catalogue.server())
        throw Failure(ErrorNo::Internal, QStringLiteral("Logins and their kinds belong to a catalogue on a server."));
    return *catalogue.server();
}

// What a clerk may not read: the product's costs, the supplier's terms and web login.
const QHash<QString, QStringList> &clerkHidden()
{
    // Built once on first use. Names are matched exactly as Schema spells them, since
    // clerkReadable compares them case-sensitively.
    static const QHash<QString, QStringList> hidden{
        {QStringLiteral("Products"), {QStringLiteral("Cost1"), QStringLiteral("Cost2"), QStringLiteral("Cost3"), QStringLiteral("Cost4"), QStringLiteral("Cost5")}},
        {QStringLiteral("Supplier"), {QStringLiteral("Discounts"), QStringLiteral("OtherChgs"), QStringLiteral("Ship1"), QStringLiteral("Ship2"),
                                      QStringLiteral("Ship3"), QStringLiteral("Ship4"), QStringLiteral("UserName"), QStringLiteral("PassWord")}},
    };
    return hidden;
}

QString q(const QString &name) { return Schema::quoteIdentifier(name); }

// The columns of a table a clerk may read, quoted and joined.
QString clerkReadable(const QString &table)
{
    // A table missing from clerkHidden gets an empty hidden list, so all of its columns are
    // returned.
    QStringList out;
    const QStringList hidden = clerkHidden().value(table);
    for (const Schema::ColumnDef &c : Schema::columnsOf(table))
        if (!hidden.contains(c.name))
            out << q(c.name);
    return out.join(QStringLiteral(", "));
}

// The kinds as group roles of the database, their privileges, and the owner's commands over
// logins. Functions run as the login that made the catalogue (which may make roles), each
// checking first that the login calling it is an owner; a password arrives already hashed
// from the program, though psql may give one as it stands.
QByteArray setUpStatements()
{
    // Every table the schema knows, quoted and comma-joined, so owners and managers get full
    // rights on all of them.
    QString tables;
    for (const QString &t : Schema::tableNames())
        tables += (tables.isEmpty() ? QString() : QStringLiteral(", ")) + q(t);
    const QString own = QStringLiteral("tavro_writes, tavro_changes, tavro_before, tavro_counts");
    // Writes one EXECUTE line of the DO block. `on` sits inside the single-quoted format string,
    // so its quotes are doubled. `kinds` is an SQL expression evaluated on the server, already
    // quote_ident'ed, so it goes in through %s rather than %I; this also lets it name two roles.
    auto grant = [](const QString &what, const QString &on, const QString &kinds) {
        return QStringLiteral("  EXECUTE format('GRANT %1 ON %2 TO %s', %3);\n").arg(what, QString(on).replace(QLatin1Char('\''), QStringLiteral("''")), kinds);
    };
    // Owners and managers together, as "db_owner, db_manager" after quoting; owners is just
    // db_owner and clerks just db_clerk.
    const QString staff = QStringLiteral("quote_ident(db || '_owner') || ', ' || quote_ident(db || '_manager')");
    const QString owners = QStringLiteral("quote_ident(db || '_owner')");
    const QString clerks = QStringLiteral("quote_ident(db || '_clerk')");
    QString sql = QStringLiteral(R"(
DO $setup$
DECLARE
  db TEXT := current_database();
  k TEXT;
BEGIN
  FOREACH k IN ARRAY ARRAY['owner', 'manager', 'clerk'] LOOP
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = db || '_' || k) THEN
      EXECUTE format('CREATE ROLE %I NOLOGIN', db || '_' || k);
    END IF;
  END LOOP;
  EXECUTE format('GRANT %I TO %I', db || '_owner', session_user);
)");
    // Staff may also truncate, and may use the program's own tavro_ tables besides the schema's.
    sql += grant(QStringLiteral("SELECT, INSERT, UPDATE, DELETE, TRUNCATE"), tables + QStringLiteral(", ") + own, staff);
    sql += grant(QStringLiteral("SELECT"), QStringLiteral("tavro_history"), staff);
    // History may be read by staff, but only owners may delete from it.
    sql += grant(QStringLiteral("DELETE"), QStringLiteral("tavro_history"), owners);
    // A clerk finds products and their selling prices, sells, orders and receives.
    QStringList tradeColumns;
    for (const char *c : {"Inventory", "OnOrder", "NoSold", "Notes"})
        tradeColumns << q(QLatin1String(c));
    // Column-level grants: a clerk may select every Products column except the hidden costs, and
    // may update only the four stock and notes columns.
    sql += grant(QStringLiteral("SELECT (%1), UPDATE (%2)").arg(clerkReadable(QStringLiteral("Products")), tradeColumns.join(QStringLiteral(", "))),
                 q(QStringLiteral("Products")), clerks);
    sql += grant(QStringLiteral("SELECT (%1)").arg(clerkReadable(QStringLiteral("Supplier"))), q(QStringLiteral("Supplier")), clerks);
    sql += grant(QStringLiteral("SELECT"), q(QStringLiteral("Catagory")) + QStringLiteral(", ") + q(QStringLiteral("Setup")), clerks);
    sql += grant(QStringLiteral("SELECT, INSERT, UPDATE"),
                 QStringList{q(QStringLiteral("Orders")), q(QStringLiteral("Invoice")), q(QStringLiteral("Inventory"))}.join(QStringLiteral(", ")), clerks);
    sql += grant(QStringLiteral("SELECT, INSERT"), q(QStringLiteral("Sales")), clerks);
    sql += grant(QStringLiteral("SELECT, INSERT, DELETE"), QStringLiteral("tavro_writes"), clerks);
    sql += grant(QStringLiteral("SELECT, INSERT, UPDATE, DELETE"), QStringLiteral("tavro_counts"), clerks);
    // This literal takes .arg(staff) on its own, before it is appended, so its only %1 becomes the
    // staff roles. The %I, %L, %s and RAISE % placeholders carry no digit and pass through
    // untouched. Roles are created only when missing and functions are replaced, so the script may
    // be run again.
    sql += QStringLiteral(R"(  EXECUTE format('REVOKE ALL ON FUNCTION tavro_note_bulk(text, bigint) FROM PUBLIC');
  EXECUTE format('GRANT EXECUTE ON FUNCTION tavro_note_bulk(text, bigint) TO %s', %1);
END
$setup$;

CREATE OR REPLACE FUNCTION tavro_set_kind(login TEXT, kind TEXT) RETURNS void LANGUAGE plpgsql SECURITY DEFINER SET search_path FROM CURRENT AS $f$
DECLARE
  db TEXT := current_database();
  k TEXT;
BEGIN
  IF NOT tavro_is_owner() THEN
    RAISE EXCEPTION 'only an owner of the catalogue may change who may use it' USING ERRCODE = '42501';
  END IF;
  IF kind IS NULL OR kind NOT IN ('owner', 'manager', 'clerk') THEN
    RAISE EXCEPTION 'A login is an owner, a manager or a clerk.';
  END IF;
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = login AND rolcanlogin AND NOT rolsuper) THEN
    RAISE EXCEPTION 'The server has no login named "%" that may be given a kind.', login;
  END IF;
  IF kind <> 'owner' AND login = session_user THEN
    RAISE EXCEPTION 'You cannot change your own kind: another owner may.';
  END IF;
  IF kind <> 'owner' AND EXISTS (SELECT 1 FROM pg_class c JOIN pg_roles r ON r.oid = c.relowner
                                 WHERE c.oid = to_regclass('"Products"') AND r.rolname = login) THEN
    RAISE EXCEPTION 'The login "%" made the catalogue and holds its tables: it stays an owner.', login;
  END IF;
  FOREACH k IN ARRAY ARRAY['owner', 'manager', 'clerk'] LOOP
    IF k = kind THEN
      EXECUTE format('GRANT %I TO %I', db || '_' || k, login);
    ELSIF pg_has_role(login, db || '_' || k, 'MEMBER') THEN
      EXECUTE format('REVOKE %I FROM %I', db || '_' || k, login);
    END IF;
  END LOOP;
END
$f$;

CREATE OR REPLACE FUNCTION tavro_add_login(login TEXT, kind TEXT, password TEXT) RETURNS void LANGUAGE plpgsql SECURITY DEFINER SET search_path FROM CURRENT AS $f$
BEGIN
  IF NOT tavro_is_owner() THEN
    RAISE EXCEPTION 'only an owner of the catalogue may add logins' USING ERRCODE = '42501';
  END IF;
  IF login IS NULL OR login !~ '^[A-Za-z_][A-Za-z0-9_.@-]{0,62}$' THEN
    RAISE EXCEPTION 'A login''s name starts with a letter and holds letters, digits, "_", ".", "@" and "-" only (at most 63).';
  END IF;
  IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = login) THEN
    IF coalesce(password, '') <> '' THEN
      PERFORM tavro_set_kind(login, kind);
      EXECUTE format('ALTER ROLE %I PASSWORD %L', login, password);
      RETURN;
    END IF;
  ELSE
    IF coalesce(password, '') = '' THEN
      RAISE EXCEPTION 'A new login needs a password.';
    END IF;
    EXECUTE format('CREATE ROLE %I LOGIN PASSWORD %L', login, password);
  END IF;
  PERFORM tavro_set_kind(login, kind);
END
$f$;

CREATE OR REPLACE FUNCTION tavro_has_kind(login TEXT) RETURNS boolean LANGUAGE sql STABLE SECURITY DEFINER SET search_path FROM CURRENT AS $f$
  SELECT EXISTS (SELECT 1 FROM pg_auth_members m JOIN pg_roles g ON g.oid = m.roleid JOIN pg_roles u ON u.oid = m.member
                 WHERE u.rolname = login AND NOT u.rolsuper
                 AND g.rolname IN (current_database() || '_owner', current_database() || '_manager', current_database() || '_clerk'))
$f$;

CREATE OR REPLACE FUNCTION tavro_set_password(login TEXT, password TEXT) RETURNS void LANGUAGE plpgsql SECURITY DEFINER SET search_path FROM CURRENT AS $f$
BEGIN
  IF NOT tavro_is_owner() THEN
    RAISE EXCEPTION 'only an owner of the catalogue may set passwords' USING ERRCODE = '42501';
  END IF;
  IF NOT tavro_has_kind(login) THEN
    RAISE EXCEPTION 'The login "%" has no kind in this catalogue.', login;
  END IF;
  IF coalesce(password, '') = '' THEN
    RAISE EXCEPTION 'A password may not be empty.';
  END IF;
  EXECUTE format('ALTER ROLE %I PASSWORD %L', login, password);
END
$f$;

CREATE OR REPLACE FUNCTION tavro_remove_login(login TEXT) RETURNS void LANGUAGE plpgsql SECURITY DEFINER SET search_path FROM CURRENT AS $f$
DECLARE
  db TEXT := current_database();
  k TEXT;
BEGIN
  IF NOT tavro_is_owner() THEN
    RAISE EXCEPTION 'only an owner of the catalogue may remove logins' USING ERRCODE = '42501';
  END IF;
  IF login = session_user THEN
    RAISE EXCEPTION 'You cannot remove your own login: another owner may.';
  END IF;
  IF EXISTS (SELECT 1 FROM pg_class c JOIN pg_roles r ON r.oid = c.relowner WHERE c.oid = to_regclass('"Products"') AND r.rolname = login) THEN
    RAISE EXCEPTION 'The login "%" made the catalogue and holds its tables: it cannot be removed.', login;
  END IF;
  IF NOT tavro_has_kind(login) THEN
    RAISE EXCEPTION 'The login "%" has no kind in this catalogue.', login;
  END IF;
  FOREACH k IN ARRAY ARRAY['owner', 'manager', 'clerk'] LOOP
    IF pg_has_role(login, db || '_' || k, 'MEMBER') THEN
      EXECUTE format('REVOKE %I FROM %I', db || '_' || k, login);
    END IF;
  END LOOP;
  -- A login that serves nothing else on the server goes; one of another catalogue stays there.
  IF NOT EXISTS (SELECT 1 FROM pg_auth_members m JOIN pg_roles u ON u.oid = m.member WHERE u.rolname = login) THEN
    BEGIN
      EXECUTE format('DROP ROLE %I', login);
    EXCEPTION WHEN dependent_objects_still_exist THEN
      NULL;
    END;
  END IF;
END
$f$;

DO $rights$
DECLARE
  db TEXT := current_database();
BEGIN
  EXECUTE 'REVOKE ALL ON FUNCTION tavro_set_kind(text, text), tavro_add_login(text, text, text), tavro_set_password(text, text), '
          'tavro_remove_login(text) FROM PUBLIC';
  EXECUTE format('GRANT EXECUTE ON FUNCTION tavro_set_kind(text, text), tavro_add_login(text, text, text), tavro_set_password(text, text), '
                 'tavro_remove_login(text) TO %I', db || '_owner');
END
$rights$;
)").arg(staff);
    // Sent as one script by People::setUp.
    return sql.toUtf8();
}

// The first true flag wins, so a login that is both owner and clerk is an owner; all false gives
// None.
Rights::Kind kindOf(bool owner, bool manager, bool clerk)
{
    if (owner)
        return Rights::Kind::Owner;
    if (manager)
        return Rights::Kind::Manager;
    if (clerk)
        return Rights::Kind::Clerk;
    return Rights::Kind::None;
}

} // namespace

// Anyone and None have no name and give an empty string. tavro_set_kind refuses that, whether it
// arrives as null or as empty text.
QString Rights::kindName(Kind kind)
{
    switch (kind) {
    case Kind::Owner: return QStringLiteral("owner");
    case Kind::Manager: return QStringLiteral("manager");
    case Kind::Clerk: return QStringLiteral("clerk");
    case Kind::Anyone:
    case Kind::None: break;
    }
    return QString();
}

// Case-insensitive inverse of kindName. Any other text, including the empty name, gives None.
Rights::Kind Rights::kindNamed(const QString &name)
{
    for (Kind k : {Kind::Owner, Kind::Manager, Kind::Clerk})
        if (name.compare(kindName(k), Qt::CaseInsensitive) == 0)
            return k;
    return Kind::None;
}

bool Rights::mayRead(const QString &table, const QString &column) const
{
    // Both names are lower-cased here, as Rights::of stores them, so "Products"/"Cost1" matches
    // "products"/"cost1". A table with no entry is fully readable.
    const auto it = m_hidden.constFind(table.toLower());
    return it == m_hidden.cend() || !it->contains(column.toLower());
}

QString Rights::mayNot(const QString &what) const
{
    // For example, login "ann" as Owner gives "Your login (ann, an owner) may not …". A login of
    // kind None or Anyone appears by name alone.
    const QString kind = kindName(m_kind);
    const QString who = kind.isEmpty() ? m_login
                                       : QStringLiteral("%1, %2 %3").arg(m_login, kind == QLatin1String("owner") ? QStringLiteral("an") : QStringLiteral("a"), kind);
    return QStringLiteral("Your login (%1) may not %2.").arg(who, what);
}

Rights Rights::of(Connection &catalogue)
{
    Rights r;
    // A catalogue without a server returns a default-constructed Rights: no login name and nothing
    // restricted.
    if (!catalogue.isServer())
        return r;
    ServerLink &server = link(catalogue);
    // Columns: the session user; whether the owner role exists, meaning setup has run; owner
    // status, which is true for a superuser, the login that owns Products, or an owner-role
    // member; then manager and clerk membership. A missing role gives a null oid, which coalesce
    // turns into false.
    const ServerLink::Result who = server.run(
        QStringLiteral("SELECT session_user::text, EXISTS (SELECT 1 FROM pg_roles WHERE rolname = current_database() || '_owner'), "
                       "coalesce((SELECT rolsuper FROM pg_roles WHERE rolname = session_user), false) "
                       "OR coalesce((SELECT c.relowner = u.oid FROM pg_class c JOIN pg_roles u ON u.rolname = session_user "
                       "WHERE c.oid = to_regclass('\"Products\"')), false) "
                       "OR coalesce(pg_has_role(session_user, (SELECT oid FROM pg_roles WHERE rolname = current_database() || '_owner'), 'MEMBER'), false), "
                       "coalesce(pg_has_role(session_user, (SELECT oid FROM pg_roles WHERE rolname = current_database() || '_manager'), 'MEMBER'), false), "
                       "coalesce(pg_has_role(session_user, (SELECT oid FROM pg_roles WHERE rolname = current_database() || '_clerk'), 'MEMBER'), false)"),
        {}, kDoing);
    if (who.rows.isEmpty())
        return r;
    const QVariantList &w = who.rows.first();
    r.m_login = w.value(0).toString();
    // Before setup has run, no kind is read and m_kind stays as constructed.
    if (w.value(1).toBool())
        r.m_kind = kindOf(w.value(2).toBool(), w.value(3).toBool(), w.value(4).toBool());
    // Whatever the kind, the server's privileges say which columns may be read and what may be
    // done with each table: one row a table.
    const ServerLink::Result tables = server.run(
        QStringLiteral("SELECT c.relname::text, has_table_privilege(c.oid, 'INSERT'), has_table_privilege(c.oid, 'UPDATE'), "
                       "has_table_privilege(c.oid, 'DELETE'), array_to_string(ARRAY(SELECT a.attname::text FROM pg_attribute a "
                       "WHERE a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped "
                       "AND NOT has_column_privilege(c.oid, a.attnum, 'SELECT')), chr(31)) FROM pg_class c "
                       "WHERE c.relnamespace = (SELECT oid FROM pg_namespace WHERE nspname = current_schema()) AND c.relkind = 'r' "
                       "AND c.relname NOT LIKE 'tavro\\_%'"),
        {}, kDoing);
    for (const QVariantList &row : tables.rows) {
        // Table and column names are stored lower-cased for mayRead's case-insensitive lookups.
        const QString table = row.value(0).toString().toLower();
        if (!row.value(1).toBool())
            r.m_noAdd.insert(table);
        if (!row.value(2).toBool())
            r.m_noEdit.insert(table);
        if (!row.value(3).toBool())
            r.m_noDelete.insert(table);
        const QString hidden = row.value(4).toString();
        // A table with no hidden columns yields an empty string. Splitting it would record one
        // blank column name, so it is skipped.
        if (!hidden.isEmpty())
            for (const QString &column : hidden.split(QChar(31)))
                r.m_hidden[table].insert(column.toLower());
    }
    // A login given privileges by hand rather than a kind works by those privileges alone.
    if (r.m_kind == Kind::None && !r.m_hidden.value(QStringLiteral("products")).contains(QStringLiteral("stockno")))
        r.m_kind = Kind::Anyone;
    return r;
}

namespace People {

bool setUp(Connection &catalogue)
{
    ServerLink &server = link(catalogue);
    // Only a superuser or a login with CREATEROLE can make the group roles. Without either, or
    // with no row for the session user, nothing is run and false is returned.
    const ServerLink::Result may = server.run(QStringLiteral("SELECT rolsuper OR rolcreaterole FROM pg_roles WHERE rolname = session_user"), {}, kPeople);
    if (may.rows.isEmpty() || !may.rows.first().value(0).toBool())
        return false;
    server.execute(setUpStatements(), kPeople);
    return true;
}

QList<Person> list(Connection &catalogue)
{
    // One row per membership of a login-capable role in one of the three kinds. substr drops the
    // "db_" prefix: in database "shop", "shop_manager" becomes "manager" from position 4 + 2 = 6.
    // The third column marks the login that owns Products. ORDER BY 1 keeps each login's rows
    // adjacent, which the merge below needs.
    const ServerLink::Result rows = link(catalogue).run(
        QStringLiteral("SELECT u.rolname::text, substr(g.rolname, length(current_database()) + 2), "
                       "EXISTS (SELECT 1 FROM pg_class c WHERE c.oid = to_regclass('\"Products\"') AND c.relowner = u.oid) "
                       "FROM pg_auth_members m JOIN pg_roles g ON g.oid = m.roleid JOIN pg_roles u ON u.oid = m.member "
                       "WHERE g.rolname IN (current_database() || '_owner', current_database() || '_manager', current_database() || '_clerk') "
                       "AND u.rolcanlogin ORDER BY 1"),
        {}, kPeople);
    QList<Person> out;
    for (const QVariantList &row : rows.rows) {
        const QString login = row.value(0).toString();
        const Rights::Kind kind = Rights::kindNamed(row.value(1).toString());
        // Someone given two kinds by hand counts as the higher one.
        if (!out.isEmpty() && out.last().login == login) {
            // A smaller enum value is the higher kind here, the same precedence as kindOf.
            if (int(kind) < int(out.last().kind))
                out.last().kind = kind;
            continue;
        }
        // Fills the Person as login, kind, and whether the login owns Products.
        out.append({login, kind, row.value(2).toBool()});
    }
    return out;
}

namespace {
QString hashed(Connection &catalogue, const QString &login, const QString &password)
{
    // An empty password stays empty. tavro_add_login then only sets an existing login's kind and
    // refuses a new login, and tavro_set_password refuses it. Any other password is hashed by the
    // server link for this login before it is sent.
    return password.isEmpty() ? QString() : link(catalogue).encryptedPassword(login, password);
}
} // namespace

void add(Connection &catalogue, const QString &login, Rights::Kind kind, const QString &password)
{
    // Every check, including owner status, name form and the password rule, happens in
    // tavro_add_login on the server.
    link(catalogue).run(QStringLiteral("SELECT tavro_add_login(?, ?, ?)"), {login, Rights::kindName(kind), hashed(catalogue, login, password)}, kPeople);
}

void setKind(Connection &catalogue, const QString &login, Rights::Kind kind)
{
    // An Anyone or None kind sends the empty name, which the server function rejects.
    link(catalogue).run(QStringLiteral("SELECT tavro_set_kind(?, ?)"), {login, Rights::kindName(kind)}, kPeople);
}

void setPassword(Connection &catalogue, const QString &login, const QString &password)
{
    link(catalogue).run(QStringLiteral("SELECT tavro_set_password(?, ?)"), {login, hashed(catalogue, login, password)}, kPeople);
}

void remove(Connection &catalogue, const QString &login)
{
    // The server function revokes all three kinds. It drops the role only when the role belongs to
    // no other group, and keeps it if dropping fails on objects it still owns.
    link(catalogue).run(QStringLiteral("SELECT tavro_remove_login(?)"), {login}, kPeople);
}

} // namespace People

} // namespace tavro
