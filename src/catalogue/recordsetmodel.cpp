#include "catalogue/recordsetmodel.h"

#include <QDateTime>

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
    // Read the page around the row once, not row by row. A catalogue that cannot be read just
    // now (a file busy or damaged, a server away) marks the cell as not read rather than
    // taking the grid down or passing an empty cell off as the product's; it is asked again
    // once a moment has passed, not for every cell painted.
    static const QString notRead = QStringLiteral("(not read)");
    const int row = index.row();
    QVariant v;
    const int first = (row / kGridPage) * kGridPage;
    if (!m_rs->isRead(row) && m_failedAt && QDateTime::currentMSecsSinceEpoch() - m_failedAt < 2000)
        return notRead;
    try {
        m_rs->prefetch(first, first + kGridPage - 1);
        v = m_rs->valueAt(row, index.column());
        m_failedAt = 0;
    } catch (const Failure &) {
        m_failedAt = QDateTime::currentMSecsSinceEpoch();
        return notRead;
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
