#include "data/columns.h"

// Quoting needs nothing but QtCore either, so it lives here with the lookups rather than with
// table creation, which needs QtSql.
#include "data/schema.h"

namespace tavro {

int ColumnList::indexOf(const QString &name) const
{
    const QString wanted = name.trimmed();
    // Statements mostly spell a name as the table does: that is looked for first.
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns.at(i).name == wanted)
            return i;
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

void Schema::appendQuotedIdentifier(QString &to, const QString &name)
{
    // Every statement a window opens quotes each of its columns: a name without quotes in it
    // (all of them, in practice) is copied in one go.
    to += QLatin1Char('"');
    if (!name.contains(QLatin1Char('"')))
        to += name;
    else
        for (const QChar c : name) {
            to += c;
            if (c == QLatin1Char('"'))
                to += c;
        }
    to += QLatin1Char('"');
}

QString Schema::quoteIdentifier(const QString &name)
{
    QString q;
    q.reserve(name.size() + 2);
    appendQuotedIdentifier(q, name);
    return q;
}

} // namespace tavro
