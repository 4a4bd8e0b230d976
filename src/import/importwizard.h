#pragma once

#include "import/productmerge.h"

#include <QDialog>
#include <QStringList>
#include <QVector>
#include <functional>
#include <array>
#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace tavro {

class AppValues;
class BulkChange;
class BulkUpdate;
class ClipView;
class Connection;
class Trap;
class Workbook;

// The wizard that fills, corrects or empties the Products table in bulk: supplier price,
// stock and description lists, any delimited text file, merged into the catalogue.
class ImportWizard : public QDialog
{
    Q_OBJECT
public:
    // Works on the catalogue at `catalogue` (the file of the window that opened it).
    ImportWizard(AppValues &values, const QString &catalogue, QWidget *parent = nullptr);
    ~ImportWizard() override;
    // The search of the window that opened the wizard (its recordset's filter): Delete All
    // deletes exactly the products it shows. Empty: every product.
    void setShownSearch(const QString &filter) { m_shownSearch = filter; }

    // Where the wizard stands: 0 delete all, 1 choice, 2 working (price lists), 3 canceled,
    // 4 to 8 a choice made but not started.
    int wizardStep() const { return m_step; }
    // True while an operation runs inside Start.
    bool running() const { return m_running; }
    // True while an operation waits for the user's OK, a click in the list or Cancel.
    bool waitingForUser() const { return m_waiting && !m_ok && !m_cancel; }

    void load();
    void activate();
    void showStep();
    void startImport();   // Start
    void closeOrCancel();   // Close / Cancel
    void confirm();   // OK
    void goBack();   // Back
    void chooseOperation(int index);
    void chooseSeparator(int index);
    void pickLine();

    QPushButton *Command1 = nullptr, *Command2 = nullptr, *Command3 = nullptr, *Command4 = nullptr;
    QGroupBox *Frame1 = nullptr, *Frame2 = nullptr, *Frame3 = nullptr, *Frame4 = nullptr;
    std::array<QRadioButton *, 7> Option1{};
    std::array<QRadioButton *, 5> Option2{};
    std::array<QCheckBox *, 5> chkLists{};
    QPlainTextEdit *txtMsg = nullptr;
    QListWidget *Text1 = nullptr;
    // Every column of a file with headings at once: its heading, the field it goes into (a
    // choice box in column 1), and a few of its values.
    QTableWidget *grdFields = nullptr;
    QLineEdit *txtChoice = nullptr;
    QLabel *Label1 = nullptr, *Label2 = nullptr;
    ClipView *Animation1 = nullptr;
    QProgressBar *ProgressBar1 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    enum SourceKind { TextFile = 0, StockList = 1, DescriptionList = 2, PriceList = 3, RetailList = 5, Database = 7 };
    // One import: what it found out from the user and what it has done so far.
    struct Import
    {
        ImportMap map;
        MergeOptions options;
        MergeTotals totals;
        QString separator;
        int linesPerItem = 0;
        int startLine = 0;
        bool quoted = false;
        QString path;
        QString fileName;
        QStringList sample;
        QList<QStringList> samples;   // a few non-empty values of each slot, from the first records
        int sheet = -1;               // the sheet of a workbook; -1 for a text file
        std::shared_ptr<Workbook> book;   // that workbook, opened once
        int addedSlots = 0;
    };

    QString procedure(const QString &name) const;
    void buildControls();
    void setTall(bool tall);
    static void setShown(std::initializer_list<QWidget *> widgets, bool shown);
    void clearChoices();
    void stopClip();
    bool catalogueReady(Trap &trap);

    // Waits for OK (or Cancel); false when the window is gone or closed meanwhile.
    bool waitForOk();

    void importFile();
    bool chooseFile(const QString &filter, const QString &defaultName);
    bool readTextFile(Trap &trap);
    bool readSpreadsheet(Trap &trap);
    // After the first useful record is known: the heading matched at once (the records then
    // start `headingLines` later) or the fields one by one, then the import.
    bool matchAndImport(int headingLines, Trap &trap);
    // The import's records from its first useful one: the text file's lines or the sheet's
    // rows. Failure when the file cannot be read.
    static std::unique_ptr<RecordSource> openRecords(Import &run);
    bool chooseSeparator(const QStringList &preview);
    bool matchFields();
    // A file whose first line names its columns: every column matched at once, proposed from
    // its heading (or as this supplier's file of these headings was matched before), the user
    // changing what is wrong. False when the window is gone; m_cancel set when the user gave up.
    bool matchByHeadings(const QStringList &headings, const QList<QStringList> &samples);
    // Shows `prompt` and waits for a click on one of the first `lines` entries of the list
    // (m_clickedLine); false when the window is gone, m_cancel set when the user gave up.
    bool waitForClickedLine(const QString &prompt, int lines);
    // The questions both ways of matching ask; false when the window is gone meanwhile.
    bool askAboutDiscontinued();
    bool sayNoStockNumber();
    // A few different non-empty values of each of the first `columns` slots of a source's first
    // records (of a text file's, from its start line).
    static QList<QStringList> columnSamples(RecordSource &source, int columns);
    static QList<QStringList> columnSamples(Import &run, int columns);
    bool askSupplier();
    void askNote();
    // Merges the records of the import's file (run.path) from its first useful one.
    bool importRecords(Trap &trap);
    // How the file writes its numbers, from its first records; asked when they read both ways.
    // False when the window is gone.
    bool decideDecimalMark();
    static constexpr int kRecordsToTellNumbers = 2000;
    bool mergeAll(RecordSource &source, Trap &trap);
    bool startChange(const QString &name);
    QString changeName() const;
    bool readDatabase(Trap &trap);
    void deleteFoundProducts();
    void importPictureFolder();
    void changePicturePaths();
    void showWorking(int total);
    void endOperation(const QString &lastLine);
    int inBatches(const QVector<qint64> &rows, BulkUpdate &update, const std::function<void(const QVector<qint64> &)> &batch,
                  const std::function<QString(int)> &counterLine, Trap &trap);
    void endImport();
    bool listFileMissing(const QString &path, const QString &firstLine, const QString &secondLine);

    AppValues &m_values;
    QString m_catalogue;
    QString m_shownSearch;
    std::unique_ptr<Connection> m_data1;
    std::unique_ptr<Import> m_import;
    std::unique_ptr<BulkChange> m_change;
    QWidget *m_lower = nullptr;

    int m_step = 1;
    int m_sourceKind = TextFile;
    bool m_ok = false;
    bool m_cancel = false;
    bool m_questionPending = false;
    int m_clickedLine = -5;
    QString m_separator;
    bool m_firstActivation = true;
    bool m_running = false;
    bool m_tall = false;
    bool m_waiting = false;
};

} // namespace tavro
