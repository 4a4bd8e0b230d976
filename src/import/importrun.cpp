// One import run: the supplier, the note, the undoable change, and the merge of every record
// of a price list, a text file or another database into the catalogue.

#include "import/importwizard.h"
#include "import/importwizard_p.h"

#include "base/appvalues.h"
#include "base/errors.h"
#include "base/widgets/hourglass.h"
#include "base/widgets/prompts.h"
#include "data/connection.h"
#include "data/statement.h"
#include "forms/bulkchange.h"
#include "forms/supplierwindow.h"
#include "import/databasesource.h"
#include "import/headingmatch.h"
#include "import/pictureimport.h"
#include "import/slotcutter.h"
#include "import/spreadsheet.h"
#include "import/textlines.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

namespace tavro {

using namespace wizard;

void ImportWizard::importFile()
{
    Trap trap(procedure(logged::importFile));
    const QPointer<ImportWizard> self(this);
    m_import = std::make_unique<Import>();
    Import &run = *m_import;
    Text1->clear();
    m_values.supplierChosen = false;
    Command2->setText(QStringLiteral("Cancel"));
    run.addedSlots = 0;

    if (!catalogueReady(trap)) {
        endImport();
        return;
    }
    bool hasProducts = false;
    trap([&] {
        StatementRun any(*m_data1, QStringLiteral("SELECT 1 FROM Products LIMIT 1"), {}, QStringLiteral("reading the catalogue"));
        hasProducts = any.next();
    });
    if (hasProducts)
        run.options.editOnly = m_values.prompts->message(this, QStringLiteral("Want To EDIT The Items ONLY, Then Click Yes... To ADD Any New Items And Edit Exitsting Items Then Press NO!"),
                                                         Prompts::YesNo | Prompts::Question) == Prompts::Yes;
    if (!self)
        return;
    const QString supplierFolder = m_values.programFolder + QStringLiteral("Supplier/");

    // A supplier's list: its text file, or a workbook of the same name (its first sheet) when the
    // supplier sent that instead.
    auto listNamed = [&](const QString &file) {
        if (QFileInfo::exists(supplierFolder + file))
            return file;
        for (const char *kind : {".xlsx", ".ods", ".xls"}) {
            const QString book = QFileInfo(file).completeBaseName() + QLatin1String(kind);
            if (QFileInfo::exists(supplierFolder + book))
                return book;
        }
        return file;
    };
    auto fixedList = [&](const QString &file, const QString &separator, std::initializer_list<std::pair<int, int>> fields) {
        run.separator = separator;
        run.linesPerItem = 0;
        run.startLine = 0;
        run.quoted = false;
        run.map = ImportMap();
        for (const auto &[slot, choice] : fields)
            run.map.set(slot, choice);
        run.path = supplierFolder + file;
        run.fileName = file;
        run.sheet = Workbook::kindOf(run.path) != Workbook::Kind::NotASpreadsheet ? 0 : -1;
        run.book.reset();
        run.options.typedValues = run.sheet >= 0;
        if (run.sheet >= 0) {
            // A workbook's first row may name the columns: the records start after it.
            try {
                QStringList first;
                if (openRecords(run)->next(first) == TextLines::Status::Line && HeadingMatch::isHeading(first))
                    run.startLine = 1;
            } catch (const Failure &) {
                // The import itself says what is wrong with the file.
            }
        }
    };

    switch (m_sourceKind) {
    case StockList:
        if (listFileMissing(supplierFolder + listNamed(QStringLiteral("stock.txt")), QStringLiteral("This Will Update Your Supplier's 'STOCK.TXT' file ONLY!"),
                            QStringLiteral("You Can Get This From Your Supplier's FTP Site In Their Inventory Folder")))
            break;
        if (m_values.prompts->message(this, QStringLiteral("This List Includes Discontinued Items!") + kCrLf
                                                + QStringLiteral("Do You Want To Include The Items That Are Discontinued In The Database?"),
                                      Prompts::YesNo | Prompts::Question) == Prompts::No)
            run.options.skipDiscontinued = true;
        if (!self)
            return;
        fixedList(listNamed(QStringLiteral("stock.txt")), QStringLiteral("]"),
                  {{0, 2}, {1, 3}, {2, 7}, {3, 8}, {4, 9}, {5, 12}, {6, 6}, {7, 20}, {8, 20}, {9, 0}, {10, 21}, {11, 0}, {12, 22}});
        if (!importRecords(trap))
            return;
        break;
    case DescriptionList:
        if (listFileMissing(supplierFolder + listNamed(QStringLiteral("fulldesc.tab")), QStringLiteral("This Will Update Your Supplier's 'FULLDESC.TAB' file ONLY!"),
                            QStringLiteral("You Can Get This From Your Supplier's FTP Site In Their Picture Folders")))
            break;
        fixedList(listNamed(QStringLiteral("fulldesc.tab")), QStringLiteral("\t"), {{0, 2}, {1, 4}});
        if (!importRecords(trap))
            return;
        break;
    case PriceList:
        for (int i = 0; i < 5; ++i) {
            if (!chkLists[size_t(i)]->isChecked())
                continue;
            const PriceListFile &list = kPriceLists[i];
            const QString file = listNamed(QString::fromLatin1(list.file));
            if (listFileMissing(supplierFolder + file,
                                QStringLiteral("This Will Update Your Supplier's %1 '%2' file ONLY!").arg(QString::fromLatin1(list.name), file),
                                QStringLiteral("You Can Get This From Your Supplier's Main Web Site!")))
                break;
            if (i == 4)
                m_sourceKind = RetailList;
            fixedList(file, QStringLiteral(","), {});
            run.map = ImportMap::priceList(list.choice);
            if (!importRecords(trap))
                return;
            if (m_cancel || m_ok)
                break;
        }
        break;
    case TextFile:
        if (!readTextFile(trap))
            return;
        break;
    case Database:
        if (!readDatabase(trap))
            return;
        break;
    default:
        break;
    }
    if (!self)
        return;
    endImport();
}

bool ImportWizard::askSupplier()
{
    const QPointer<ImportWizard> self(this);
    hide();
    const std::optional<QString> chosen =
        SupplierWindow::pick(m_values, this, QString(), QStringLiteral("Select Who The Supplier Is For These Items?"));
    if (!self)
        return false;
    m_import->options.supplier = chosen.value_or(QString()).trimmed();
    m_values.supplierChosen = false;
    yieldToEvents();
    if (!self)
        return false;
    show();
    return true;
}

void ImportWizard::askNote()
{
    m_import->options.note = m_values.prompts->input(
        this, QStringLiteral("Would You Like To Put A Note For This?") + kCrLf + QStringLiteral("Enter It In The Text Box Below, Or Use The One Already In There"),
        QStringLiteral("Want A Note?"), noteDefault(m_import->fileName));
}

// The steps common to every file: who supplied it, a note, then every record merged.
// Returns false when the window is gone.
bool ImportWizard::importRecords(Trap &trap)
{
    const QPointer<ImportWizard> self(this);
    Import &run = *m_import;
    setWindowTitle(QStringLiteral("Getting Information From: ") + run.fileName);
    if (m_sourceKind != TextFile) {
        if (!askSupplier())
            return false;
        askNote();
        if (!self)
            return false;
    }
    // (One reading of a file at a time: the decimal mark is read from its first records before
    // the merge reads them all.)
    if (!decideDecimalMark())
        return false;
    std::unique_ptr<RecordSource> records;
    try {
        records = openRecords(run);
    } catch (const Failure &f) {
        m_values.prompts->message(this, f.description(), Prompts::OkOnly | Prompts::Critical);
        return bool(self);
    }
    return mergeAll(*records, trap);
}

bool ImportWizard::decideDecimalMark()
{
    const QPointer<ImportWizard> self(this);
    Import &run = *m_import;
    run.options.decimalMark = ImportNumbers::Mark::Dot;
    QList<int> numberSlots;
    for (int slot = 0; slot < SlotCutter::kMaxSlots; ++slot)
        if (FieldChoices::readsNumber(run.map.choice[size_t(slot)]))
            numberSlots << slot;
    if (numberSlots.isEmpty())
        return true;
    // The first records tell how the file writes its numbers (a spreadsheet saved in a
    // decimal-comma country writes 2,95).
    ImportNumbers::Evidence evidence;
    try {
        const std::unique_ptr<RecordSource> records = openRecords(run);
        QStringList pieces;
        for (int record = 0; record < kRecordsToTellNumbers && records->next(pieces) == TextLines::Status::Line; ++record)
            for (int slot : std::as_const(numberSlots))
                if (slot < pieces.size() && !pieces.at(slot).trimmed().isEmpty())
                    evidence.look(pieces.at(slot));
    } catch (const Failure &) {
        return true;   // the import itself says why
    }
    if (const std::optional<ImportNumbers::Mark> mark = evidence.decided()) {
        run.options.decimalMark = *mark;
        return true;
    }
    // Every number seen reads both ways: the user says which, once.
    const QString first = evidence.ambiguous.value(0), second = evidence.ambiguous.value(1, first);
    const Prompts::Answer answer = m_values.prompts->message(
        this,
        QStringLiteral("The numbers in this file are written like %1 and %2, which can be read two ways.\r\n\r\n"
                       "Is the comma in them the decimal mark?\r\nYes: %1 is %3 (as in much of Europe).\r\n"
                       "No: %1 is %4 (the comma groups thousands).")
            .arg(first, second, QString::number(*ImportNumbers::read(first, ImportNumbers::Mark::Comma), 'g', 15),
                 QString::number(*ImportNumbers::read(first, ImportNumbers::Mark::Dot), 'g', 15)),
        Prompts::YesNo | Prompts::Question, QStringLiteral("How Are The Numbers Written?"));
    if (!self)
        return false;
    run.options.decimalMark = answer == Prompts::Yes ? ImportNumbers::Mark::Comma : ImportNumbers::Mark::Dot;
    return true;
}

// Before the first write of an operation: the catalogue is kept for undo, or the user agrees to
// go on without. False when nothing is to be written.
bool ImportWizard::startChange(const QString &name)
{
    if (m_change)
        return true;
    m_change = std::make_unique<BulkChange>(m_values, this, *m_data1, name);
    if (m_change->proceed())
        return true;
    m_change.reset();
    return false;
}

QString ImportWizard::changeName() const
{
    switch (m_sourceKind) {
    case StockList: return QStringLiteral("Stock Lists");
    case DescriptionList: return QStringLiteral("Description Lists");
    case PriceList:
    case RetailList: return QStringLiteral("Price Lists");
    case Database: return QStringLiteral("Import From Data Base");
    default: return QStringLiteral("Text Files");
    }
}

// Every record of a source merged, with the counter line and the progress bar, until the
// source ends or the user presses Cancel. Returns false when the window is gone.
bool ImportWizard::mergeAll(RecordSource &source, Trap &trap)
{
    const QPointer<ImportWizard> self(this);
    Import &run = *m_import;
    if (!catalogueReady(trap) || !startChange(changeName())) {
        m_ok = true;   // nothing more is read either
        return bool(self);
    }
    setTall(false);
    m_ok = false;
    showWorking(1000);   // thousandths of the source read
    if (!self)
        return false;

    std::optional<ProductMerge> merge;
    if (!trap([&] { merge.emplace(*m_data1, run.totals); }))
        return true;
    merge->setMap(run.map);
    merge->setOptions(run.options);
    merge->setProcedureName(procedure(logged::importFile));
    TextLines::Status status = TextLines::Status::End;
    bool saved = true;
    while (saved) {
        saved = trap([&] {
            status = mergeRecords(source, *merge, kYieldMs, [&](const QString &stock) {
                Label1->setText(run.totals.progressText(stock));
                if (m_change)
                    m_change->progress(run.totals.checked);
                if (source.progress() >= 0)
                    ProgressBar1->setValue(source.progress());
                yieldToEvents();
                return self && !m_ok && !m_cancel;
            });
        });
        if (!self)
            return false;
        // A double quote left open: the user decides whether that line is read as plain text
        // and the reading goes on after it, or the import stops there.
        if (!saved || status != TextLines::Status::Unclosed)
            break;
        const Prompts::Answer plain = m_values.prompts->message(
            this, source.errorText() + kCrLf + kCrLf + QStringLiteral("Read that line as plain text (the quote as a character) and go on?")
                      + kCrLf + QStringLiteral("No stops the import there; what was read before it is kept."),
            Prompts::YesNo | Prompts::Question);
        if (!self)
            return false;
        if (plain != Prompts::Yes || !source.readOpenedLineAsText()) {
            m_ok = true;   // the lists after it are not read either
            status = TextLines::Status::End;
            break;
        }
    }
    if (!saved) {
        // What the catalogue holds after a failed save (a full disk may have taken part of a
        // batch, or all of it) is counted in the file itself, not taken from what was merged.
        if (m_change) {
            if (const auto counted = m_change->productsAddedAndChanged()) {
                run.totals.added = int(counted->first);
                run.totals.edited = int(counted->second);
                run.totals.checked = std::max(run.totals.checked, run.totals.added + run.totals.edited);
            }
        }
        m_values.prompts->message(this, QStringLiteral("The catalogue could not save the last records read: %1").arg(trap.lastDescription())
                                            + kCrLf + QStringLiteral("The import stops there; what was saved before it is kept, and the totals count what the catalogue holds."),
                                  Prompts::OkOnly | Prompts::Critical);
        m_ok = true;
    }
    if (status != TextLines::Status::End && status != TextLines::Status::Line) {
        m_values.prompts->message(this, source.errorText() + kCrLf + QStringLiteral("The import stops there; what was read before it is kept."),
                                  Prompts::OkOnly | Prompts::Critical);
        m_ok = true;   // the lists after it are not read either
    }
    return true;
}

// A table of another database: an Access file or another catalogue. False when the window
// is gone.
bool ImportWizard::readDatabase(Trap &trap)
{
    const QPointer<ImportWizard> self(this);
    Import &run = *m_import;
    if (!chooseFile(QStringLiteral("Access DataBase (*.mdb *.accdb);;Catalogues (*.db);;Spreadsheets (*.xlsx *.ods *.xls);;All Files (*)"),
                    QStringLiteral("*.mdb")))
        return bool(self);
    const QString path = run.path;
    // A workbook's sheets are its tables: it is read as Text Files reads one.
    if (Workbook::kindOf(path) != Workbook::Kind::NotASpreadsheet) {
        m_sourceKind = TextFile;
        return readSpreadsheet(trap);
    }
    setShown({Text1, Frame3, Label2, Label1, Command2}, true);
    setShown({Frame1, Frame2, Frame4, Command1, Command3, Command4}, false);

    // Reading another program's file may take a while and may fail; the user can still cancel.
    auto keepGoing = [&] {
        yieldToEvents();
        return self && !m_cancel;
    };
    auto failed = [&](const Failure &failure) {
        if (!failure.description().isEmpty())
            m_values.prompts->message(this, failure.description(), Prompts::OkOnly | Prompts::Critical);
    };
    std::unique_ptr<DatabaseSource> source;
    QStringList tables;
    Label1->setText(QStringLiteral("Reading %1...").arg(run.fileName));
    try {
        Hourglass hourglass(true);
        source = DatabaseSource::open(path);
        tables = source->tables(keepGoing);
    } catch (const Failure &failure) {
        failed(failure);
        return bool(self);
    }
    if (!self)
        return false;

    QString table;
    const bool knownLayout = run.fileName.toUpper() == QStringLiteral("TAVRO.MDB");
    if (knownLayout) {
        // The old program's own files: the products are in the table named Products, or else
        // in the first table that is not the database's own.
        for (const QString &t : std::as_const(tables))
            if (t.compare(QStringLiteral("Products"), Qt::CaseInsensitive) == 0)
                table = t;
        for (const QString &t : std::as_const(tables))
            if (table.isEmpty() && !DatabaseSource::isSystemTable(t))
                table = t;
        run.map = ImportMap();
        constexpr int kLayout[19] = {2, 3, 6, 7, 8, 9, 10, 12, 5, 21, 20, 17, 18, 4, 30, 0, 19, 13, 22};
        for (int slot = 0; slot < 19; ++slot)
            run.map.set(slot, kLayout[slot]);
    } else {
        txtMsg->setPlainText(QStringLiteral("Choose The Table Below Where The Data You Want Is Located"));
        setTall(true);
        Text1->clear();
        for (const QString &t : std::as_const(tables))
            Text1->addItem(DatabaseSource::isSystemTable(t) ? QStringLiteral("** DON'T USE **") : t);
        while (table.isEmpty()) {
            m_ok = false;
            if (!waitForOk())
                return false;
            m_ok = false;
            if (m_cancel) {
                m_cancel = false;
                setTall(false);
                return true;
            }
            const int row = Text1->currentRow();
            if (row < 0 || row >= tables.size() || !Text1->currentItem()->isSelected())
                continue;
            if (Text1->currentItem()->text() == QStringLiteral("** DON'T USE **")) {
                Text1->clearSelection();
                continue;
            }
            table = tables.at(row);
        }
    }
    if (table.isEmpty()) {
        m_values.prompts->message(this, QStringLiteral("This DataBase Does Not Have Any Data In It"), Prompts::OkOnly | Prompts::Critical);
        return bool(self);
    }

    std::unique_ptr<TableRows> rows;
    Label1->setText(QStringLiteral("Reading %1 from %2...").arg(table, run.fileName));
    try {
        Hourglass hourglass(true);
        rows = source->rows(table, keepGoing);
    } catch (const Failure &failure) {
        if (self)
            failed(failure);
        return bool(self);
    }
    if (!self)
        return false;
    if (!knownLayout) {
        Text1->clear();
        txtMsg->setPlainText(QStringLiteral("Choose The Fields That You Want For Each Field"));
        run.sample = rows->fields();
        if (HeadingMatch::isHeading(run.sample)) {
            // Named columns: matched at once from their names, with a few of their values.
            const QList<QStringList> samples = columnSamples(*rows, int(run.sample.size()));
            rows->rewind();
            if (!matchByHeadings(run.sample, samples))
                return false;
        } else if (!matchFields()) {
            return false;
        }
        if (m_cancel)
            return true;
        setWindowTitle(QStringLiteral("Getting Information From: ") + run.fileName);
    }
    if (rows->rowCount() == 0) {
        m_values.prompts->message(this, QStringLiteral("This DataBase Does Not Have Any Data In It"), Prompts::OkOnly | Prompts::Critical);
        return bool(self);
    }
    askNote();
    if (!self)
        return false;
    // A database's yes/no fields are real yes/no values, not letters.
    run.options.typedValues = true;
    return mergeAll(*rows, trap);
}

void ImportWizard::endImport()
{
    endOperation(m_import ? m_import->totals.totalsText() : MergeTotals().totalsText());
}

// The file an import reads, from the file dialog. False (and the choice screen next) when the
// user chose none; the caller checks that the window is still there.

} // namespace tavro
