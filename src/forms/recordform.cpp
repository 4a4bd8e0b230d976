/*
 * Implements a record window driven by a RecordFormSpec. buildLayout makes one box per field in
 * grouped frames, plus navigation and command buttons. load opens a Connection and a Recordset on
 * the spec's statement. Each recordset move emits moveComplete, which refills the boxes and then
 * runs recordMoved and afterMove; while a Passing guard is alive, that step waits for the last
 * guard to end. Typing marks boxes in m_dirty, and leaveRecord writes and saves them before any
 * move, refresh or close. Read-only catalogues, login rights and unreadable records each disable
 * or refuse the commands that would write.
 */
#include "forms/recordform.h"

#include "base/widgets/commanddenial.h"

#include "base/appvalues.h"
#include "base/widgets/childwindow.h"
#include "data/connection.h"
#include "data/history.h"
#include "base/errors.h"
#include "base/widgets/prompts.h"
#include "data/values.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace tavro {

namespace {
// The procedure names the error log gives this window's commands, by function: the log reads
// as it always has.
namespace logged {
// Each name is passed with the form's name to formProcedure before a Trap uses it.
constexpr char load[] = "Form_Load";
constexpr char beforeRecordChange[] = "adoPrimaryRS_WillChangeRecord";
constexpr char recordMoved[] = "adoPrimaryRS_MoveComplete";
constexpr char activate[] = "Form_Activate";
constexpr char addRecord[] = "cmdAdd_Click";
constexpr char editRecord[] = "cmdEdit_Click";
constexpr char updateRecord[] = "cmdUpdate_Click";
constexpr char cancelEdit[] = "cmdCancel_Click";
constexpr char deleteRecord[] = "cmdDelete_Click";
constexpr char refresh[] = "cmdRefresh_Click";
constexpr char closeWindow[] = "cmdClose_Click";
constexpr char moveFirst[] = "cmdFirst_Click";
constexpr char moveLast[] = "cmdLast_Click";
constexpr char moveNext[] = "cmdNext_Click";
constexpr char movePrevious[] = "cmdPrevious_Click";
constexpr char handleKey[] = "Form_KeyDown";
} // namespace logged

} // namespace

// Builds every widget at once; the connection and recordset exist only after load calls
// openRecordsets.
RecordForm::RecordForm(AppValues &values, RecordFormSpec design, QWidget *parent)
    : QWidget(parent), m_values(values), m_spec(std::move(design))
{
    setObjectName(m_spec.formName);
    setWindowTitle(m_spec.caption);
    // Closing the window destroys it, which is why the destructor cuts the boxes' links back to
    // it.
    setAttribute(Qt::WA_DeleteOnClose);
    buildLayout();
}

RecordForm::~RecordForm()
{
    // The boxes outlive this part of the window while QWidget deletes them; they must not
    // call back into it.
    for (QWidget *box : std::as_const(m_boxes)) {
        box->removeEventFilter(this);
        box->disconnect(this);
    }
    // The recordset goes before the connection it reads through.
    m_rs.reset();
    m_connection.reset();
}

QString RecordForm::procedure(const QString &name) const
{
    return formProcedure(m_spec.formName, name);
}

// Frames come first, then fields into them, then the navigation row and the command grid. Boxes
// are keyed by the field's index in m_boxes, m_columnOf and m_formatOf, and every other method
// looks them up by that index.
void RecordForm::buildLayout()
{
    auto *outer = new QVBoxLayout(this);
    m_outer = outer;
    QMap<QString, QFormLayout *> groupLayouts;
    auto *groupsGrid = new QGridLayout;
    m_groupsGrid = groupsGrid;
    int placed = 0;
    QWidget *notesGroup = nullptr;
    QHBoxLayout *statusExtras = new QHBoxLayout;

    // Returns the group's form layout, creating its frame on first use. A group holding a
    // multi-line field becomes the notes frame, placed below the grid with stretch; other groups
    // fill the grid left to right, so the fourth plain group (placed 3) goes to row 1, column 0.
    auto groupFor = [&](const QString &group) -> QFormLayout * {
        if (auto *f = groupLayouts.value(group))
            return f;
        auto *box = new QGroupBox(group, this);
        // Spaces become underscores in the object name, so a group "Sale Price" gives
        // Frame_Sale_Price.
        box->setObjectName(QStringLiteral("Frame_") + QString(group).replace(QLatin1Char(' '), QLatin1Char('_')));
        auto *form = new QFormLayout(box);
        form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
        groupLayouts.insert(group, form);
        bool multi = false;
        for (const FieldSpec &f : std::as_const(m_spec.fields))
            if (f.group == group && f.format == FieldFormat::MultiLine)
                multi = true;
        if (multi) {
            notesGroup = box;
        } else {
            // Side by side, three to a row, so the window stays short enough to fit the frame.
            groupsGrid->addWidget(box, placed / 3, placed % 3, Qt::AlignTop);
            ++placed;
        }
        return form;
    };
    // Groups appear in the declared order.
    for (const QString &g : std::as_const(m_spec.groups))
        if (g != QLatin1String("status"))
            groupFor(g);

    // Each field gets one box by its format: a check box, a multi-line text box, or a line box for
    // every other format.
    for (const FieldSpec &f : std::as_const(m_spec.fields)) {
        QWidget *box = nullptr;
        const int index = f.index;
        if (f.format == FieldFormat::CheckBox) {
            auto *check = new QCheckBox(this);
            check->setObjectName(QStringLiteral("chkFields_%1").arg(index));
            // A check box counts as typed on click only, so setChecked while a record is shown
            // never marks it dirty.
            connect(check, &QCheckBox::clicked, this, [this, index] { markDirty(index); });
            box = check;
        } else if (f.format == FieldFormat::MultiLine) {
            auto *edit = new QPlainTextEdit(this);
            edit->setObjectName(QStringLiteral("txtFields_%1").arg(index));
            edit->setTabChangesFocus(true);
            edit->setMinimumHeight(60);
            edit->setMaximumHeight(110);  // notes scroll rather than push the buttons out of sight
            // textChanged also fires when showCurrentRecord fills the box; m_showing keeps those
            // fills out of m_dirty.
            connect(edit, &QPlainTextEdit::textChanged, this, [this, index] {
                if (!m_showing)
                    markDirty(index);
            });
            box = edit;
        } else {
            auto *edit = new QLineEdit(this);
            edit->setObjectName(QStringLiteral("txtFields_%1").arg(index));
            if (f.format == FieldFormat::Password) {
                edit->setEchoMode(QLineEdit::Password);
                edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
            }
            // textEdited fires only on user typing, so a programmatic setText leaves m_dirty
            // alone; setFieldText marks the field itself.
            connect(edit, &QLineEdit::textEdited, this, [this, index] { markDirty(index); });
            // These give the window a per-index hook when the user leaves a line box and whenever
            // its text changes by any means.
            connect(edit, &QLineEdit::editingFinished, this, [this, index] { fieldLeft(index); });
            connect(edit, &QLineEdit::textChanged, this, [this, index] { fieldChanged(index); });
            box = edit;
        }
        // Screen readers get the label, or the column name when the field has none.
        box->setAccessibleName(f.label.isEmpty() ? f.column : f.label);
        // Every box is filtered by this window, so eventFilter sees its keys and its focus loss.
        box->installEventFilter(this);
        m_boxes.insert(index, box);
        m_columnOf.insert(index, f.column);
        m_formatOf.insert(index, f.format);

        QLabel *label = nullptr;
        QPushButton *labelButton = nullptr;
        // A field with labelButton gets a button where its label would be; only plain labels are
        // made buddies of their box.
        if (!f.labelButton.isEmpty()) {
            labelButton = new QPushButton(f.label, this);
            labelButton->setObjectName(f.labelButton);
            labelButton->installEventFilter(this);
            m_labelButtons.insert(index, labelButton);
        } else if (!f.label.isEmpty()) {
            label = new QLabel(f.label, this);
            label->setObjectName(QStringLiteral("lblLabels_%1").arg(index));
            label->setBuddy(box);
            m_labels.insert(index, label);
        }
        // Fields of the status group go into no frame: they join the navigation row after the move
        // buttons, each box at most 70 wide.
        if (f.group == QLatin1String("status")) {
            if (label)
                statusExtras->addWidget(label);
            box->setMaximumWidth(70);
            statusExtras->addWidget(box);
        } else {
            QFormLayout *form = groupFor(f.group);
            if (label)
                form->addRow(label, box);
            else if (labelButton)
                form->addRow(labelButton, box);
            else
                form->addRow(box);
        }
    }
    outer->addLayout(groupsGrid);
    if (notesGroup)
        outer->addWidget(notesGroup, 1);

    // Creates the button into the given member, names it, and filters its keys too; it returns the
    // button so calls can chain setIcon.
    auto button = [this](QPushButton *&b, const char *name, const QString &caption) {
        b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        b->installEventFilter(this);
        return b;
    };
    button(cmdFirst, "cmdFirst", QString())->setIcon(style()->standardIcon(QStyle::SP_MediaSkipBackward));
    button(cmdPrevious, "cmdPrevious", QString())->setIcon(style()->standardIcon(QStyle::SP_MediaSeekBackward));
    button(cmdNext, "cmdNext", QString())->setIcon(style()->standardIcon(QStyle::SP_MediaSeekForward));
    button(cmdLast, "cmdLast", QString())->setIcon(style()->standardIcon(QStyle::SP_MediaSkipForward));
    cmdFirst->setAccessibleName(QStringLiteral("First record"));
    cmdPrevious->setAccessibleName(QStringLiteral("Previous record"));
    cmdNext->setAccessibleName(QStringLiteral("Next record"));
    cmdLast->setAccessibleName(QStringLiteral("Last record"));
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setFrameShape(QFrame::StyledPanel);
    lblStatus->setFrameShadow(QFrame::Sunken);
    lblStatus->setMinimumWidth(200);
    lblStatus->setWordWrap(true);
    auto *nav = new QHBoxLayout;
    nav->addWidget(cmdFirst);
    nav->addWidget(cmdPrevious);
    nav->addWidget(lblStatus, 1);
    nav->addWidget(cmdNext);
    nav->addWidget(cmdLast);
    nav->addLayout(statusExtras);
    outer->addLayout(nav);

    auto *buttons = new QGridLayout;
    // Add and Update share one place, as do Edit and Cancel.
    buttons->addWidget(button(cmdAdd, "cmdAdd", QStringLiteral("&Add")), 0, 0);
    // Update and Cancel start hidden; setButtons swaps each pair by visibility, since each pair
    // sits in the same grid cell.
    buttons->addWidget(button(cmdUpdate, "cmdUpdate", QStringLiteral("&Update")), 0, 0);
    buttons->addWidget(button(cmdEdit, "cmdEdit", QStringLiteral("&Edit")), 0, 1);
    buttons->addWidget(button(cmdCancel, "cmdCancel", QStringLiteral("&Cancel")), 0, 1);
    buttons->addWidget(button(cmdDelete, "cmdDelete", QStringLiteral("&Delete")), 0, 2);
    buttons->addWidget(button(cmdRefresh, "cmdRefresh", QStringLiteral("&Refresh")), 0, 3);
    buttons->addWidget(button(cmdHistory, "cmdHistory", QStringLiteral("&History")), 0, 4);
    buttons->addWidget(button(cmdClose, "cmdClose", QStringLiteral("&Close")), 0, 5);
    cmdUpdate->hide();
    cmdCancel->hide();
    outer->addLayout(buttons);

    connect(cmdAdd, &QPushButton::clicked, this, &RecordForm::addRecord);
    connect(cmdUpdate, &QPushButton::clicked, this, &RecordForm::updateRecord);
    connect(cmdEdit, &QPushButton::clicked, this, &RecordForm::editRecord);
    connect(cmdCancel, &QPushButton::clicked, this, &RecordForm::cancelEdit);
    connect(cmdDelete, &QPushButton::clicked, this, &RecordForm::deleteRecord);
    connect(cmdRefresh, &QPushButton::clicked, this, &RecordForm::refresh);
    connect(cmdClose, &QPushButton::clicked, this, &RecordForm::closeWindow);
    connect(cmdHistory, &QPushButton::clicked, this, &RecordForm::showHistory);
    connect(cmdFirst, &QPushButton::clicked, this, &RecordForm::moveFirst);
    connect(cmdPrevious, &QPushButton::clicked, this, &RecordForm::movePrevious);
    connect(cmdNext, &QPushButton::clicked, this, &RecordForm::moveNext);
    connect(cmdLast, &QPushButton::clicked, this, &RecordForm::moveLast);
}

// Opens the recordset, then runs afterLoad, then applies the read-only state and the rights. On
// failure the window stays open with its record commands disabled and the reason in its status
// line.
void RecordForm::load()
{
    // Trap runs each lambda given to it under this procedure name. Its result tests false when the
    // lambda failed, and lastDescription keeps the reason.
    Trap trap(procedure(logged::load));
    // The wait cursor stays until activate or closeEvent unsets it.
    setCursor(Qt::WaitCursor);
    if (!openRecordsets(trap)) {
        showLoadFailure(trap);
        return;
    }
    trap([&] { afterLoad(); });
    showReadOnly();
    // Only the records the catalogue keeps a history of have one to show.
    if (m_rs && m_rs->isOpen() && !History::followedTables().contains(m_rs->table()))
        cmdHistory->hide();
    applyRights();
}

// One opener is shared by all record windows; while it is empty, the History button does nothing.
RecordForm::HistoryOpener &RecordForm::historyOpener()
{
    static HistoryOpener opener;
    return opener;
}

void RecordForm::showHistory()
{
    Trap trap(procedure(QStringLiteral("cmdHistory_Click")));
    // There must be a current row: at BOF or EOF there is no record whose history could be shown.
    if (!m_rs || !m_rs->isOpen() || m_rs->bof() || m_rs->eof() || !historyOpener())
        return;
    QString name;
    qint64 key = 0;
    if (!trap([&] {
            key = m_rs->bookmark();
            // Only Products records pass their StockNo to recordName; other tables pass an empty
            // stock number.
            const QString stockNo = m_rs->table() == QLatin1String("Products") ? m_rs->value(QStringLiteral("StockNo")).toString() : QString();
            name = History::recordName(m_rs->table(), key, stockNo);
        }))
        return;
    trap([&] { historyOpener()(this, m_rs->table(), key, name); });
}

// Acts only once a recordset is open, since rights are checked against that recordset's table.
void RecordForm::applyRights()
{
    if (!m_connection || !m_rs || !m_rs->isOpen())
        return;
    const Rights &rights = m_connection->rights();
    const QString table = m_rs->table();
    if (!rights.mayReadHistory())
        denyCommand(cmdHistory, rights.mayNot(QStringLiteral("read the catalogue's history")));
    // A box the login may not read shows it cannot, rather than an empty value.
    for (const FieldSpec &f : std::as_const(m_spec.fields)) {
        QWidget *box = m_boxes.value(f.index);
        // Boxes with no column and columns the login may read are left as they are.
        if (!box || f.column.isEmpty() || rights.mayRead(table, f.column))
            continue;
        box->setEnabled(false);
        // The label's colon is dropped, so the label "Cost:" gives the text "see Cost".
        box->setToolTip(rights.mayNot(QStringLiteral("see %1").arg(f.label.isEmpty() ? f.column : QString(f.label).remove(QLatin1Char(':')))));
        if (auto *line = qobject_cast<QLineEdit *>(box))
            line->setPlaceholderText(QStringLiteral("(not for your login)"));
    }
    if (!rights.mayAdd(table))
        denyCommand(cmdAdd, rights.mayNot(QStringLiteral("add a %1").arg(m_spec.recordName)));
    if (!rights.mayEdit(table))
        denyCommand(cmdEdit, rights.mayNot(QStringLiteral("change a %1").arg(m_spec.recordName)));
    if (!rights.mayDelete(table))
        denyCommand(cmdDelete, rights.mayNot(QStringLiteral("delete a %1").arg(m_spec.recordName)));
    denyWindowCommands(rights);
}

bool RecordForm::openRecordsets(Trap &trap) { return openPrimary(trap); }

namespace {
const QString kReadOnly = QStringLiteral("The catalogue is read-only: nothing can be saved in it.");
// What the user can do about a record the server could not give.
const QString kWhenServerIsBack = QStringLiteral(" Move again or press Refresh when the server is back.");
}

// Locks every box and tells the user once per catalogue path.
void RecordForm::showReadOnly()
{
    if (!m_connection || !m_connection->isReadOnly())
        return;
    lblStatus->setText(kReadOnly);
    for (QWidget *box : std::as_const(m_boxes)) {
        if (auto *line = qobject_cast<QLineEdit *>(box))
            line->setReadOnly(true);
        else if (auto *text = qobject_cast<QPlainTextEdit *>(box))
            text->setReadOnly(true);
        else if (auto *check = qobject_cast<QCheckBox *>(box))
            check->setEnabled(false);
    }
    // readOnlyToldFor lives in the shared AppValues, so a second window on the same file shows no
    // message.
    if (m_values.readOnlyToldFor != m_connection->path() && m_values.prompts) {
        m_values.readOnlyToldFor = m_connection->path();
        m_values.prompts->message(this,
                                  QStringLiteral("The catalogue \"%1\" is read-only: its file or its folder cannot be written. You can "
                                                 "look at everything in it, but nothing can be saved in it.")
                                      .arg(m_connection->path()),
                                  Prompts::OkOnly | Prompts::Information);
    }
}

// Returns true and sets the status when the command must not write; callers then return at once.
bool RecordForm::refuseWhenReadOnly()
{
    if (!m_connection || !m_connection->isReadOnly())
        return false;
    lblStatus->setText(kReadOnly);
    return true;
}

// Wires a new recordset to this window; it runs each time openPrimary replaces the recordset.
void RecordForm::attachPrimary()
{
    m_rs = std::make_unique<Recordset>(*m_connection);
    m_rs->setRecordName(m_spec.recordName);
    connect(m_rs.get(), &Recordset::moveComplete, this, [this] {
        // Bound boxes follow the record whatever the window's own handler does.
        showCurrentRecord();
        // Inside a Passing guard, the move is only noted; ~Passing runs moveCompleted once when
        // the last guard ends. A save followed by moveLast therefore gives one recordMoved, not
        // two.
        if (m_passing > 0)
            m_movedWhilePassing = true;
        else
            moveCompleted();
    });
    connect(m_rs.get(), &Recordset::willChangeRecord, this, [this] {
        Trap t(procedure(logged::beforeRecordChange));
        t([&] { beforeRecordChange(); });
    });
}

void RecordForm::showLoadFailure(const Trap &trap)
{
    // A window without a catalogue offers no record commands.
    for (QPushButton *b : {cmdAdd, cmdRefresh})
        b->setEnabled(false);
    // Nothing to show; say why in the window itself rather than leave it blank.
    showCurrentRecord();
    // With no open recordset there are no records, so this disables the move, Edit and Delete
    // buttons before the next line puts the reason in the status.
    recordMoved();
    lblStatus->setText(trap.lastDescription());
}

// Each step runs in its own trap, so a failing recordMoved still lets afterMove run.
void RecordForm::moveCompleted()
{
    Trap t(procedure(logged::recordMoved));
    t([&] { recordMoved(); });
    t([&] { afterMove(); });
}

// Guards nest: m_passing counts live guards, and only the end of the outermost one can fire the
// deferred moveCompleted.
RecordForm::Passing::Passing(RecordForm &form) : m_form(&form) { ++form.m_passing; }

RecordForm::Passing::~Passing()
{
    // The form may have been closed by what ran meanwhile.
    if (!m_form || --m_form->m_passing > 0 || !m_form->m_movedWhilePassing)
        return;
    m_form->m_movedWhilePassing = false;
    m_form->moveCompleted();
}

// The window's own catalogue once it has one; before its first open, the app-wide path.
QString RecordForm::cataloguePath() const { return m_catalogue.isEmpty() ? m_values.databasePath : m_catalogue; }

// Each call builds a fresh connection and recordset and drops anything typed. The result is true
// only when both the open and the query succeeded; the query is not tried once the open fails.
bool RecordForm::openPrimary(Trap &trap)
{
    // The old recordset goes before the connection it reads through.
    m_rs.reset();
    m_connection = std::make_unique<Connection>();
    attachPrimary();
    m_dirty.clear();
    // A window belongs to the catalogue it first opened; it reads that one again, whatever is
    // opened later.
    if (m_catalogue.isEmpty())
        m_catalogue = m_values.databasePath;
    return trap([&] { m_connection->open(m_catalogue); }) && trap([&] { m_rs->open(m_spec.statement); });
}

// Runs the window's onActivate under a trap, and clears the wait cursor that load set.
void RecordForm::activate()
{
    unsetCursor();
    Trap trap(procedure(logged::activate));
    trap([&] { onActivate(); });
}

void RecordForm::closeEvent(QCloseEvent *event)
{
    unsetCursor();
    // Nothing can have been typed in a catalogue that can only be read: whatever the window
    // itself set aside goes with it.
    if (m_connection && m_connection->isReadOnly() && hasTyped()) {
        m_dirty.clear();
        if (m_rs && m_rs->isOpen())
            m_rs->cancelUpdate();
    }
    // Closing leaves the record: what was typed is saved, or the window stays open and says why.
    if (hasTyped() && !leaveRecord()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

// Covers both boxes still marked dirty and values already written into the recordset but not yet
// saved, for example after a flush whose batch update failed.
bool RecordForm::hasTyped() const
{
    return !m_dirty.isEmpty() || (m_rs && m_rs->isOpen() && m_rs->hasChangedValues());
}

// Saves under the Update command's log name, inside a Passing guard so that the save's own moves
// report once.
bool RecordForm::leaveRecord()
{
    // Returns true when there is nothing to save, so callers can go on.
    if (!m_rs || !m_rs->isOpen() || !hasTyped())
        return true;
    Trap trap(procedure(logged::updateRecord));
    Passing passing(*this);
    if (!saveChanges(trap))
        return false;
    endEditing();
    return true;
}

// Searches from the first record; on no match it stays on the first record and returns false.
bool RecordForm::findFromFirst(const QString &criteria, const QString &name)
{
    Trap trap(procedure(name));
    if (!leaveRecord() || !m_rs || !m_rs->isOpen())
        return false;
    bool found = false;
    {
        Passing passing(*this);
        trap([&] {
            m_rs->moveFirst();
            m_rs->find(criteria);
            found = !m_rs->eof();
            if (!found)
                m_rs->moveFirst();
        });
    }
    // The guard has ended by here, so recordMoved's status text is set first and then replaced by
    // this message.
    if (!found)
        lblStatus->setText(QStringLiteral("No Matches Found"));
    return found;
}

void RecordForm::endEditing()
{
    m_editFlag = false;
    m_addFlag = false;
    setButtons(true);
}

// Formats a value by the field's declared format; anything other than money, date and percent is
// shown as text.
QString RecordForm::display(int index, const QVariant &value) const
{
    switch (m_formatOf.value(index)) {
    case FieldFormat::Money: return Values::displayText(ColumnKind::Money, value);
    case FieldFormat::Date: return Values::displayText(ColumnKind::Date, value);
    // A null percentage shows as empty rather than as a formatted zero.
    case FieldFormat::Percent: return value.isNull() ? QString() : Values::formatPercent(value.toDouble());
    default: return Values::displayText(ColumnKind::Text, value);
    }
}

namespace {
// A value longer than this is shown cut: laying out megabytes of text in a box takes minutes.
constexpr qsizetype kShownInLine = 4096;
// Multi-line boxes hold eight times the line-box limit before a value is cut.
constexpr qsizetype kShownInText = 32768;

// Keeps the first limit characters and adds a note giving the full length in the user's locale; a
// 5000-character value in a line box keeps 4096 plus the note.
QString shownCut(const QString &text, qsizetype limit)
{
    return text.left(limit)
        + QStringLiteral(" [...]\n(Cut here to be shown: the whole value has %1 characters. It is kept as it is, and cannot be "
                         "changed in this window.)")
              .arg(QLocale().toString(text.size()));
}
} // namespace

// Fills every bound box from the current row, with m_showing set so the fills mark nothing dirty.
// It ends by clearing m_dirty, so anything typed but not flushed is dropped.
void RecordForm::showCurrentRecord()
{
    m_showing = true;
    const bool hasRow = m_rs && m_rs->isOpen() && !m_rs->bof() && !m_rs->eof();
    const bool readOnly = m_connection && m_connection->isReadOnly();
    m_cut.clear();
    // The record is read whole before anything shows: a record that cannot be read (the server
    // is away) shows nothing at all, marked, rather than empty boxes that pass for the record.
    QString unreadable;
    if (hasRow) {
        try {
            // Reading column 0 probes the row; a failure marks the whole record unreadable and
            // logs it once.
            m_rs->value(0);
        } catch (const Failure &f) {
            unreadable = f.description();
            ReportError(procedure(logged::recordMoved), f.number(), f.description());
        }
    }
    markUnreadable(unreadable);
    for (auto it = m_boxes.cbegin(); it != m_boxes.cend(); ++it) {
        if (m_columnOf.value(it.key()).isEmpty())
            continue;   // a computed box: the window fills it
        QVariant value;
        if (hasRow && unreadable.isEmpty()) {
            // A failure on one column is silent and leaves that box empty.
            Trap::silent()([&] { value = m_rs->value(m_columnOf.value(it.key())); });
        }
        if (auto *check = qobject_cast<QCheckBox *>(it.value())) {
            // A check box is ticked for any non-null value that is not zero, such as 1 or -1.
            check->setChecked(!value.isNull() && value.toDouble() != 0);
        } else if (auto *edit = qobject_cast<QPlainTextEdit *>(it.value())) {
            const QString text = value.toString();
            const bool cut = text.size() > kShownInText;
            edit->setPlainText(cut ? shownCut(text, kShownInText) : text);
            // A cut box is read-only, so the note text can never be typed over the value.
            edit->setReadOnly(cut || readOnly);
            if (cut)
                m_cut.insert(it.key());
        } else if (auto *line = qobject_cast<QLineEdit *>(it.value())) {
            const QString text = display(it.key(), value);
            const bool cut = text.size() > kShownInLine;
            line->setText(cut ? shownCut(text, kShownInLine) : text);
            line->setReadOnly(cut || readOnly);
            line->setCursorPosition(0);   // a long value shows its start
            if (cut)
                m_cut.insert(it.key());
        }
    }
    m_dirty.clear();
    m_showing = false;
}

// Check boxes read as "True" or "False"; an index with no box gives an empty string.
QString RecordForm::fieldText(int index) const
{
    QWidget *box = m_boxes.value(index);
    if (auto *edit = qobject_cast<QPlainTextEdit *>(box))
        return edit->toPlainText();
    if (auto *line = qobject_cast<QLineEdit *>(box))
        return line->text();
    if (auto *check = qobject_cast<QCheckBox *>(box))
        return check->isChecked() ? QStringLiteral("True") : QStringLiteral("False");
    return QString();
}

// Marks the field dirty itself, since setText raises no textEdited. A check box is ticked by
// "true" in any letter case, or by "1".
void RecordForm::setFieldText(int index, const QString &text)
{
    QWidget *box = m_boxes.value(index);
    if (auto *edit = qobject_cast<QPlainTextEdit *>(box))
        edit->setPlainText(text);
    else if (auto *line = qobject_cast<QLineEdit *>(box))
        line->setText(text);
    else if (auto *check = qobject_cast<QCheckBox *>(box))
        check->setChecked(text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || text == QLatin1String("1"));
    markDirty(index);
}

// Boxes with no column are never marked, so flushEdits writes only bound columns.
void RecordForm::markDirty(int index)
{
    if (!m_columnOf.value(index).isEmpty())
        m_dirty.insert(index);
}

// Writes each dirty box into the current row without saving it. Each written index leaves m_dirty,
// so after a failure only the rest stay marked for the next try.
bool RecordForm::flushEdits()
{
    // With no current row there is nothing to write, and that counts as success.
    if (!m_rs || !m_rs->isOpen() || m_rs->bof() || m_rs->eof())
        return true;
    // Nothing shown in place of a record that could not be read is ever written over it.
    if (!m_unreadable.isEmpty() && !m_dirty.isEmpty()) {
        m_dirty.clear();
        lblStatus->setText(QStringLiteral("Nothing was saved: this record could not be read from the server, so its boxes do not hold it.")
                           + kWhenServerIsBack);
        return false;
    }
    // A copy, because the loop removes entries from m_dirty.
    const QList<int> dirty(m_dirty.cbegin(), m_dirty.cend());
    for (int index : dirty) {
        if (m_cut.contains(index))
            continue;   // the box shows part of the value; the value itself stays
        QVariant value;
        if (auto *check = qobject_cast<QCheckBox *>(m_boxes.value(index))) {
            value = check->isChecked();
        } else {
            QString text = fieldText(index);
            // A percentage typed as "7%" means 0.07, as the box shows it.
            if (m_formatOf.value(index) == FieldFormat::Percent && text.trimmed().endsWith(QLatin1Char('%'))) {
                // "7%" becomes 7 / 100 = 0.07, written as "0.07"; when the text before the % is no
                // number, the text is written as typed.
                if (const auto n = Values::toNumber(text.trimmed().chopped(1)))
                    text = QString::number(*n / 100.0, 'g', 15);
            }
            value = text;
        }
        try {
            m_rs->setValue(m_columnOf.value(index), value);
            m_dirty.remove(index);
        } catch (const Failure &f) {
            // The failing box gets focus, and the boxes after it in the loop stay unwritten.
            saveFailed(f.description());
            ReportError(procedure(logged::updateRecord), f.number(), f.description());
            if (QWidget *box = m_boxes.value(index))
                box->setFocus();
            return false;
        }
    }
    return true;
}

// Adds the prefix only once: a reason that already starts with it is shown as it is.
void RecordForm::saveFailed(const QString &why)
{
    QString text = why;
    if (!text.startsWith(QLatin1String("The record was not saved")))
        text = QStringLiteral("The record was not saved: ") + text;
    lblStatus->setText(text);
}

bool RecordForm::hasRecords() const { return m_rs && m_rs->isOpen() && m_rs->recordCount() > 0; }

// Does nothing unless the reason changed. Boxes are enabled only when there is no reason.
void RecordForm::markUnreadable(const QString &why)
{
    if (why == m_unreadable)
        return;
    m_unreadable = why;
    static const QString mark = QStringLiteral(" - server unreachable");
    QString caption = windowTitle();
    // The mark is stripped before it is added again, so the title never carries it twice.
    if (caption.endsWith(mark))
        caption.chop(mark.size());
    setWindowTitle(why.isEmpty() ? caption : caption + mark);
    // Boxes that show no record take no typing.
    for (QWidget *box : std::as_const(m_boxes))
        box->setEnabled(why.isEmpty());
}

// The status reads, for example, "Record: 3  of  10".
void RecordForm::recordMoved()
{
    if (!m_unreadable.isEmpty()) {
        // The reason in full is in the error log; the window says what the user can do.
        lblStatus->setText(QStringLiteral("Record %1 of %2 could not be read: the server cannot be reached. Nothing of it is shown.")
                               .arg(m_rs->absolutePosition())
                               .arg(m_rs->recordCount())
                           + kWhenServerIsBack);
        cmdEdit->setEnabled(false);
        cmdDelete->setEnabled(false);
        return;
    }
    const bool empty = !hasRecords();
    // The unreadable case above disables only Edit and Delete, so the user can still move and try
    // again.
    if (empty) {
        lblStatus->setText(QStringLiteral("NO CURRENT RECORDS"));
    } else {
        lblStatus->setText(QStringLiteral("Record: ") + QString::number(m_rs->absolutePosition()) + QStringLiteral("  of  ")
                           + QString::number(m_rs->recordCount()));
    }
    for (QPushButton *b : {cmdEdit, cmdDelete, cmdFirst, cmdLast, cmdPrevious, cmdNext})
        b->setEnabled(!empty);
}

// Browse mode shows Add, Edit, Delete, Close and Refresh and enables moving; edit mode shows only
// Update and Cancel in their places.
void RecordForm::setButtons(bool browse)
{
    cmdAdd->setVisible(browse);
    cmdEdit->setVisible(browse);
    cmdUpdate->setVisible(!browse);
    cmdCancel->setVisible(!browse);
    cmdDelete->setVisible(browse);
    cmdClose->setVisible(browse);
    cmdRefresh->setVisible(browse);
    // History shows only in browse mode and for tables History follows, matching what load hides.
    cmdHistory->setVisible(browse && m_rs && m_rs->isOpen() && History::followedTables().contains(m_rs->table()));
    cmdNext->setEnabled(browse);
    cmdFirst->setEnabled(browse);
    cmdLast->setEnabled(browse);
    cmdPrevious->setEnabled(browse);
}

// Saves the current record first, then remembers its bookmark so that Cancel can return there.
void RecordForm::addRecord()
{
    Trap trap(procedure(logged::addRecord));
    if (refuseWhenReadOnly() || !leaveRecord())
        return;
    // In an empty recordset, where BOF and EOF both hold, no bookmark is taken.
    trap([&] {
        if (!(m_rs->bof() && m_rs->eof()))
            m_savedPosition = m_rs->bookmark();
    });
    {
        Passing passing(*this);
        trap([&] { m_rs->addNew(); });
    }
    trap([&] {
        lblStatus->setText(QStringLiteral("Add record"));
        m_addFlag = true;
        setButtons(false);
    });
}

bool RecordForm::refuseWhenUnread()
{
    if (m_unreadable.isEmpty())
        return false;
    // The server may be back: the record is read again, and when it can be, the command goes on
    // on what it holds.
    if (m_dirty.isEmpty() && m_rs && m_rs->isOpen() && !m_rs->hasPendingChanges()) {
        showCurrentRecord();
        if (m_unreadable.isEmpty()) {
            // The record can now be read, so the status and buttons are refreshed as after a move.
            moveCompleted();
            return false;
        }
    }
    lblStatus->setText(QStringLiteral("This record could not be read from the server, so it cannot be changed.") + kWhenServerIsBack);
    return true;
}

// Edit mode changes only the buttons and the status; typing marks boxes at any time, and saving
// happens on Update or when the record is left.
void RecordForm::editRecord()
{
    Trap trap(procedure(logged::editRecord));
    if (refuseWhenReadOnly() || refuseWhenUnread())
        return;
    trap([&] {
        lblStatus->setText(QStringLiteral("Edit record"));
        m_editFlag = true;
        setButtons(false);
    });
}

// Flushes the boxes, then sends the batch. saveAlongside is handed the rows that were written, and
// afterChangesSaved runs only after both steps succeed.
bool RecordForm::saveChanges(Trap &trap)
{
    // A save that fails keeps the window in Add or Edit with what was typed, and says why.
    if (!flushEdits())
        return false;
    if (!trap([&] { m_rs->updateBatch([this](const QList<Recordset::WrittenRow> &rows) { saveAlongside(rows); }); })) {
        saveFailed(trap.lastDescription());
        return false;
    }
    afterChangesSaved();
    return true;
}

// The guard ends before afterSave, so recordMoved has already run by then.
void RecordForm::updateRecord()
{
    Trap trap(procedure(logged::updateRecord));
    const bool wasAdding = m_addFlag;
    {
        Passing passing(*this);
        if (!saveChanges(trap))
            return;
        // A new record is then shown by moving to the last row.
        if (wasAdding)
            trap([&] { m_rs->moveLast(); });
        trap([&] { endEditing(); });
    }
    afterSave(trap, wasAdding);
}

// Drops the typing and undoes the row's pending changes, then returns to where addRecord was
// called.
void RecordForm::cancelEdit()
{
    Trap trap(procedure(logged::cancelEdit));
    trap([&] { endEditing(); });
    m_dirty.clear();
    {
        Passing passing(*this);
        trap([&] { m_rs->cancelUpdate(); });
        trap([&] {
            // A bookmark of 0 or less means none was taken, so the first record is shown instead.
            if (m_savedPosition > 0)
                m_rs->setBookmark(m_savedPosition);
            else
                m_rs->moveFirst();
        });
    }
    trap([&] { afterCancel(); });
}

// The delete and the following moves all run under one guard, so they report as a single move.
void RecordForm::deleteRecord()
{
    Trap trap(procedure(logged::deleteRecord));
    if (refuseWhenReadOnly() || refuseWhenUnread())
        return;
    Passing passing(*this);
    trap([&] { m_rs->deleteCurrent(); });
    // Moves to the next row, or to the last one when the deleted row was at the end.
    trap([&] { m_rs->moveNext(); });
    trap([&] {
        if (m_rs->eof())
            m_rs->moveLast();
    });
}

// Saves what was typed, then reloads the rows from the catalogue.
void RecordForm::refresh()
{
    Trap trap(procedure(logged::refresh));
    if (!leaveRecord())
        return;
    trap([&] { m_rs->requery(); });
}

void RecordForm::closeWindow()
{
    Trap trap(procedure(logged::closeWindow));
    trap([&] { closeChildWindow(this); });
}

// A failed save keeps the window on this record, and no move is made.
void RecordForm::moveFirst()
{
    Trap trap(procedure(logged::moveFirst));
    if (!leaveRecord())
        return;
    trap([&] { m_rs->forgetRowsWrittenElsewhere(); });
    trap([&] { m_rs->moveFirst(); });
}

void RecordForm::moveLast()
{
    Trap trap(procedure(logged::moveLast));
    if (!leaveRecord())
        return;
    trap([&] { m_rs->forgetRowsWrittenElsewhere(); });
    trap([&] { m_rs->moveLast(); });
}

// Stepping past the last row lands on EOF, so the next step goes back onto the last row; Next at
// the end just stays there.
void RecordForm::moveNext()
{
    Trap trap(procedure(logged::moveNext));
    if (!leaveRecord())
        return;
    trap([&] { m_rs->forgetRowsWrittenElsewhere(); });
    Passing passing(*this);
    trap([&] {
        if (!m_rs->eof())
            m_rs->moveNext();
    });
    // Runs only when there are rows: an empty recordset stays at EOF.
    trap([&] {
        if (m_rs->eof() && m_rs->recordCount() > 0)
            m_rs->moveLast();
    });
}

// Mirrors moveNext: Previous on the first row leaves it on the first row.
void RecordForm::movePrevious()
{
    Trap trap(procedure(logged::movePrevious));
    if (!leaveRecord())
        return;
    trap([&] { m_rs->forgetRowsWrittenElsewhere(); });
    Passing passing(*this);
    trap([&] {
        if (!m_rs->bof())
            m_rs->movePrevious();
    });
    trap([&] {
        if (m_rs->bof() && m_rs->recordCount() > 0)
            m_rs->moveFirst();
    });
}

// Keys navigate only in browse mode, so arrows and Escape stay with the boxes while adding or
// editing.
void RecordForm::handleKey(int key, Qt::KeyboardModifiers shift)
{
    Trap trap(procedure(logged::handleKey));
    if (m_editFlag || m_addFlag)
        return;
    // True only for Ctrl alone: Ctrl+Up goes to the first record, but Ctrl+Shift+Up moves back
    // one.
    const bool ctrlOnly = (shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == Qt::ControlModifier;
    trap([&] {
        switch (key) {
        case Qt::Key_Escape: closeWindow(); break;
        case Qt::Key_End: moveLast(); break;
        case Qt::Key_Home: moveFirst(); break;
        case Qt::Key_Up:
        case Qt::Key_PageUp:
            if (ctrlOnly) moveFirst(); else movePrevious();
            break;
        case Qt::Key_Down:
        case Qt::Key_PageDown:
            if (ctrlOnly) moveLast(); else moveNext();
            break;
        default: break;
        }
    });
}

// Other keys still reach the box, so Home both moves to the first record and moves the cursor in
// the line box.
bool RecordForm::eventFilter(QObject *watched, QEvent *event)
{
    // The window sees keys before its controls do; the control still gets the key after.
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        handleKey(key->key(), key->modifiers());
        // Escape is consumed after closing, so no box acts on it.
        if (key->key() == Qt::Key_Escape)
            return true;
    }
    // Focus lost while a record is being shown is ignored. m_boxes.key gives -1 for a text box
    // that is not in the map.
    if (event->type() == QEvent::FocusOut && !m_showing) {
        // A multi-line box has no editingFinished; leaving it counts the same.
        if (auto *edit = qobject_cast<QPlainTextEdit *>(watched))
            fieldLeft(m_boxes.key(edit, -1));
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tavro
