#pragma once

#include <QPair>
#include <QString>
#include <optional>
#include <memory>

class QWidget;

namespace tavro {

class AppValues;
class BulkUndo;
class Connection;

// One bulk change of the catalogue (a bulk edit, an import, Delete All), undoable: a copy of
// the catalogue is kept before it starts. When no copy can be kept the user is asked whether
// to go on without undo. The change counts as finished when the object goes.
class BulkChange
{
public:
    BulkChange(AppValues &values, QWidget *parent, Connection &catalogue, const QString &name);
    ~BulkChange();
    BulkChange(const BulkChange &) = delete;
    BulkChange &operator=(const BulkChange &) = delete;

    // False when the user chose not to go on without undo: nothing is to be changed.
    bool proceed() const { return m_proceed; }
    // How far the change has got (an interrupted change then says so at the next start).
    void progress(qint64 done, qint64 total = -1);
    // The products added and changed so far, counted in the catalogue itself (none when there is
    // no copy to count against).
    std::optional<QPair<qint64, qint64>> productsAddedAndChanged() const;

private:
    // The change's records are not written to the history one by one: its end writes one line.
    void startHistory(const QString &name);

    std::unique_ptr<BulkUndo> m_undo;
    QString m_name;      // the change's name once the history knows of it
    qint64 m_done = -1;  // records changed, as far as the change said
    Connection *m_catalogue = nullptr;   // the window's, which outlives the change
    bool m_proceed = true;
};

} // namespace tavro
