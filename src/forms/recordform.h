#pragma once

#include "data/recordset.h"

#include <QMap>
#include <QWidget>
#include <memory>

class QLabel;
class QPushButton;
class QCheckBox;
class QGridLayout;
class QVBoxLayout;

namespace tavro {

class AppValues;
class Trap;
class Connection;

// How a bound box shows its column's value and reads back what the user types.
enum class FieldFormat { Plain, Money, Date, Percent, CheckBox, Password, MultiLine };

// One bound field of a record window: the control's index in the window's arrays (indexes
// may have gaps), its column, its label (empty for none), its format and the group it sits in.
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
};

// The record window every table is edited in: its own connection and recordset, bound text
// boxes, Add/Edit/Update/Cancel/Delete/Refresh/Close, the four moves and the status line.
// A window declares its fields and may override the steps where it differs.
class RecordForm : public QWidget
{
    Q_OBJECT
public:
    RecordForm(AppValues &values, RecordFormSpec design, QWidget *parent = nullptr);
    ~RecordForm() override;

    // The control arrays: nullptr where an index has no control behind it.
    QWidget *txtFields(int index) const { return m_boxes.value(index); }
    QPushButton *labelButton(int index) const { return m_labelButtons.value(index); }
    QLabel *lblLabels(int index) const { return m_labels.value(index); }
    QString fieldText(int index) const;
    void setFieldText(int index, const QString &text);  // as if the user typed it

    Recordset *adoPrimaryRS() const { return m_rs.get(); }
    bool editFlag() const { return m_editFlag; }
    bool addFlag() const { return m_addFlag; }

    QLabel *lblStatus = nullptr;
    QPushButton *cmdAdd = nullptr, *cmdUpdate = nullptr, *cmdEdit = nullptr, *cmdCancel = nullptr;
    QPushButton *cmdDelete = nullptr, *cmdRefresh = nullptr, *cmdClose = nullptr;
    QPushButton *cmdFirst = nullptr, *cmdPrevious = nullptr, *cmdNext = nullptr, *cmdLast = nullptr;

    virtual void Form_Load();
    virtual void Form_Activate();
    void Form_KeyDown(int key, Qt::KeyboardModifiers shift);
    virtual void cmdAdd_Click();
    virtual void cmdEdit_Click();
    virtual void cmdUpdate_Click();
    virtual void cmdCancel_Click();
    virtual void cmdDelete_Click();
    virtual void cmdRefresh_Click();
    virtual void cmdClose_Click();
    void cmdFirst_Click();
    void cmdLast_Click();
    void cmdNext_Click();
    void cmdPrevious_Click();

protected:
    QString procedure(const QString &name) const;
    void SetButtons(bool browse);
    virtual void adoPrimaryRS_MoveComplete();
    bool hasRecords() const;
    virtual void adoPrimaryRS_WillChangeRecord() {}
    // Runs after the recordset is attached at load.
    virtual void afterLoad() {}
    // A box the user left.
    virtual void txtFields_LostFocus(int) {}
    // Writes what the user typed into the recordset; false (and the status line says why)
    // when a box holds something its column cannot take.
    bool flushEdits();
    // Tells the user why a save failed and keeps the window as it is.
    void saveFailed(const QString &why);
    // Writes what was typed and every pending change; false (and the status line says why)
    // when nothing could be saved.
    bool saveChanges(Trap &trap);
    void showCurrentRecord();
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

    AppValues &m_values;
    RecordFormSpec m_spec;
    std::unique_ptr<Connection> m_connection;
    std::unique_ptr<Recordset> m_rs;
    bool m_editFlag = false;
    bool m_addFlag = false;
    Recordset::Bookmark m_savedPosition = 0;
    QMap<int, QWidget *> m_boxes;
    QMap<int, QLabel *> m_labels;
    QMap<int, QPushButton *> m_labelButtons;
    // Where subclasses add their own controls.
    QVBoxLayout *m_outer = nullptr;
    QGridLayout *m_groupsGrid = nullptr;
    QGridLayout *m_buttonsGrid = nullptr;
    // Makes the main recordset on the window's connection, its moves and changes tied to the window.
    void attachPrimary();
    // Opens the connection on the catalogue and the main recordset; false when either fails.
    bool openPrimary(Trap &trap);
    void showLoadFailure(const Trap &trap);
    QMap<int, QString> m_columnOf;
    QMap<int, FieldFormat> m_formatOf;
    QSet<int> m_dirty;
    bool m_showing = false;
    bool m_activated = false;

private:
    void buildLayout();
    QString display(int index, const QVariant &value) const;
    void markDirty(int index);
};

} // namespace tavro
