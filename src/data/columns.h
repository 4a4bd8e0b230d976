#pragma once

#include <QList>
#include <QString>

namespace tavro {

// What a column holds; decides how values are stored, compared and shown.
enum class ColumnKind { Key, Text, Memo, Integer, Money, Number, Date, YesNo };

struct ColumnInfo
{
    QString name;
    ColumnKind kind = ColumnKind::Text;
    bool required = false;
    bool numeric() const
    {
        return kind == ColumnKind::Key || kind == ColumnKind::Integer || kind == ColumnKind::Money
            || kind == ColumnKind::Number || kind == ColumnKind::YesNo;
    }
};

// The columns of one table, found by name without regard to case.
class ColumnList
{
public:
    ColumnList() = default;
    explicit ColumnList(QList<ColumnInfo> columns) : m_columns(std::move(columns)) {}
    int indexOf(const QString &name) const;
    const ColumnInfo *find(const QString &name) const;
    const QList<ColumnInfo> &all() const { return m_columns; }
    int size() const { return int(m_columns.size()); }
    const ColumnInfo &at(int i) const { return m_columns.at(i); }

private:
    QList<ColumnInfo> m_columns;
};

} // namespace tavro
