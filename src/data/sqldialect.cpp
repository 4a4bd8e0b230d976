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

class SqliteDialect final : public SqlDialect
{
public:
    QString rowKey() const override { return QStringLiteral("rowid"); }
    QString same(const QString &column) const override { return QStringLiteral("%1 IS ?").arg(column); }
    QString sameExactly(const QString &column) const override { return QStringLiteral("%1 IS ? COLLATE BINARY").arg(column); }
    QString tupleAfter(const QString &columns, int count) const override
    {
        return QStringLiteral("(%1) > (%2)").arg(columns, placeholders(count));
    }
    QString tupleBefore(const QString &columns, int count) const override
    {
        return QStringLiteral("(%1) < (%2)").arg(columns, placeholders(count));
    }
    QString limit(int count, int offset) const override
    {
        return offset > 0 ? QStringLiteral(" LIMIT %1 OFFSET %2").arg(count).arg(offset) : QStringLiteral(" LIMIT %1").arg(count);
    }
};

} // namespace

const SqlDialect &sqliteDialect()
{
    static const SqliteDialect dialect;
    return dialect;
}

} // namespace tavro
