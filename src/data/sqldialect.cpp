#include "data/sqldialect.h"

namespace tavro {

namespace {

QString placeholders(int n)
{
    QString s;
    for (int i = 0; i < n; ++i)
        s += i ? QStringLiteral(",?") : QStringLiteral("?");
    return s;
}
} // namespace

QString SqlDialect::tupleAfter(const QString &columns, int count) const
{
    return QStringLiteral("(%1) > (%2)").arg(columns, placeholders(count));
}

QString SqlDialect::tupleBefore(const QString &columns, int count) const
{
    return QStringLiteral("(%1) < (%2)").arg(columns, placeholders(count));
}

QString SqlDialect::orderTerm(const QString &column, bool descending) const
{
    return descending ? column + QStringLiteral(" DESC") : column;
}

QString SqlDialect::rounded(const QString &expression, int places) const
{
    return QStringLiteral("round(%1, %2)").arg(expression).arg(places);
}

QString SqlDialect::limit(int count, int offset) const
{
    return offset > 0 ? QStringLiteral(" LIMIT %1 OFFSET %2").arg(count).arg(offset) : QStringLiteral(" LIMIT %1").arg(count);
}

namespace {

class SqliteDialect final : public SqlDialect
{
public:
    QString rowKey() const override { return QStringLiteral("rowid"); }
    QString same(const QString &column) const override { return QStringLiteral("%1 IS ?").arg(column); }
    QString sameExactly(const QString &column) const override { return QStringLiteral("%1 IS ? COLLATE BINARY").arg(column); }
    QString dataVersionQuery() const override { return QStringLiteral("PRAGMA data_version"); }
};

// The server's: the row key is the table's own key column (the server link puts it in place of
// "rowid"), and nulls are equal to each other only when asked.
class ServerDialect final : public SqlDialect
{
public:
    QString rowKey() const override { return QStringLiteral("rowid"); }
    QString same(const QString &column) const override { return QStringLiteral("%1 IS NOT DISTINCT FROM ?").arg(column); }
    QString sameExactly(const QString &column) const override
    {
        return QStringLiteral("%1::text IS NOT DISTINCT FROM ?::text").arg(column);
    }
    QString orderTerm(const QString &column, bool descending) const override
    {
        return column + (descending ? QStringLiteral(" DESC NULLS LAST") : QStringLiteral(" NULLS FIRST"));
    }
    QString rounded(const QString &expression, int places) const override
    {
        return QStringLiteral("round((%1)::numeric, %2)::double precision").arg(expression).arg(places);
    }
    // The next transaction number, which moves on whenever any connection writes (and now and
    // then for other databases of the server: a needless read, no more).
    QString dataVersionQuery() const override { return QStringLiteral("SELECT pg_snapshot_xmax(pg_current_snapshot())::text::bigint"); }
};

} // namespace

const SqlDialect &serverDialect()
{
    static const ServerDialect dialect;
    return dialect;
}

const SqlDialect &sqliteDialect()
{
    static const SqliteDialect dialect;
    return dialect;
}

} // namespace tavro
