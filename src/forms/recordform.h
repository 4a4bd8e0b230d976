#pragma once

#include "data/recordset.h"

#include <QMap>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QCheckBox;
class QGridLayout;
class QVBoxLayout;

namespace tavro {

class Rights;

class AppValues;
class Trap;
class Connection;

// How a bound box shows its column's value and reads back what the user types.
enum class FieldFormat { Plain, Money, Date, Percent, CheckBox, Password, MultiLine };

// One bound field of a record window: the control's index in the window's arrays (indexes
// may have gaps), its column (empty for a box the window computes), its label (empty for
// none), its format and the group it sits in.
struct FieldSpec
{
    FieldSpec(int index, QString column, QString label, FieldFormat format = FieldFormat::Plain,
              QString group = QString(), QString labelButton = QString())
        : index(index), column(std::move(column)), label(std::move(label)), format(format),
          group(std::move(group)), labelButton(std::move(labelButton)) {}
    int index;
    QString column;
    QString label;
    FieldFormat format;
    QString group;
    QString labelButton;  // the object name of a button that stands in the label's place
};

// What makes one record window: its form name (for the traps' procedure names), caption,
// statement, fields, and the order of its groups.
struct RecordFormSpec
{
    QString formName;
    QString caption;
    QString statement;
    QList<FieldSpec> fields;
    QStringList groups;
    // What one row is called in messages ("product"); "record" when not given.
    QString recordName = QStringLiteral("record");
};

// The record window every table is edited in: its own connection and recordset, bound text
// boxes, Add/Edit/Update/Cancel/Delete/Refresh/Close, the four moves and the status line.
// A window declares its fields and adds behaviour through the hooks below; the sequences of
// the buttons stay here.
class RecordForm : public QWidget
{
    Q_OBJECT
public:
    RecordForm(AppValues &values, RecordFormSpec design, QWidget *parent = nullptr);
    ~RecordForm() override;

    // The control arrays: nullptr where an index has no control behind it.
    QWidget *txtFields(int index) const { return m_boxes.value(index); }
    const RecordFormSpec &design() const { return m_spec; }
    QPushButton *labelButton(int index) const { return m_labelButtons.value(index); }
    QLabel *lblLabels(int index) const { return m_labels.value(index); }
    QString fieldText(int index) const;
    void setFieldText(int index, const QString &text);  // as if the user typed it

    Recordset *recordset() const { return m_rs.get(); }
    // The catalogue file this window works on: the one current when it was loaded, or the one
    // set before loading (a window opened by another opens on that window's catalogue).
    QString cataloguePath() const;
    void setCataloguePath(const QString &path) { m_catalogue = path; }
    bool editFlag() const { return m_editFlag; }
    bool addFlag() const { return m_addFlag; }
    Recordset::Bookmark savedPosition() const { return m_savedPosition; }
    // Something typed in a box that is not in the file yet.
    bool hasTyped() const;
    // The current record could not be read, and why (empty when it was).
    const QString &unreadable() const { return m_unreadable; }

    QLabel *lblStatus = nullptr;
    QPushButton *cmdAdd = nullptr, *cmdUpdate = nullptr, *cmdEdit = nullptr, *cmdCancel = nullptr;
    QPushButton *cmdDelete = nullptr, *cmdRefresh = nullptr, *cmdClose = nullptr, *cmdHistory = nullptr;
    QPushButton *cmdFirst = nullptr, *cmdPrevious = nullptr, *cmdNext = nullptr, *cmdLast = nullptr;

    virtual void load();
    // The current record's changes, newest first (in a window the frame opens).
    void showHistory();
    using HistoryOpener = std::function<void(QWidget *from, const QString &table, qint64 key, const QString &name)>;
    static HistoryOpener &historyOpener();
    void activate();
    void handleKey(int key, Qt::KeyboardModifiers shift);
    virtual void addRecord();
    virtual void editRecord();
    virtual void updateRecord();
    virtual void cancelEdit();
    virtual void deleteRecord();
    virtual void refresh();
    virtual void closeWindow();
    void moveFirst();
    void moveLast();
    void moveNext();
    void movePrevious();

    // Before the window shows another record: what was typed in this one is saved. False, with
    // the reason in the status line and the typing kept, when it cannot be; the caller then
    // stays where it is.
    bool leaveRecord();
    // A search: the first record that meets the criteria becomes current; when none does, the
    // first record, with "No Matches Found" in the status line. Errors go to the log under the
    // procedure `name`.
    bool findFromFirst(const QString &criteria, const QString &name);

protected:
    AppValues &values() const { return m_values; }
    Connection *connection() const { return m_connection.get(); }
    QString procedure(const QString &name) const;
    virtual void setButtons(bool browse);
    // Leaves Add or Edit for browsing (flags cleared, record buttons back).
    void endEditing();
    bool hasRecords() const;
    QVBoxLayout *outerLayout() const { return m_outer; }
    QGridLayout *groupsGrid() const { return m_groupsGrid; }

    // Hooks a window adds its own behaviour through.
    // Opens the window's recordsets on a new connection; the default opens the main one.
    virtual bool openRecordsets(Trap &trap);
    // After load() opened the recordsets.
    virtual void afterLoad() {}
    // The window's own commands the login may not run (the record commands are the base's).
    virtual void denyWindowCommands(const Rights &rights) { Q_UNUSED(rights) }
    // Boxes and commands as the login's rights allow, once the records are open.
    void applyRights();
    // After Update saved and the window is back to browsing (`wasAdding` for a new record).
    virtual void afterSave(Trap &trap, bool wasAdding) { Q_UNUSED(trap) Q_UNUSED(wasAdding) }
    // Each time the window becomes the active one.
    virtual void onActivate() {}
    // After the window came to rest on a record (the status line and buttons are done).
    virtual void afterMove() {}
    // Inside the transaction that saves the window's changes, after its rows are written: what
    // must change with them (another table's figures) is written here from the rows as saved.
    // A Failure rolls everything back and keeps what was typed.
    virtual void saveAlongside(const QList<Recordset::WrittenRow> &rows) { Q_UNUSED(rows) }
    // After a save that went in, whichever command made it (Update, a move, closing).
    virtual void afterChangesSaved() {}
    // After Cancel dropped what was being added or typed, the window back on a record.
    virtual void afterCancel() {}
    virtual void beforeRecordChange() {}
    // A box the user left.
    virtual void fieldLeft(int) {}
    // The text of a box changed, typed or shown.
    virtual void fieldChanged(int) {}

    // Makes a new connection and main recordset and opens them; false (and why in `trap`)
    // when either fails. Windows with more recordsets open them on connection() after it.
    bool openPrimary(Trap &trap);
    void showLoadFailure(const Trap &trap);
    // When the catalogue could only be opened for reading: says so (once in a message, and in
    // the status line) and makes the boxes read-only, so nothing is typed that cannot be kept.
    void showReadOnly();
    // True, with the reason in the status line, when a command would write into a catalogue
    // that can only be read.
    bool refuseWhenReadOnly();
    // True, with the reason in the status line, when the record shown could not be read (the
    // server is away): nothing is changed on what the window never read.
    bool refuseWhenUnread();
    // Writes what the user typed into the recordset; false (and the status line says why)
    // when a box holds something its column cannot take.
    bool flushEdits();
    // Tells the user why a save failed and keeps the window as it is.
    void saveFailed(const QString &why);
    // Writes what was typed and every pending change; false (and the status line says why)
    // when nothing could be saved.
    bool saveChanges(Trap &trap);
    void showCurrentRecord();
    // Forgets what was typed (the boxes are about to show the file again).
    void forgetTyping() { m_dirty.clear(); }

    // Moves made inside one command are passing moves: the boxes follow them, but the
    // window's move handling (status, pictures, the grid) runs once, where the command ends.
    class Passing
    {
    public:
        explicit Passing(RecordForm &form);
        ~Passing();
        Passing(const Passing &) = delete;
        Passing &operator=(const Passing &) = delete;

    private:
        QPointer<RecordForm> m_form;
    };
    bool passing() const { return m_passing > 0; }

    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildLayout();
    QString display(int index, const QVariant &value) const;
    void markDirty(int index);
    void attachPrimary();
    void recordMoved();
    void moveCompleted();
    // Marks the window (its caption, its boxes) as showing no record because it could not be
    // read; an empty reason takes the mark away.
    void markUnreadable(const QString &why);

    AppValues &m_values;
    QString m_catalogue;
    RecordFormSpec m_spec;
    std::unique_ptr<Connection> m_connection;
    std::unique_ptr<Recordset> m_rs;
    bool m_editFlag = false;
    bool m_addFlag = false;
    Recordset::Bookmark m_savedPosition = 0;
    QMap<int, QWidget *> m_boxes;
    QMap<int, QLabel *> m_labels;
    QMap<int, QPushButton *> m_labelButtons;
    QMap<int, QString> m_columnOf;
    QMap<int, FieldFormat> m_formatOf;
    QSet<int> m_dirty;
    QSet<int> m_cut;   // boxes that show only the start of a long value
    QVBoxLayout *m_outer = nullptr;
    QGridLayout *m_groupsGrid = nullptr;
    bool m_showing = false;
    int m_passing = 0;
    bool m_movedWhilePassing = false;
    QString m_unreadable;
};

} // namespace tavro
