#include "catalogue/recordsetmodel.h"

#include "data/recordset.h"
#include "base/errors.h"
#include "data/values.h"

namespace tavro {

namespace {
constexpr int kGridPage = 64;
}

RecordsetModel::RecordsetModel(Recordset *recordset, QObject *parent) : QAbstractTableModel(parent)
{
    setRecordset(recordset);
}

void RecordsetModel::setRecordset(Recordset *recordset)
{
    beginResetModel();
    if (m_rs)
        disconnect(m_rs, nullptr, this, nullptr);
    m_rs = recordset;
    if (m_rs)
        connect(m_rs, &Recordset::rowsReset, this, [this] {
            beginResetModel();
            endResetModel();
        });
    endResetModel();
}

int RecordsetModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_rs || !m_rs->isOpen())
        return 0;
    return m_rs->recordCount();
}

int RecordsetModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_rs || !m_rs->isOpen())
        return 0;
    return m_rs->fieldCount();
}

QVariant RecordsetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !m_rs || !m_rs->isOpen())
        return QVariant();
    if (role != Qt::DisplayRole && role != Qt::TextAlignmentRole && role != Qt::ToolTipRole)
        return QVariant();
    const ColumnKind kind = m_rs->fieldKind(index.column());
    if (role == Qt::TextAlignmentRole) {
        const bool number = kind == ColumnKind::Money || kind == ColumnKind::Integer || kind == ColumnKind::Number
            || kind == ColumnKind::Key;
        return QVariant::fromValue(Qt::Alignment((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    }
    // Read the page around the row once, not row by row. A file that cannot be read just
    // now (busy, damaged) leaves the cell empty rather than taking the grid down.
    const int row = index.row();
    QVariant v;
    try {
        m_rs->prefetch((row / kGridPage) * kGridPage, (row / kGridPage) * kGridPage + kGridPage - 1);
        v = m_rs->valueAt(row, index.column());
    } catch (const Failure &) {
        return QVariant();
    }
    QString text = Values::displayText(kind, v);
    // A cell shows a line's worth: a value of megabytes is cut before anything measures it.
    constexpr qsizetype kShownInCell = 1000;
    if (text.size() > kShownInCell)
        text = text.left(kShownInCell) + QStringLiteral(" [...]");
    // A grid row is one line: line breaks in notes show as blanks.
    if (role == Qt::DisplayRole && (kind == ColumnKind::Memo || kind == ColumnKind::Text))
        text.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

QVariant RecordsetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || !m_rs || !m_rs->isOpen())
        return QVariant();
    if (orientation == Qt::Horizontal)
        return section < m_rs->fieldCount() ? m_rs->fieldName(section) : QVariant();
    return section + 1;
}

} // namespace tavro
