#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QSqlDatabase;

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

namespace Schema {

// The eight tables of a catalogue, and the Products columns in their fixed table order.
const QStringList &tableNames();
const QStringList &productColumns();
// Columns a table gets only so its rows can be found again; never shown.
inline constexpr char kHiddenKey[] = "RowKey";

// The declared type a column is created with, and the kind read back from any declared type.
QString declaredType(ColumnKind kind);
ColumnKind kindFromDeclaredType(const QString &declared);

// Creates every table and index of a new catalogue (inside one transaction).
void create(QSqlDatabase &db);

// Quotes an identifier for SQL: "Order ID".
QString quoteIdentifier(const QString &name);

} // namespace Schema
} // namespace tavro
