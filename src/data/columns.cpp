#include "data/columns.h"

// Quoting needs nothing but QtCore either, so it lives here with the lookups rather than with
// table creation, which needs QtSql.
#include "data/schema.h"

namespace tavro {

int ColumnList::indexOf(const QString &name) const
{
    const QString wanted = name.trimmed();
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns.at(i).name.compare(wanted, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

const ColumnInfo *ColumnList::find(const QString &name) const
{
    const int i = indexOf(name);
    return i < 0 ? nullptr : &m_columns.at(i);
}

QString Schema::quoteIdentifier(const QString &name)
{
    QString q = name;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

} // namespace tavro
