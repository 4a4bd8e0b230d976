// A text file of any layout: choosing it, its first useful line, its divider, and which of its
// fields goes where.

#include "import/importwizard.h"
#include "import/importwizard_p.h"

#include "base/appvalues.h"
#include "base/errors.h"
#include "base/widgets/hourglass.h"
#include "base/widgets/prompts.h"
#include "data/values.h"
#include "import/clipview.h"
#include "import/headingmatch.h"
#include "import/slotcutter.h"
#include "import/spreadsheet.h"
#include "import/textlines.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

namespace tavro {

using namespace wizard;

namespace {
// What the wizard says while the user picks the first useful line of a file, or row of a sheet.
QString firstUsefulPrompt(bool sheet)
{
    const QString lines = sheet ? QStringLiteral("Rows") : QStringLiteral("Lines");
    // The first %1 takes kPreviewLines, and the two-argument arg() fills %2 with the plural noun
    // and %3 with Sheet or File in one pass, so a sheet reads "First N Rows Of The Sheet".
    return QStringLiteral("Below Is The First %1 %2 Of The %3 You Selected!").arg(kPreviewLines).arg(lines, sheet ? QStringLiteral("Sheet") : QStringLiteral("File"))
        + kCrLf + QStringLiteral("If There Are %1 At The Top Which Are NOT Valid,").arg(lines) + kCrLf
        + QStringLiteral("Such As Blanks, Or Dates, Non-Item Information, Etc...") + kCrLf
        + QStringLiteral("Click The %1 You Want To Start With").arg(sheet ? QStringLiteral("Row") : QStringLiteral("Line"));
}
} // namespace

// Stores the picked path and its bare name in m_import and returns true. An empty pick, or one
// equal to defaultName, sends the wizard back to step 1 and returns false, as does the wizard
// being destroyed while the dialog is open. Callers tell those two false cases apart with their
// own QPointer.
bool ImportWizard::chooseFile(const QString &filter, const QString &defaultName)
{
    // The open dialog runs an event loop during which the wizard can be deleted; the QPointer
    // becomes null then, and no member is touched after that.
    const QPointer<ImportWizard> self(this);
    const QString path = m_values.prompts->openFileName(this, QStringLiteral("Open"), m_values.programFolder, filter);
    if (!self)
        return false;
    // readTextFile passes "*.*" as defaultName, so a dialog that hands back the bare filter
    // pattern counts as no choice at all.
    if (path.isEmpty() || path == defaultName) {
        m_step = 1;
        return false;
    }
    m_import->path = path;
    m_import->fileName = fileNameOf(path);
    // The list starts with nothing picked before it is filled with the new file's lines.
    Text1->clearSelection();
    return true;
}

// A text file of any layout: the user picks the first useful line and the divider, then
// matches the fields. False when the window is gone.
bool ImportWizard::readTextFile(Trap &trap)
{
    // Every "return bool(self)" below ends this run but reports whether the wizard still exists;
    // false is kept for a wizard destroyed during a prompt or wait.
    const QPointer<ImportWizard> self(this);
    Import &run = *m_import;
    if (!chooseFile(QStringLiteral("Text And Spreadsheets (*.txt *.csv *.tab *.xlsx *.ods *.xls);;Documents (*.doc);;All Files (*)"),
                    QStringLiteral("*.*")))
        return bool(self);
    const QString path = run.path;
    // A workbook (whatever its name) is read sheet by sheet; a file named .xls that holds text
    // is read as the text it is.
    if (Workbook::kindOf(path) != Workbook::Kind::NotASpreadsheet)
        return readSpreadsheet(trap);

    // At most kPreviewLines lines are kept. The reader is scoped so the file is closed again
    // before the user is asked anything.
    QStringList preview;
    {
        TextLines lines;
        if (!lines.open(path)) {
            m_values.prompts->message(this, lines.errorText(), Prompts::OkOnly | Prompts::Critical);
            return bool(self);
        }
        QString line;
        while (preview.size() < kPreviewLines) {
            // End stops the preview early; any other status apart from Line is a read error,
            // reported with the reader's text, and the run stops.
            const TextLines::Status status = lines.next(line);
            if (status == TextLines::Status::End)
                break;
            if (status != TextLines::Status::Line) {
                m_values.prompts->message(this, lines.errorText(), Prompts::OkOnly | Prompts::Critical);
                return bool(self);
            }
            preview.append(line);
        }
    }
    // A file with no readable line at all is refused here; an index clicked later is therefore
    // always into a non-empty preview.
    if (preview.isEmpty()) {
        m_values.prompts->message(this, QStringLiteral("The file %1 is empty.").arg(run.fileName), Prompts::OkOnly | Prompts::Critical);
        return bool(self);
    }
    // The clicked row of Text1 is later used directly as an index into preview, so the list must
    // hold exactly these lines in this order.
    Text1->addItems(preview);

    // A false answer from askSupplier ends the whole run with false.
    if (!askSupplier())
        return false;
    setTall(true);
    // Only the preview list and its prompt stay visible while the first useful line is picked.
    setShown({Text1, Frame3, Label2, Command2}, true);
    setShown({Frame1, Frame2, Frame4, Label1, Command1, Command3, Command4}, false);
    // Returns only once a row inside the preview was clicked, the user cancelled (m_cancel), or
    // the window is gone (false).
    if (!waitForClickedLine(firstUsefulPrompt(false), int(preview.size())))
        return false;
    if (m_cancel)
        return true;
    // startLine counts lines to skip from the top of the file, so it is always below kPreviewLines
    // here.
    run.startLine = m_clickedLine;
    Command3->show();
    // The first record's text, possibly spanning several preview lines; it is used to test the
    // divider and to count how many lines a heading record covers.
    const QString chosen = SlotCutter::firstRecordText(preview, run.startLine);

    // Sets run.separator and run.linesPerItem, or sets m_cancel when the user gives up.
    if (!chooseSeparator(preview))
        return false;
    if (m_cancel)
        return true;

    setTall(false);
    askNote();
    // askNote may run a dialog of its own, so the wizard is checked again before any member is
    // used.
    if (!self)
        return false;
    if (m_cancel)
        return true;
    // Cleared so the OK that ended the last wait cannot satisfy the next waitForOk.
    m_ok = false;
    // A divider that never occurs in the first record means the file is not in that layout.
    // Example: divider "," and a record "AB12 Widget 4.50" stops the run with this message.
    // Line-per-field layouts need no divider and skip the test.
    if (run.separator != SlotCutter::kSeparateLines && !chosen.contains(run.separator)) {
        m_values.prompts->message(this, QStringLiteral("This file is NOT Of A Proper Type!"), Prompts::OkOnly | Prompts::Critical);
        return bool(self);
    }

    // The sample is the first record, cut as every record will be.
    run.quoted = SlotCutter::quotesFields(run.separator);
    {
        TextLines lines;
        QStringList pieces;
        // The file is reopened and cut by a RecordReader exactly as the import will cut it, so
        // quoted dividers and multi-line records give the same pieces. If opening or the first
        // read fails, the first record is cut with cutLine from the preview text instead.
        if (lines.open(run.path)) {
            lines.skip(run.startLine);
            RecordReader reader(lines, run.separator, run.linesPerItem, run.quoted);
            if (reader.next(pieces) == TextLines::Status::Line)
                run.sample = pieces;
        }
        if (run.sample.isEmpty())
            run.sample = SlotCutter::cutLine(chosen, run.separator);
    }
    Label1->show();
    Animation1->show();
    Frame2->hide();
    // Lets the label and the clip paint before the slower sampling pass; the wizard may be closed
    // during it, hence the check.
    yieldToEvents();
    if (!self)
        return false;
    Label1->setText(run.sample.value(0));
    // The count of line breaks plus one is the number of lines the first record spans. Example: a
    // record over three lines holds two '\n', giving 3, so a heading record that size moves
    // startLine past all three lines.
    return matchAndImport(int(chosen.count(QLatin1Char('\n'))) + 1, trap);
}

// A sample that reads as column names is matched all at once through the heading grid; otherwise
// each slot is matched by hand after the user may add extra slots. Both paths take per-column
// examples first and end in importRecords. False means the window is gone; m_cancel returns true
// with nothing imported.
bool ImportWizard::matchAndImport(int headingLines, Trap &trap)
{
    const QPointer<ImportWizard> self(this);
    Import &run = *m_import;
    // A first line that names the columns: they are all matched at once, from their names, and
    // the records start on the line after it.
    if (HeadingMatch::isHeading(run.sample)) {
        const QStringList headings = run.sample;
        // Must come before columnSamples, which reads records from run.startLine; done the other
        // way round, the heading names would turn up among the examples.
        run.startLine += headingLines;
        run.samples = columnSamples(run, int(headings.size()));
        if (!matchByHeadings(headings, run.samples))
            return false;
        if (m_cancel)
            return true;
        return importRecords(trap);
    }
    // Here the first record is data too, so sampling starts on the clicked line itself.
    run.samples = columnSamples(run, int(run.sample.size()));

    const QString more = m_values.prompts->input(
        this, QStringLiteral("The Data Shows There Are ") + QString::number(run.sample.size()) + QStringLiteral(" Items.") + kCrLf
                  + QStringLiteral("There May Be Other Lines With More Items,") + kCrLf
                  + QStringLiteral("If You Want To Add Slots For Them, Enter How Many To Add") + kCrLf
                  + QStringLiteral("Which May Not Be On This One Line?"),
        QStringLiteral("Add More Items?"), QStringLiteral("0"));
    if (!self)
        return false;
    // The typed number is clamped to 0..kMaxSlots before the cast, so a negative or huge entry
    // cannot give a negative count or overflow the int.
    const int add = int(std::clamp(Values::leadingNumber(more), 0.0, double(SlotCutter::kMaxSlots)));
    const int had = int(run.sample.size());
    // The loop also stops at kMaxSlots in total. Example: 5 pieces and 3 added give i = 5, 6, 7,
    // named "Additional Item 6", "7" and "8 You Added".
    for (int i = had; i < had + add && i < SlotCutter::kMaxSlots; ++i)
        run.sample.append(QStringLiteral("Additional Item ") + QString::number(i + 1) + QStringLiteral(" You Added"));
    // The count actually appended, which can be fewer than asked for once kMaxSlots is reached;
    // matchFields clears exactly this many placeholder samples at its end.
    run.addedSlots = int(run.sample.size()) - had;

    if (!matchFields())
        return false;
    if (m_cancel)
        return true;
    return importRecords(trap);
}

// A workbook: the user picks the sheet (when there are several), then its first useful row; the
// rest is as for a text file, each row one record with a cell in each slot.
bool ImportWizard::readSpreadsheet(Trap &trap)
{
    // As readTextFile, every "return bool(self)" ends the run and only says whether the wizard
    // survives.
    const QPointer<ImportWizard> self(this);
    Import &run = *m_import;
    QList<Workbook::Sheet> sheets;
    // Opening the workbook and listing its sheets can throw Failure; its description is shown and
    // the run stops. run.book is kept so openRecords can reuse it instead of opening the file
    // again.
    try {
        Hourglass hourglass(true);
        run.book = Workbook::open(run.path);
        sheets = run.book->sheets();
    } catch (const Failure &f) {
        m_values.prompts->message(this, f.description(), Prompts::OkOnly | Prompts::Critical);
        return bool(self);
    }
    if (!askSupplier())
        return false;
    setTall(true);
    setShown({Text1, Frame3, Label2, Command2}, true);
    setShown({Frame1, Frame2, Frame4, Label1, Command1, Command3, Command4}, false);
    // A single sheet is taken without asking; with several, the clicked row is the sheet's index,
    // because the list is filled in the same order as sheets.
    run.sheet = 0;
    if (sheets.size() > 1) {
        Text1->clear();
        for (const Workbook::Sheet &sheet : std::as_const(sheets))
            Text1->addItem(sheet.hidden ? sheet.name + QStringLiteral(" (hidden)") : sheet.name);
        if (!waitForClickedLine(QStringLiteral("This Workbook Has ") + QString::number(sheets.size()) + QStringLiteral(" Sheets.") + kCrLf
                                    + QStringLiteral("Click The Sheet Where The Data You Want Is Located"),
                                int(sheets.size())))
            return false;
        if (m_cancel)
            return true;
        run.sheet = m_clickedLine;
    }
    // Each preview entry is one row's cells, read up to kPreviewLines rows; a failed read is
    // reported and stops the run.
    QList<QStringList> preview;
    {
        Hourglass hourglass(true);
        // The row reader is freed at the end of this scope, while the workbook stays open in
        // run.book.
        std::unique_ptr<Workbook::Rows> rows;
        try {
            rows = run.book->rows(run.sheet);
        } catch (const Failure &f) {
            m_values.prompts->message(this, f.description(), Prompts::OkOnly | Prompts::Critical);
            return bool(self);
        }
        QStringList pieces;
        while (preview.size() < kPreviewLines) {
            const TextLines::Status status = rows->next(pieces);
            if (status == TextLines::Status::End)
                break;
            if (status != TextLines::Status::Line) {
                m_values.prompts->message(this, rows->errorText(), Prompts::OkOnly | Prompts::Critical);
                return bool(self);
            }
            preview.append(pieces);
        }
    }
    if (preview.isEmpty()) {
        // run.sheet is always a valid index into sheets here, either 0 or a clicked row checked by
        // waitForClickedLine.
        m_values.prompts->message(this, QStringLiteral("The sheet %1 of %2 is empty.").arg(sheets.at(run.sheet).name, run.fileName),
                                  Prompts::OkOnly | Prompts::Critical);
        return bool(self);
    }
    Text1->clear();
    // Line breaks inside a cell become spaces so each row fills exactly one list row, which keeps
    // the clicked index equal to the preview index.
    for (const QStringList &row : std::as_const(preview))
        Text1->addItem(row.join(QStringLiteral("  |  ")).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    if (!waitForClickedLine(firstUsefulPrompt(true), int(preview.size())))
        return false;
    if (m_cancel)
        return true;
    // For a sheet, startLine counts whole rows, and SheetRecords skips that many rows before
    // reading.
    run.startLine = m_clickedLine;
    Command3->show();
    setTall(false);
    askNote();
    if (!self)
        return false;
    if (m_cancel)
        return true;
    m_ok = false;
    // A sheet's yes/no cells are real yes/no values (TRUE, 1), not letters.
    run.options.typedValues = true;
    // A row is already split into cells, so no divider is chosen, and its cells are the sample as
    // they stand.
    run.sample = preview.at(run.startLine);
    Label1->show();
    Animation1->show();
    Frame2->hide();
    yieldToEvents();
    if (!self)
        return false;
    Label1->setText(run.sample.value(0));
    // A sheet row is always a single record, so a heading row covers just one line.
    return matchAndImport(1, trap);
}

namespace {
// A text file's records from a line on, the file and its reader held together.
class FileRecords final : public RecordSource
{
public:
    // m_lines is declared before m_reader, so it is already constructed when the reader is built
    // on it; the file is opened only afterwards. A failed open throws Failure, which the caller
    // must catch.
    FileRecords(const QString &path, int skip, const QString &separator, int linesPerItem, bool quoted)
        : m_reader(m_lines, separator, linesPerItem, quoted)
    {
        if (!m_lines.open(path))
            throw Failure(ErrorNo::FileNotFound, m_lines.errorText());
        // Skips the lines before the first useful one; each record after that is read through
        // m_reader.
        m_lines.skip(skip);
    }
    // Each override just forwards to the reader, which keeps the position, the current record's
    // line and the last error.
    TextLines::Status next(QStringList &pieces) override { return m_reader.next(pieces); }
    qint64 recordLine() const override { return m_reader.recordLine(); }
    QString errorText() const override { return m_reader.errorText(); }
    int progress() const override { return m_reader.progress(); }
    bool readOpenedLineAsText() override { return m_reader.readOpenedLineAsText(); }

private:
    TextLines m_lines;
    RecordReader m_reader;
};

// A sheet's rows from a record on, the workbook and its rows held together.
class SheetRecords final : public RecordSource
{
public:
    // m_book is declared before m_rows, so the shared workbook is set before m_book->rows is
    // called, and it lives as long as the rows do. The skip loop stops early at the sheet's end or
    // at an error.
    SheetRecords(std::shared_ptr<Workbook> book, int sheet, int skip) : m_book(std::move(book)), m_rows(m_book->rows(sheet))
    {
        QStringList pieces;
        for (int i = 0; i < skip && m_rows->next(pieces) == TextLines::Status::Line; ++i) {
        }
    }
    TextLines::Status next(QStringList &pieces) override { return m_rows->next(pieces); }
    qint64 recordLine() const override { return m_rows->recordLine(); }
    QString errorText() const override { return m_rows->errorText(); }
    int progress() const override { return m_rows->progress(); }
    // Forwards the per-cell errors, which only sheet rows report.
    QList<QPair<int, QString>> cellErrors() const override { return m_rows->cellErrors(); }

private:
    std::shared_ptr<Workbook> m_book;
    std::unique_ptr<Workbook::Rows> m_rows;
};
} // namespace

// A non-negative run.sheet selects the workbook; any other value reads the file as text with the
// chosen divider, line count and quoting. Failure from opening either one reaches the caller.
std::unique_ptr<RecordSource> ImportWizard::openRecords(Import &run)
{
    if (run.sheet >= 0) {
        // The workbook is opened once per import (its table of shared texts can be large); each
        // reading is a new pass over the sheet.
        if (!run.book)
            run.book = Workbook::open(run.path);
        return std::make_unique<SheetRecords>(run.book, run.sheet, run.startLine);
    }
    return std::make_unique<FileRecords>(run.path, run.startLine, run.separator, run.linesPerItem, run.quoted);
}

namespace {
// Each column keeps at most this many distinct examples.
constexpr int kSamplesPerColumn = 3;
// The number of records scanned for examples, so a large file is not read through just to show
// them.
constexpr int kRecordsForSamples = 500;
} // namespace

// Fills each column with up to kSamplesPerColumn distinct non-empty values, squeezed of extra
// spaces, values over 40 characters cut to 40 plus "...". Scanning stops after kRecordsForSamples
// records, at the source's end or error, or once every column is full. Example: a column holding
// "A", "", "A", "B", "C", "D" gets [A, B, C]. With zero columns nothing is read.
QList<QStringList> ImportWizard::columnSamples(RecordSource &source, int columns)
{
    QList<QStringList> samples(columns);
    QStringList pieces;
    int full = 0;
    for (int record = 0; record < kRecordsForSamples && full < columns && source.next(pieces) == TextLines::Status::Line; ++record) {
        for (int i = 0; i < columns && i < pieces.size(); ++i) {
            QStringList &s = samples[i];
            QString value = pieces.at(i).simplified();
            if (value.isEmpty() || s.size() >= kSamplesPerColumn || s.contains(value))
                continue;
            if (value.size() > 40)
                value = value.left(40) + QStringLiteral("...");
            s << value;
            // Only a column that has just reached the limit is counted, because a full column
            // skips every later value before it gets here.
            if (s.size() == kSamplesPerColumn)
                ++full;
        }
    }
    return samples;
}

// Opens a fresh pass over the records from run.startLine, so examples always come from the same
// lines the import will read.
QList<QStringList> ImportWizard::columnSamples(Import &run, int columns)
{
    try {
        const std::unique_ptr<RecordSource> records = openRecords(run);
        return columnSamples(*records, columns);
    } catch (const Failure &) {
        // Empty lists, one per column, keep the matching screens working when the source cannot be
        // opened.
        return QList<QStringList>(columns);   // the import itself says what is wrong
    }
}


// Resets m_clickedLine to -5, below any valid row, before each wait, so only a click made during
// this wait counts. It waits again until the row lies in 0..lines-1. Returns false when the window
// is gone and true on cancel, with m_cancel set.
bool ImportWizard::waitForClickedLine(const QString &prompt, int lines)
{
    do {
        m_clickedLine = -5;
        txtMsg->setPlainText(prompt);
        m_ok = false;
        if (!waitForOk())
            return false;
        m_ok = false;
        if (m_cancel)
            return true;
    } while (m_clickedLine < 0 || m_clickedLine >= lines);
    return true;
}

// Only a No answer sets skipDiscontinued; both matching screens clear the flag first, so Yes
// leaves discontinued items included. Returns whether the wizard still exists.
bool ImportWizard::askAboutDiscontinued()
{
    const QPointer<ImportWizard> self(this);
    if (m_values.prompts->message(this, QStringLiteral("If This List Includes Discontinued Items!") + kCrLf
                                            + QStringLiteral("Do You Want To Include The Items That Are Discontinued In The Database?"),
                                  Prompts::YesNo | Prompts::Question) == Prompts::No && self)
        m_import->options.skipDiscontinued = true;
    return bool(self);
}

// Returns whether the wizard still exists after the message, so callers can keep looping or give
// up.
bool ImportWizard::sayNoStockNumber()
{
    const QPointer<ImportWizard> self(this);
    m_values.prompts->message(this, QStringLiteral("You Did NOT Enter A Product ID/Stock Number!") + kCrLf
                                        + QStringLiteral("You Must Enter One Of The Fields As This!"),
                              Prompts::OkOnly | Prompts::Critical);
    return bool(self);
}

// Builds a grid of heading, field box and examples, preset from the mapping remembered for this
// supplier and these headings, else from proposals made from headings and examples. Waits until OK
// is pressed with some column set to the stock number. Stores the mapping in run.map and remembers
// it for the next import.
bool ImportWizard::matchByHeadings(const QStringList &headings, const QList<QStringList> &samples)
{
    const QPointer<ImportWizard> self(this);
    Import &run = *m_import;
    run.options.skipDiscontinued = false;
    const QList<int> proposed = HeadingMatch::remembered(run.options.supplier, headings)
                                    .value_or(HeadingMatch::proposeAll(headings, samples));
    // The choices a column can take: Not Used, then the fields an import writes.
    const QStringList texts = FieldChoices::texts();
    // Each row of grdFields is one column of the file: the heading text, a box of fields, and its
    // examples.
    grdFields->clearContents();
    grdFields->setRowCount(int(headings.size()));
    for (int row = 0; row < headings.size(); ++row) {
        auto *heading = new QTableWidgetItem(headings.at(row).trimmed());
        grdFields->setItem(row, 0, heading);
        auto *box = new QComboBox(grdFields);
        box->setObjectName(QStringLiteral("cboField_%1").arg(row));
        box->setAccessibleName(QStringLiteral("Field for ") + headings.at(row).trimmed());
        // Each item carries its field number as data. Refused fields are left out, so a box index
        // is not a field number and choices are read back with currentData.
        box->addItem(QStringLiteral("Not Used"), FieldChoices::kIgnore);
        for (int c = 1; c < FieldChoices::kCount; ++c)
            if (!FieldChoices::refused(c))
                box->addItem(texts.at(c), c);
        // findData returns -1 for a proposal not in the box, which then falls back to index 0, Not
        // Used.
        box->setCurrentIndex(std::max(0, box->findData(proposed.value(row))));
        grdFields->setCellWidget(row, 1, box);
        grdFields->setItem(row, 2, new QTableWidgetItem(samples.value(row).join(QStringLiteral("  |  "))));
    }
    // The heading and its field in view, the examples in what is left.
    grdFields->resizeColumnToContents(0);
    // The heading column fits its text but is kept to 160 pixels, the field column is 230, and the
    // examples take what is left.
    grdFields->setColumnWidth(0, std::min(grdFields->columnWidth(0), 160));
    grdFields->setColumnWidth(1, 230);
    Label1->setText(QStringLiteral("The Columns Of ") + run.fileName);
    setTall(true);
    setShown({Frame3, grdFields, Command3, Command2}, true);
    setShown({Text1, Frame1, Frame2, Frame4, Label2, Command1, Command4, txtChoice}, false);
    QString text = QStringLiteral("The first line names the file's columns. Each column is matched below to the field it seems to "
                                  "fill; change any that is wrong, then press OK to start. Columns set to Not Used are left out.");
    // Columns that look like stock levels are listed with kStockLevelsElsewhere, since those
    // fields are refused in the boxes.
    const QStringList stock = HeadingMatch::stockLevelHeadings(headings);
    if (!stock.isEmpty())
        text += kCrLf + stock.join(QStringLiteral(", ")) + QStringLiteral(": ") + kStockLevelsElsewhere;
    txtMsg->setPlainText(text);
    QList<int> chosen;
    while (true) {
        m_ok = false;
        if (!waitForOk())
            return false;
        m_ok = false;
        if (m_cancel) {
            grdFields->hide();
            return true;
        }
        chosen.clear();
        for (int row = 0; row < grdFields->rowCount(); ++row) {
            const auto *box = qobject_cast<QComboBox *>(grdFields->cellWidget(row, 1));
            // A row without a box counts as Not Used.
            chosen << (box ? box->currentData().toInt() : FieldChoices::kIgnore);
        }
        // The loop only ends once some column is the stock number; otherwise the user is told and
        // the grid waits again.
        if (chosen.contains(FieldChoices::kStockNo))
            break;
        if (!sayNoStockNumber())
            return false;
    }
    // The discontinued question is asked only when a column was matched to that field.
    if (chosen.contains(FieldChoices::kDiscontinued) && !askAboutDiscontinued())
        return false;
    // Slot i of the map takes column i's field, and columns beyond kMaxSlots are dropped.
    run.map = ImportMap();
    for (int slot = 0; slot < chosen.size() && slot < SlotCutter::kMaxSlots; ++slot)
        run.map.set(slot, chosen.at(slot));
    // Stored under this supplier and these headings so the same layout comes up already matched
    // next time.
    HeadingMatch::remember(run.options.supplier, headings, chosen);
    grdFields->hide();
    return true;
}

// Proposes the divider the chosen line seems to use, or lets the user choose it.
// False when the window is gone; m_cancel set when the user gave up.
bool ImportWizard::chooseSeparator(const QStringList &preview)
{
    Import &run = *m_import;
    // The first record, which may run over several lines of the preview.
    const QString chosen = SlotCutter::firstRecordText(preview, run.startLine);
    const QStringList proposals = SlotCutter::proposeSeparators(preview, run.startLine);
    const QString proposed = proposals.value(0);
    if (!proposed.isEmpty()) {
        QString text = QStringLiteral("This File Seems To Use ") + SlotCutter::separatorName(proposed)
            + QStringLiteral(" To Seperate The Fields, Click OK To Accept") + kCrLf + QStringLiteral("Click Cancel To Choose The Seperator Yourself");
        if (proposals.size() > 1) {
            // Not sure: the first record cut each way, so the user sees which is right.
            text += kCrLf + kCrLf + QStringLiteral("The lines fit more than one divider. The first one cut each way:");
            // Each candidate cuts the first record; a one-character divider is cut quote-aware, a
            // longer one plainly, and the field count and pieces are listed side by side.
            for (const QString &divider : proposals) {
                QStringList pieces;
                SlotCutter::cutQuoted(chosen, divider.at(0), pieces);
                if (divider.size() > 1)
                    pieces = SlotCutter::cutLine(chosen, divider);
                text += kCrLf + SlotCutter::separatorName(divider) + QStringLiteral(" (") + QString::number(pieces.size())
                        + QStringLiteral(" fields): [") + pieces.join(QStringLiteral("] [")) + QLatin1Char(']');
            }
        }
        txtMsg->setPlainText(text);
        // Set only during this one wait and cleared as soon as it returns.
        m_questionPending = true;
        m_ok = false;
        m_cancel = false;
        const bool here = waitForOk();
        m_questionPending = false;
        if (!here)
            return false;
        // Here Cancel means "choose it yourself", so m_cancel is saved and cleared; left set, the
        // run would end.
        const bool declined = m_cancel;
        m_ok = false;
        m_cancel = false;
        // A window hidden during the wait ends the run as a cancel.
        if (!isVisible()) {
            m_cancel = true;
            return true;
        }
        if (!declined) {
            run.separator = proposed;
            // A proposed divider always means one record per line.
            run.linesPerItem = 0;
            return true;
        }
    }
    // The user names the divider.
    while (true) {
        // Each round starts with no divider, the list unselected and the manual choices shown,
        // with option 3 preset.
        m_separator.clear();
        Text1->clearSelection();
        Frame1->hide();
        Frame3->hide();
        Frame2->show();
        Option2[3]->setChecked(true);
        chooseSeparator(3);
        yieldToEvents();
        m_ok = false;
        if (!waitForOk())
            return false;
        m_ok = false;
        run.linesPerItem = 0;
        if (m_cancel)
            return true;
        // No choice at all is handled as "o", the typed-divider path.
        if (m_separator.isEmpty())
            m_separator = QStringLiteral("o");
        // "o" asks the user to type the divider; line-per-field asks for how many lines make one
        // item.
        if (m_separator == QStringLiteral("o") || m_separator == SlotCutter::kSeparateLines) {
            const bool other = m_separator == QStringLiteral("o");
            txtChoice->show();
            txtChoice->clear();
            txtChoice->setFocus();
            Frame3->show();
            txtMsg->setPlainText(other ? QStringLiteral("Select ONLY The Divider Or Seperator Betweeen Each Field,") + kCrLf
                                             + QStringLiteral("From The Lines Below That Seperates EACH Field!")
                                       : QStringLiteral("How Many Lines Per Each Item Or Product?"));
            if (!waitForOk())
                return false;
            m_ok = false;
            txtChoice->hide();
            if (m_cancel)
                return true;
            const QString typed = txtChoice->text();
            if (other) {
                // A typed divider must be one or two characters; otherwise the whole manual choice
                // starts again.
                if (typed.isEmpty() || typed.size() > 2) {
                    m_values.prompts->message(this, QStringLiteral("Sorry, that is not a valid choice!"), Prompts::OkOnly | Prompts::Critical);
                    continue;
                }
                m_separator = typed;
            } else {
                const std::optional<double> lines = Values::toNumber(typed);
                // The count must be a number of at least 1 and is capped at kMaxSlots. Example:
                // "4" gives 4 lines per item, while "0" or "x" clears the box and asks again.
                if (!lines || *lines < 1) {
                    run.linesPerItem = 0;
                    txtChoice->clear();
                    continue;
                }
                run.linesPerItem = int(std::min(*lines, double(SlotCutter::kMaxSlots)));
            }
        }
        // A divider is accepted only if the first record contains it; line-per-field layouts need
        // no such check.
        if (m_separator == SlotCutter::kSeparateLines || chosen.contains(m_separator)) {
            run.separator = m_separator;
            Frame2->hide();
            return true;
        }
        const Prompts::Answer again = m_values.prompts->message(
            this, QStringLiteral("Sorry, ") + m_separator + kCrLf + QStringLiteral(" Is NOT A Valid Item Seperator!") + kCrLf
                      + QStringLiteral("Try Again, Or Cancel To Exit"),
            Prompts::RetryCancel | Prompts::Critical, QStringLiteral("Wrong Seperator Type"));
        // Anything but Retry ends the run as a cancel.
        if (again != Prompts::Retry) {
            m_cancel = true;
            return true;
        }
    }
}

// The user tells, slot by slot, which field of the catalogue each piece of the sample fills.
// False when the window is gone; m_cancel set when the user gave up.
bool ImportWizard::matchFields()
{
    const QPointer<ImportWizard> self(this);
    Import &run = *m_import;
    Text1->clear();
    run.options.skipDiscontinued = false;
    Text1->addItems(FieldChoices::texts());
    Text1->addItem(kRestNotUsed);
    Label2->setText(kMatchingHelp);
    setTall(true);
    Text1->show();
    Label2->show();
    Command3->show();
    yieldToEvents();
    if (!self)
        return false;
    Frame1->hide();
    Frame3->hide();
    // At least one slot is asked for, even when the sample is empty.
    const int last = std::max(0, int(run.sample.size()) - 1);
    while (true) {
        run.map = ImportMap();
        for (int slot = 0; slot <= last; ++slot) {
            const QString sample = run.sample.value(slot);
            // An empty first value says what later records hold there, so the column can be told.
            const QStringList later = run.samples.value(slot);
            // An empty piece shows the column's later examples when there are any, so the column
            // can still be recognised.
            Label1->setText(!sample.isEmpty() ? sample
                            : later.isEmpty() ? QStringLiteral("This One Is Empty")
                                              : QStringLiteral("This One Is Empty (later lines: ") + later.join(QStringLiteral("  |  "))
                                                    + QLatin1Char(')'));
            int choice = -1;
            while (true) {
                m_ok = false;
                if (!waitForOk())
                    return false;
                m_ok = false;
                if (m_cancel)
                    return true;
                choice = Text1->currentRow();
                // A current row that is not selected does not count, so pressing OK with nothing
                // picked just waits again.
                if (!Text1->currentItem() || !Text1->currentItem()->isSelected())
                    choice = -1;
                if (choice == FieldChoices::kCount)
                    break;   // The Rest Are Not Used
                // The discontinued question comes as soon as that field is picked, before the
                // check for refused fields.
                if (choice == FieldChoices::kDiscontinued && !askAboutDiscontinued())
                    return false;
                // Refused fields cannot be matched here; the selection is cleared and Label2
                // explains where stock levels are entered.
                if (FieldChoices::refused(choice)) {
                    Text1->clearSelection();
                    Label2->setText(kStockLevelsElsewhere);
                    continue;
                }
                if (choice >= 0 && choice < FieldChoices::kCount)
                    break;
            }
            if (choice == FieldChoices::kCount)
                break;   // this slot and the rest stay Not Used
            run.map.set(slot, choice);
        }
        // stockSlot is set by ImportMap::set, so a pass without a stock number starts over with a
        // cleared map.
        if (run.map.stockSlot >= 0)
            break;
        if (!sayNoStockNumber())
            return false;
    }
    // The slots the user added have no sample of their own in the records.
    for (int i = 0; i < run.addedSlots; ++i)
        run.sample[run.sample.size() - 1 - i].clear();
    Label2->hide();
    return true;
}

// The working screen of every operation: no frames, the clip playing, the progress bar
// counting up to `total`.

} // namespace tavro
