/*
 * Lists the catalogue's change history in a grid, filtered by person, dates and kind of change,
 * and exports or prunes it. The constructor only builds the widgets. load() opens the Connection,
 * checks the reader's rights and fills the person list, then calls showHistory(). showHistory()
 * turns the boxes into a History::Filter, queries History::read and keeps the result in m_entries,
 * which is what exportHistory() writes. A null m_connection, after a failed load or before any
 * load, makes showing and pruning do nothing. showRecord() must come before load(), because load()
 * and readFilter() depend on m_record.
 */
#include "shell/historywindow.h"

#include "base/appvalues.h"
#include "base/errors.h"
#include "base/widgets/commanddenial.h"
#include "base/widgets/prompts.h"
#include "data/connection.h"
#include "data/serverlink.h"
#include "data/values.h"
#include "import/tableexport.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tavro {

namespace {
// The %1 takes the handler's name, so each Trap is labelled with the procedure it guards.
const QString kProcedure = QStringLiteral("(Form) frmHistory::Sub %1");
// The grid and the export share these headings, so their order must match the cells that cellsOf
// returns; showHistory also picks out columns 3 to 5 by position.
const QStringList kHeadings{QStringLiteral("When"), QStringLiteral("Who"), QStringLiteral("Record"), QStringLiteral("Field"),
                            QStringLiteral("Before"), QStringLiteral("After"), QStringLiteral("Change")};

// A value as a cell shows it: one line, not too long (the export keeps it whole).
QString shownValue(const QString &text)
{
    QString one = text;
    // "\r\n" is replaced before "\n"; the other order would leave a stray "\r" before each
    // separator. For example, "a\r\nb" becomes "a / b".
    one.replace(QStringLiteral("\r\n"), QStringLiteral(" / ")).replace(QLatin1Char('\n'), QStringLiteral(" / "));
    // A 230-character value is shown as its first 200 characters plus "...".
    return one.size() > 200 ? one.left(200) + QStringLiteral("...") : one;
}

// With whole set, the export gets the full Before and After values; otherwise the grid gets the
// shortened ones. A "Bulk change" with rows 12 reads "Bulk change (12 records)", while a negative
// rows leaves the kind alone.
QStringList cellsOf(const History::Entry &e, bool whole)
{
    const auto value = [whole](const QString &t) { return whole ? t : shownValue(t); };
    const QString change = e.kind == QLatin1String("Bulk change") && e.rows >= 0 ? QStringLiteral("%1 (%2 records)").arg(e.kind).arg(e.rows) : e.kind;
    return {e.at.toString(QStringLiteral("MM/dd/yyyy HH:mm:ss")), e.who, e.record, e.field, value(e.before), value(e.after), change};
}
} // namespace

HistoryWindow::HistoryWindow(AppValues &values, QWidget *parent) : QWidget(parent), m_values(values)
{
    setObjectName(QStringLiteral("frmHistory"));
    setWindowTitle(QStringLiteral("History"));
    // Closing the window deletes it, which is why the handlers check a QPointer after each dialog.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    auto *filters = new QHBoxLayout;
    // The buddy lets each label's & mnemonic move focus to its box.
    auto labelled = [&](const QString &text, QWidget *box) {
        auto *label = new QLabel(text, this);
        label->setBuddy(box);
        filters->addWidget(label);
        filters->addWidget(box);
    };
    cboWho = new QComboBox(this);
    cboWho->setObjectName(QStringLiteral("cboWho"));
    labelled(QStringLiteral("&Who:"), cboWho);
    txtFrom = new QLineEdit(this);
    txtFrom->setObjectName(QStringLiteral("txtFrom"));
    txtFrom->setPlaceholderText(QStringLiteral("MM/DD/YYYY"));
    labelled(QStringLiteral("&From:"), txtFrom);
    txtTo = new QLineEdit(this);
    txtTo->setObjectName(QStringLiteral("txtTo"));
    txtTo->setPlaceholderText(QStringLiteral("MM/DD/YYYY"));
    labelled(QStringLiteral("&To:"), txtTo);
    cboKind = new QComboBox(this);
    cboKind->setObjectName(QStringLiteral("cboKind"));
    // Index 0 means no kind filter; readFilter passes any other text verbatim as filter.kind.
    cboKind->addItems({QStringLiteral("All changes"), QStringLiteral("Changed"), QStringLiteral("Added"), QStringLiteral("Deleted"),
                       QStringLiteral("Bulk change")});
    labelled(QStringLiteral("&Kind:"), cboKind);
    cmdShow = new QPushButton(QStringLiteral("&Show"), this);
    cmdShow->setObjectName(QStringLiteral("cmdShow"));
    filters->addWidget(cmdShow);
    filters->addStretch(1);
    layout->addLayout(filters);

    grdHistory = new QTableWidget(this);
    grdHistory->setObjectName(QStringLiteral("grdHistory"));
    grdHistory->setColumnCount(int(kHeadings.size()));
    grdHistory->setHorizontalHeaderLabels(kHeadings);
    grdHistory->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdHistory->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdHistory->verticalHeader()->hide();
    grdHistory->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(grdHistory, 1);

    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    layout->addWidget(lblStatus);
    auto *foot = new QHBoxLayout;
    cmdExport = new QPushButton(QStringLiteral("&Export..."), this);
    cmdExport->setObjectName(QStringLiteral("cmdExport"));
    cmdPrune = new QPushButton(QStringLiteral("&Prune..."), this);
    cmdPrune->setObjectName(QStringLiteral("cmdPrune"));
    cmdClose = new QPushButton(QStringLiteral("&Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    foot->addWidget(cmdExport);
    foot->addWidget(cmdPrune);
    foot->addStretch(1);
    foot->addWidget(cmdClose);
    layout->addLayout(foot);

    connect(cmdShow, &QPushButton::clicked, this, &HistoryWindow::showHistory);
    // Pressing Enter in either date box runs the same query as Show.
    connect(txtFrom, &QLineEdit::returnPressed, this, &HistoryWindow::showHistory);
    connect(txtTo, &QLineEdit::returnPressed, this, &HistoryWindow::showHistory);
    connect(cmdExport, &QPushButton::clicked, this, &HistoryWindow::exportHistory);
    connect(cmdPrune, &QPushButton::clicked, this, &HistoryWindow::pruneHistory);
    connect(cmdClose, &QPushButton::clicked, this, &QWidget::close);
    resize(1000, 560);
}

HistoryWindow::~HistoryWindow() = default;

// Stores the table and key that readFilter copies into every filter, so the grid shows only this
// record's changes.
void HistoryWindow::showRecord(const QString &table, qint64 key, const QString &name)
{
    m_record.table = table;
    m_record.key = key;
    m_recordName = name;
    setWindowTitle(QStringLiteral("History of %1").arg(name));
}

bool HistoryWindow::load()
{
    Trap trap(kProcedure.arg(QStringLiteral("Form_Load")));
    QStringList people;
    // The work runs inside the trap, so the Failure thrown for a missing read right fails the
    // whole load. A missing prune right only disables that button.
    const bool opened = trap([&] {
        m_connection = std::make_unique<Connection>();
        m_connection->open(m_values.databasePath);
        const Rights &rights = m_connection->rights();
        if (!rights.mayReadHistory())
            throw Failure(ErrorNo::NotPermitted, rights.mayNot(QStringLiteral("read the catalogue's history")));
        if (!rights.mayPruneHistory())
            denyCommand(cmdPrune, rights.mayNot(QStringLiteral("prune the history: only an owner may")));
        people = History::people(*m_connection);
    });
    if (!opened) {
        // Dropping the connection makes showHistory and pruneHistory return early, and the buttons
        // are disabled as well.
        m_connection.reset();
        lblStatus->setText(trap.lastDescription());
        for (QWidget *w : {static_cast<QWidget *>(cmdShow), static_cast<QWidget *>(cmdExport), static_cast<QWidget *>(cmdPrune)})
            w->setEnabled(false);
        return false;
    }
    // "Everybody" sits at index 0, which readFilter treats as no person filter.
    cboWho->addItem(QStringLiteral("Everybody"));
    cboWho->addItems(people);
    if (!m_record.table.isEmpty())
        cmdPrune->hide();
    showHistory();
    return true;
}

bool HistoryWindow::readFilter(History::Filter &filter)
{
    // Starting from m_record keeps the one-record table and key; the other fields are set only
    // when a box holds a choice.
    filter = m_record;
    if (cboWho->currentIndex() > 0)
        filter.who = cboWho->currentText();
    if (cboKind->currentIndex() > 0)
        filter.kind = cboKind->currentText();
    // An empty box leaves that end of the range open. The first bad date stops the query, puts
    // focus in that box, and shows at most 40 of the typed characters.
    for (auto [box, day] : {std::pair{txtFrom, &filter.from}, std::pair{txtTo, &filter.to}}) {
        const QString typed = box->text().trimmed();
        if (typed.isEmpty())
            continue;
        const QDate date = Values::parseDate(typed);
        if (!date.isValid()) {
            lblStatus->setText(QStringLiteral("\"%1\" is not a date: type it as MM/DD/YYYY.").arg(typed.left(40)));
            box->setFocus();
            return false;
        }
        *day = date;
    }
    return true;
}

void HistoryWindow::showHistory()
{
    Trap trap(kProcedure.arg(QStringLiteral("cmdShow_Click")));
    History::Filter filter;
    // Does nothing when there is no connection or a date failed to read.
    if (!m_connection || !readFilter(filter))
        return;
    QList<History::Entry> entries;
    if (!trap([&] { entries = History::read(*m_connection, filter); })) {
        // If the read fails, the grid and m_entries keep what they showed before.
        lblStatus->setText(trap.lastDescription());
        return;
    }
    // m_entries is replaced only after a successful read; export writes exactly these rows.
    m_entries = entries;
    grdHistory->setRowCount(int(entries.size()));
    for (int r = 0; r < entries.size(); ++r) {
        const QStringList cells = cellsOf(entries.at(r), false);
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells.at(c));
            if (c == 4 || c == 5)
                item->setToolTip(c == 4 ? entries.at(r).before.left(2000) : entries.at(r).after.left(2000));
            grdHistory->setItem(r, c, item);
        }
    }
    grdHistory->resizeColumnsToContents();
    for (int c = 3; c <= 5; ++c)
        grdHistory->setColumnWidth(c, std::min(grdHistory->columnWidth(c), 260));
    const int n = int(entries.size());
    lblStatus->setText(n == 0 ? QStringLiteral("No changes to show.")
                       : n >= filter.most ? QStringLiteral("The newest %1 changes are shown: narrow the dates or the person to see older ones.").arg(n)
                                          : QStringLiteral("%1 %2 shown, newest first.").arg(n).arg(n == 1 ? QStringLiteral("change") : QStringLiteral("changes")));
}

void HistoryWindow::exportHistory()
{
    Trap trap(kProcedure.arg(QStringLiteral("cmdExport_Click")));
    const QPointer<HistoryWindow> self(this);
    // A server address has no local folder, so the dialog starts in the home folder; otherwise it
    // starts in the database's folder.
    const QString folder = ServerLink::isServerAddress(m_values.databasePath) ? QDir::homePath() : QFileInfo(m_values.databasePath).absolutePath();
    QString target = m_values.prompts->saveFileName(this, QStringLiteral("Export History"), folder,
                                                    QStringLiteral("Excel Workbook (*.xlsx);;Text Divided By Commas (*.csv)"));
    // The window may have been closed and deleted while the dialog was open; an empty name means
    // the dialog was cancelled.
    if (!self || target.isEmpty())
        return;
    if (QFileInfo(target).suffix().isEmpty())
        target += QStringLiteral(".xlsx");
    // Any suffix other than xlsx, in any case, is written as CSV: "list.txt" becomes a CSV file,
    // and "list" becomes "list.xlsx".
    const bool csv = QFileInfo(target).suffix().compare(QLatin1String("xlsx"), Qt::CaseInsensitive) != 0;
    QList<QStringList> rows;
    for (const History::Entry &e : std::as_const(m_entries))
        rows << cellsOf(e, true);
    if (trap([&] { TableExport::write(target, csv ? TableExport::Format::Csv : TableExport::Format::Xlsx, QStringLiteral("History"), kHeadings, rows); }))
        lblStatus->setText(QStringLiteral("%1 changes written to %2.").arg(rows.size()).arg(QDir::toNativeSeparators(target)));
    else
        lblStatus->setText(trap.lastDescription());
}

void HistoryWindow::pruneHistory()
{
    Trap trap(kProcedure.arg(QStringLiteral("cmdPrune_Click")));
    const QPointer<HistoryWindow> self(this);
    if (!m_connection)
        return;
    const QString typed = m_values.prompts->input(this, QStringLiteral("Remove the history older than which day (MM/DD/YYYY)?"),
                                                  QStringLiteral("Prune History"));
    // A blank or cancelled answer removes nothing.
    if (!self || typed.trimmed().isEmpty())
        return;
    const QDate chosen = Values::parseDate(typed.trimmed());
    const std::optional<QDate> day = chosen.isValid() ? std::optional<QDate>(chosen) : std::nullopt;
    if (!day) {
        lblStatus->setText(QStringLiteral("\"%1\" is not a date: nothing was removed.").arg(typed.trimmed().left(40)));
        return;
    }
    // Any answer other than Yes leaves the history untouched.
    if (m_values.prompts->message(this, QStringLiteral("Remove every change before %1 from the history? This cannot be undone.")
                                            .arg(day->toString(QStringLiteral("MM/dd/yyyy"))),
                                  Prompts::YesNo | Prompts::Exclamation)
        != Prompts::Yes)
        return;
    // The confirmation is a second dialog during which the window may have been deleted, so self
    // is checked again.
    if (!self)
        return;
    qint64 removed = 0;
    if (!trap([&] { removed = History::prune(*m_connection, *day); })) {
        lblStatus->setText(trap.lastDescription());
        return;
    }
    // showHistory writes its own status, so the count of removed changes is set afterwards to
    // replace it.
    showHistory();
    lblStatus->setText(QStringLiteral("%1 changes before %2 removed from the history.").arg(removed).arg(day->toString(QStringLiteral("MM/dd/yyyy"))));
}

} // namespace tavro
