#pragma once

#include <QAbstractTableModel>

namespace tavro {

class Recordset;

// The grid's view of a recordset: rows are read a page at a time as the grid asks for them,
// so a grid over 100,000 products scrolls without loading the table.
class RecordsetModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit RecordsetModel(Recordset *recordset, QObject *parent = nullptr);
    void setRecordset(Recordset *recordset);
    Recordset *recordset() const { return m_rs; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    Recordset *m_rs = nullptr;
    // When a page last could not be read: the cells of pages not read are marked, without
    // asking the catalogue again for every cell painted.
    mutable qint64 m_failedAt = 0;
};

} // namespace tavro
