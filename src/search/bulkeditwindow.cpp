/*
 * Builds the window for writing typed values into every product the last search found. The
 * constructor lays out one box per Products field, keyed by field index in m_boxes. Edits mark
 * m_changed. load() must run first: it makes m_connection and reads the found keys. Update Now
 * turns input() into column changes through BulkEdit::changes, which may throw before anything is
 * written, then applies them in batches with progress and cancel. Close during a run only sets
 * m_cancel, which the progress callback checks between batches.
 */
#include "search/bulkeditwindow.h"

#include "forms/bulkchange.h"

#include "base/appvalues.h"
#include "base/widgets/childwindow.h"
#include "data/connection.h"
#include "data/criteria.h"
#include "base/errors.h"
#include "base/widgets/hourglass.h"
#include "base/widgets/prompts.h"
#include "data/recordset.h"
#include "data/statement.h"
#include "forms/supplierwindow.h"
#include "base/widgets/waitfor.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavro {

namespace {
// The procedure names the error log gives this window's commands, by function: the log reads
// as it always has.
namespace logged {
constexpr char load[] = "form_load";
constexpr char updateFoundProducts[] = "command1_Click";
constexpr char closeWindow[] = "command2_Click";
} // namespace logged

// Each Trap below is given the name formProcedure builds from the Products form and one of the
// logged names.
QString procedure(const char *name) { return formProcedure(QStringLiteral("Products"), QLatin1String(name)); }

// index is the field's position in the Products table, as BulkEditInput and BulkEdit use it; the
// array's order is the on-screen order.
struct Field { int index; const char *label; };
const Field kFields[] = {
    {2, "Stock #:"}, {3, "Name:"}, {4, "Desc:"}, {5, "Page:"}, {1, "Supplier:"}, {6, "Packaging:"},
    {7, "Cost 1:"}, {8, "Cost 2:"}, {9, "Cost 3:"}, {10, "Cost 4:"}, {11, "Cost 5:"}, {12, "Retail:"},
    {13, "Sales Price:"}, {14, "Weight:"}, {15, "Min Ord W:"}, {16, "Min Ord R:"}, {17, "Picture Path:"},
    {18, "Catagory:"}, {20, "Stock Status:"}, {23, "Inventory:"}, {24, "On Order:"}, {25, "Re-Order:"},
    {26, "No Sold:"}, {27, "Shiping 1:"}, {28, "Shiping 2:"}, {19, "On Special:"}, {21, "Disco:"},
    {22, "Orderable:"}, {30, "Taxable:"}, {29, "Notes:"},
};
} // namespace

BulkEditWindow::BulkEditWindow(AppValues &values, QWidget *parent) : QWidget(parent), m_values(values)
{
    setObjectName(QStringLiteral("EditProd"));
    setWindowTitle(QStringLiteral("Edit Products Fields"));
    setAttribute(Qt::WA_DeleteOnClose);

    auto *grid = new QGridLayout;
    int n = 0;
    QWidget *notesBox = nullptr;
    QLabel *notesLabel = nullptr;
    // n counts only the boxes placed in the grid; the notes box (29) is kept aside and given its
    // own row below it.
    for (const Field &f : kFields) {
        QWidget *box;
        if (BulkEdit::isYesNo(f.index)) {
            auto *check = new QCheckBox(this);
            check->setObjectName(QStringLiteral("chkFields_%1").arg(f.index));
            // clicked comes from the user or from click() in typeInto, so a box ticked and
            // unticked again stays marked and its unticked state is written.
            connect(check, &QCheckBox::clicked, this, [this, i = f.index] { m_changed[i] = true; });
            box = check;
        } else if (f.index == 29) {
            auto *edit = new QPlainTextEdit(this);
            edit->setObjectName(QStringLiteral("txtFields_29"));
            edit->setTabChangesFocus(true);
            edit->setMaximumHeight(90);
            // textChanged also fires when the text is set from code; an emptied box does not mark
            // the field, though an earlier mark stays.
            connect(edit, &QPlainTextEdit::textChanged, this, [this, edit] {
                if (!m_filling && !edit->toPlainText().isEmpty())
                    m_changed[29] = true;
            });
            box = edit;
        } else {
            auto *edit = new QLineEdit(this);
            edit->setObjectName(QStringLiteral("txtFields_%1").arg(f.index));
            if (f.index == 2) {
                edit->setReadOnly(true);  // shows the first product found; never written
            } else {
                // textEdited fires only for the user's own edits, not for setText, so typeInto
                // marks the field itself. Emptying a box keeps its mark; BulkEdit::changes then
                // skips it unless blanks are included.
                connect(edit, &QLineEdit::textEdited, this, [this, i = f.index](const QString &t) {
                    if (!t.isEmpty())
                        m_changed[i] = true;
                });
            }
            if (f.index == 13)
                edit->setToolTip(QStringLiteral("Enter A % After The Amount, To Make It That Percentage Off The Retail Price! Like: 50%"));
            // Leaving the picture path box runs its checks and asks for the picture extension.
            if (f.index == 17)
                connect(edit, &QLineEdit::editingFinished, this, [this] { fieldLeft(17); });
            box = edit;
        }
        auto *label = new QLabel(QString::fromLatin1(f.label), this);
        label->setObjectName(QStringLiteral("lblLabels_%1").arg(f.index));
        label->setBuddy(box);
        m_boxes.insert(f.index, box);
        if (f.index == 29) {
            notesBox = box;
            notesLabel = label;
            continue;
        }
        // Ten rows per column pair: n = 13 goes to row 3, columns 2 and 3; the 29 grid fields fill
        // n = 0 to 28.
        const int row = n % 10, column = (n / 10) * 2;
        grid->addWidget(label, row, column);
        grid->addWidget(box, row, column + 1);
        ++n;
    }
    // Check1 feeds includeBlank and Check2 feeds clearNotes in input().
    Check1 = new QCheckBox(QStringLiteral("Check To Include ALL Blank Fields   (This Will Erase Any Data In Those Field)"), this);
    Check1->setObjectName(QStringLiteral("Check1"));
    Check2 = new QCheckBox(QStringLiteral("Clear Notes"), this);
    Check2->setObjectName(QStringLiteral("Check2"));
    connect(Check2, &QCheckBox::clicked, this, &BulkEditWindow::clearNotesToggled);
    Command1 = new QPushButton(QStringLiteral("Update Now"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command2 = new QPushButton(QStringLiteral("Close"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFrameShape(QFrame::StyledPanel);
    Label1->setFrameShadow(QFrame::Sunken);
    connect(Command1, &QPushButton::clicked, this, &BulkEditWindow::updateFoundProducts);
    connect(Command2, &QPushButton::clicked, this, &BulkEditWindow::closeWindow);

    auto *notes = new QHBoxLayout;
    notes->addWidget(notesLabel);
    notes->addWidget(notesBox, 1);
    auto *options = new QHBoxLayout;
    options->addWidget(Check2);
    options->addWidget(Check1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Label1, 1);
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(notes);
    layout->addLayout(options);
    layout->addLayout(buttons);
}

BulkEditWindow::~BulkEditWindow()
{
    // The base destructor deletes the boxes after this body; disconnecting first keeps signals
    // they send while going away from reaching the lambdas, which use this window's members.
    for (QWidget *box : std::as_const(m_boxes))
        box->disconnect(this);
}

// Null for a text box or an index with no box.
QCheckBox *BulkEditWindow::chkFields(int index) const { return qobject_cast<QCheckBox *>(m_boxes.value(index)); }

// Empty for check boxes and for indexes with no box, so input() gets empty text for yes/no fields.
QString BulkEditWindow::text(int index) const
{
    QWidget *box = m_boxes.value(index);
    if (auto *edit = qobject_cast<QPlainTextEdit *>(box))
        return edit->toPlainText();
    if (auto *line = qobject_cast<QLineEdit *>(box))
        return line->text();
    return QString();
}

// The text is ignored for check boxes: click() toggles the box, and its clicked signal marks the
// field. The notes box is marked through its textChanged handler. The stock number (2) is never
// marked.
void BulkEditWindow::typeInto(int index, const QString &t)
{
    QWidget *box = m_boxes.value(index);
    if (auto *edit = qobject_cast<QPlainTextEdit *>(box)) {
        edit->setPlainText(t);
    } else if (auto *line = qobject_cast<QLineEdit *>(box)) {
        line->setText(t);
        if (!t.isEmpty() && index != 2)
            m_changed[index] = true;
        if (index == 17)
            fieldLeft(17);
    } else if (auto *check = chkFields(index)) {
        check->click();
    }
}

void BulkEditWindow::load()
{
    // trap returns false when its function throws, keeping the description for lastDescription().
    Trap trap(procedure(logged::load));
    Hourglass hourglass;
    m_cancel = false;
    m_changed.fill(false);
    // A new connection replaces any earlier one, so load can be run again.
    m_connection = std::make_unique<Connection>();
    // Without a catalogue or with a search it cannot use, the window says so and changes nothing.
    if (!trap([&] { m_connection->open(m_values.databasePath); }) || !trap([&] { readProducts(); })) {
        m_keys.clear();
        Label1->setText(QStringLiteral("No products can be changed: ") + trap.lastDescription());
    }
}

void BulkEditWindow::readProducts()
{
    // The condition and keys come from the application's current search filter; an empty condition
    // means no WHERE clause and so every product.
    const SqlCondition where = productsOfSearch(m_values.searchFilter, *m_connection);
    BulkUpdate update(*m_connection, QStringLiteral("Products"));
    m_keys = update.keys(where);
    // The box shows the first of the found products in stock-number order.
    QString first;
    if (!m_keys.isEmpty()) {
        StatementRun q(*m_connection,
                       QStringLiteral("SELECT StockNo FROM Products%1 ORDER BY StockNo LIMIT 1")
                           .arg(where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.sql),
                       where.binds, QStringLiteral("reading the products"));
        // With no keys the query is skipped and the stock number box is emptied.
        if (q.next())
            first = q.value(0).toString();
    }
    if (auto *box = qobject_cast<QLineEdit *>(m_boxes.value(2)))
        box->setText(first);
    Label1->setText(QStringLiteral("%1 products will be changed").arg(m_keys.size()));
}

void BulkEditWindow::clearNotesToggled()
{
    // Only ticking marks the notes; unticking leaves the mark, and the typed notes are then
    // appended rather than replacing them.
    if (Check2->isChecked())
        m_changed[29] = true;
}

void BulkEditWindow::fieldLeft(int index)
{
    if (index == 17 && !text(17).isEmpty())
        pictureFolderCheck();
}

void BulkEditWindow::pictureFolderCheck()
{
    Prompts &ask = *m_values.prompts;
    const QString path = text(17);
    // Set first so that every early return leaves the run blocked: updateFoundProducts returns
    // silently until a valid extension is chosen.
    m_pictureNotReady = true;
    // An internet address only draws a warning; the checks below still run.
    if (path.contains(QLatin1String("://"))) {
        ask.message(this,
                    QStringLiteral("Since Your Using A Internet Address Make Sure To NOT Include The File Name!\r\n"
                                   "Also Don't Add A '/' At The End!\r\n"
                                   "Make Any Changes Now Before You Click The 'Update Now' Button!\r\n"
                                   "Like: http://www.yoursite.com/picturefolder/  or  ftp://ftp.yoursite.com/picturefolder/"),
                    Prompts::OkOnly | Prompts::Information);
    }
    if (path.endsWith(QLatin1Char('/'))) {
        ask.message(this, QStringLiteral("Right Now You Have A '/' At The End Of The Path You Typed...\r\n"
                                         "Please REMOVE It Before Clicking The 'Update Now' Button"),
                    Prompts::OkOnly | Prompts::Information);
        return;
    }
    const QString stockNo = text(2);
    // Compared without case against the first found stock number plus a dot: a stock number "AB12"
    // and path "C:\Pics\ab12.jpg" is rejected.
    if (!stockNo.isEmpty() && path.toUpper().contains(stockNo.toUpper() + QLatin1Char('.'))) {
        ask.message(this, QStringLiteral("You Have Included The File Name...\r\nPlease Remove It Before Clicking The 'Update Now' Button"),
                    Prompts::OkOnly | Prompts::Critical);
        return;
    }
    // A local folder gets its extension too, so the paths written name real picture files.
    while (true) {
        const QString answer = ask.input(this,
                                         QStringLiteral("Choose Picture Type '.jpg','.gif' or '.bmp' (Include The Period Before It!)\r\n"
                                                        "Be Sure To Type It Like One Of These!"),
                                         QStringLiteral("Choose File Type"), QStringLiteral(".jpg"));
        // An empty answer gives up and leaves the run blocked.
        if (answer.isEmpty())
            return;
        const QString upper = answer.toUpper();
        // Accepted in any case, but kept as typed, so ".Jpg" stays ".Jpg".
        if (upper == QLatin1String(".JPG") || upper == QLatin1String(".GIF") || upper == QLatin1String(".BMP")) {
            m_pictureExtension = answer;
            m_pictureNotReady = false;
            return;
        }
        ask.message(this, QStringLiteral("That Is NOT A Valid Extention, Try Again?"), Prompts::OkOnly | Prompts::Critical);
    }
}

BulkEditInput BulkEditWindow::input() const
{
    BulkEditInput in;
    // Index 0 of the arrays is never filled; fields run from 1 to 30.
    in.changed = m_changed;
    for (int i = 1; i <= 30; ++i) {
        in.text[i] = text(i);
        if (QCheckBox *check = chkFields(i))
            in.checked[i] = check->isChecked();
    }
    in.clearNotes = Check2->isChecked();
    in.includeBlank = Check1->isChecked();
    in.pictureExtension = m_pictureExtension;
    return in;
}

// Takes the name by reference: updateFoundProducts passes in.text[1], so the name finally chosen
// is the one written.
bool BulkEditWindow::checkSupplier(QString &name)
{
    Recordset suppliers(*m_connection);
    suppliers.open(QStringLiteral("select [SID],[Name] from Supplier"));
    if (suppliers.findFirst(QStringLiteral("Name = ") + Criteria::quote(name))) {
        // On a match the name is replaced by the spelling the Supplier record holds.
        name = suppliers.value(QStringLiteral("Name")).toString();
        return true;
    }
    Prompts &ask = *m_values.prompts;
    ask.message(this, QStringLiteral("Sorry, That Supplier Is NOT In The Data Base, ADD It Now Or Choose One"),
                Prompts::OkOnly | Prompts::Critical);
    // Yes takes the supplier, No shows the supplier window again, Cancel gives up.
    while (true) {
        // Each pick also shows the name in the supplier box, so the window matches what will be
        // written.
        const std::optional<QString> picked = SupplierWindow::pick(m_values, this, name);
        if (!picked)
            return false;   // the supplier window was closed without a choice
        name = *picked;
        if (auto *box = qobject_cast<QLineEdit *>(m_boxes.value(1)))
            box->setText(name);
        const Prompts::Answer answer
            = ask.message(this, QStringLiteral("Use This Supplier? \r\n\r\n") + name, Prompts::YesNoCancel | Prompts::Question);
        if (answer == Prompts::Yes)
            return true;
        if (answer != Prompts::No)
            return false;
    }
}

void BulkEditWindow::updateFoundProducts()
{
    Trap trap(procedure(logged::updateFoundProducts));
    // m_running guards against a second click arriving while yieldToEvents runs the event loop
    // during a run.
    if (m_pictureNotReady || m_running)
        return;
    m_running = true;
    Command2->setText(QStringLiteral("Cancel"));
    Command1->setEnabled(false);
    // finish puts the buttons back and clears m_running; every exit after this point calls it.
    auto finish = [&] {
        Command1->setEnabled(true);
        Command2->setText(QStringLiteral("Close"));
        m_running = false;
    };
    BulkEditInput in = input();
    QList<ColumnChange> changes;
    // The supplier check and the translation share one trap, so either failure is shown by the
    // message below and no change is written.
    const bool ready = trap([&] {
        BulkUpdate update(*m_connection, QStringLiteral("Products"));
        // The supplier is checked only when the box was touched and holds a name; an empty box
        // goes on to BulkEdit::changes as a blank.
        if (in.changed[1] && !in.text[1].isEmpty() && !checkSupplier(in.text[1]))
            throw Failure(ErrorNo::InvalidProcedureCall, QStringLiteral("no supplier was chosen."));
        changes = BulkEdit::changes(in, update);
    });
    if (!ready) {
        // A value that cannot go into its field stops the run before anything is written.
        m_values.prompts->message(this, QStringLiteral("Nothing was changed: ") + trap.lastDescription(), Prompts::OkOnly | Prompts::Exclamation);
        finish();
        return;
    }
    const int total = int(m_keys.size());
    int done = 0;
    bool failed = false;
    // Undoable: the catalogue as it was is kept first (or the user agrees to go on without).
    std::optional<BulkChange> change;
    // The undo copy is made only when rows would actually be written; refusing to proceed ends the
    // run untouched.
    if (total > 0 && !changes.isEmpty()) {
        change.emplace(m_values, this, *m_connection, QStringLiteral("Edit All Items"));
        if (!change->proceed()) {
            finish();
            return;
        }
    }
    BulkUpdate update(*m_connection, QStringLiteral("Products"));
    if (!changes.isEmpty()) {
        const bool committed = trap([&] {
            // A batch whose apply throws is recorded as failed and the next batch is still tried.
            update.inParts(m_keys, BulkUpdate::kBatchRows, [&](const QVector<qint64> &batch) {
                if (!trap([&] { update.apply(batch, changes); }))
                    failed = true;
            }, [&](int n) {
                done = n;
                if (change)
                    change->progress(done, total);
                Label1->setText(QStringLiteral("Updating Records: #%1 Of %2").arg(done).arg(total));
                yieldToEvents();
                if (m_cancel) {
                    m_cancel = false;
                    return false;
                }
                return true;
            }, m_connection->isServer() ? BulkUpdate::Commit::EachPart : BulkUpdate::Commit::EachSecond);
        });
        if (!committed)
            failed = true;
    }
    if (failed)
        Label1->setText(QStringLiteral("Some products could not be changed: ") + trap.lastDescription());
    // The keys are read again so the window shows the products the search finds after the changes.
    trap([&] { readProducts(); });
    if (!failed && total > 0)
        Label1->setText(QStringLiteral("Updating Records: #%1 Of %2").arg(done).arg(total));
    finish();
    // Marks are cleared but the boxes keep their text, so a later run writes only fields touched
    // again.
    m_changed.fill(false);
}

void BulkEditWindow::closeWindow()
{
    Trap trap(procedure(logged::closeWindow));
    // While a run goes on the button reads Cancel and only asks the run to stop.
    if (m_running) {
        m_cancel = true;
        return;
    }
    m_cancel = false;
    // Cleared before the window closes, as closeEvent does for a close from the title bar.
    m_values.bulkEditOpen = false;
    trap([&] { closeChildWindow(this); });
    yieldToEvents();
}

void BulkEditWindow::closeEvent(QCloseEvent *event)
{
    if (m_running) {
        // Closing in the middle of a run cancels it; the window closes when it has stopped.
        m_cancel = true;
        event->ignore();
        return;
    }
    m_values.bulkEditOpen = false;
    QWidget::closeEvent(event);
}

} // namespace tavro
