#include "import/importwizard.h"

#include "base/appvalues.h"
#include "base/errors.h"
#include "base/widgets/hourglass.h"
#include "base/widgets/prompts.h"
#include "base/widgets/waitfor.h"
#include "data/connection.h"
#include "data/statement.h"
#include "data/values.h"
#include "forms/bulkchange.h"
#include "forms/supplierwindow.h"
#include "import/clipview.h"
#include "import/databasesource.h"
#include "import/pictureimport.h"
#include "data/bulkupdate.h"
#include "import/slotcutter.h"
#include "import/textlines.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tavro {

namespace {
// The procedure names the error log gives this window's commands, by function: the log reads
// as it always has.
namespace logged {
constexpr char load[] = "Form_Load";
constexpr char startImport[] = "Command1_Click";
constexpr char closeOrCancel[] = "Command2_Click";
constexpr char confirm[] = "Command3_Click";
constexpr char importFile[] = "GetFiles";
constexpr char deleteFoundProducts[] = "Delete";
constexpr char importPictureFolder[] = "Folders";
constexpr char changePicturePaths[] = "ChP";
} // namespace logged

const QString kForm = QStringLiteral("BuildDB");
const QString kCrLf = QStringLiteral("\r\n");
// The window's two heights, in pixels (7455 and 2970 twips).
constexpr int kTallHeight = 497;
constexpr int kShortHeight = 198;
constexpr int kWidth = 600;
constexpr int kPreviewLines = 100;
// How often a long import shows where it is and lets the user press Cancel.
constexpr int kYieldMs = 50;

// The supplier's price lists, in the order they are read.
struct PriceListFile
{
    const char *file;
    const char *name;
    int choice;   // the field the price fills
};
constexpr PriceListFile kPriceLists[5] = {
    {"wp-cd.txt", "White Price List", 7},
    {"yp-cd.txt", "Yellow Price List", 8},
    {"op-cd.txt", "Open Party Price List", 9},
    {"canp-cd.txt", "Canadian Price List", 10},
    {"sp-cd.txt", "Retail Price List", 12},
};

QString fileNameOf(const QString &path)
{
    return path.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1);
}

QString noteDefault(const QString &what)
{
    return Values::formatShortDate(QDate::currentDate()) + QLatin1Char(' ') + what;
}
} // namespace

ImportWizard::ImportWizard(AppValues &values, const QString &catalogue, QWidget *parent)
    : QDialog(parent), m_values(values), m_catalogue(catalogue)
{
    setObjectName(kForm);
    setWindowModality(Qt::ApplicationModal);
    buildControls();
}

ImportWizard::~ImportWizard() = default;

QString ImportWizard::procedure(const QString &name) const { return formProcedure(kForm, name); }

void ImportWizard::buildControls()
{
    auto *outer = new QVBoxLayout(this);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    Label1->setTextInteractionFlags(Qt::TextSelectableByMouse);
    outer->addWidget(Label1);

    Frame1 = new QGroupBox(QStringLiteral("Choose What You Want To Do"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    auto *grid = new QGridLayout(Frame1);
    const char *choices[7] = {"Price Lists", "Stock Lists", "Description Lists", "All Items In A Folder",
                              "Change Picture Paths", "Text Files", "Import From Data Base"};
    for (int i = 0; i < 7; ++i) {
        Option1[size_t(i)] = new QRadioButton(QString::fromLatin1(choices[i]), Frame1);
        Option1[size_t(i)]->setObjectName(QStringLiteral("Option1_%1").arg(i));
        grid->addWidget(Option1[size_t(i)], i % 4, i / 4);
        connect(Option1[size_t(i)], &QRadioButton::clicked, this, [this, i] { chooseOperation(i); });
    }
    outer->addWidget(Frame1);

    Frame2 = new QGroupBox(QStringLiteral("Select The Kind Of Divider The File Uses"), this);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    auto *dividers = new QGridLayout(Frame2);
    const char *kinds[5] = {"Tab / Delimted Spaces", "Comma Delimited", "Spaces (2 or More)", "Other", "Seperate Lines"};
    for (int i = 0; i < 5; ++i) {
        Option2[size_t(i)] = new QRadioButton(QString::fromLatin1(kinds[i]), Frame2);
        Option2[size_t(i)]->setObjectName(QStringLiteral("Option2_%1").arg(i));
        dividers->addWidget(Option2[size_t(i)], i % 3, i / 3);
        connect(Option2[size_t(i)], &QRadioButton::clicked, this, [this, i] { chooseSeparator(i); });
    }
    outer->addWidget(Frame2);

    Frame4 = new QGroupBox(QStringLiteral("Choose Which Price Lists To Include Data From"), this);
    Frame4->setObjectName(QStringLiteral("Frame4"));
    auto *lists = new QGridLayout(Frame4);
    for (int i = 0; i < 5; ++i) {
        chkLists[size_t(i)] = new QCheckBox(QString::fromLatin1(kPriceLists[i].name), Frame4);
        chkLists[size_t(i)]->setObjectName(QStringLiteral("chkLists_%1").arg(i));
        lists->addWidget(chkLists[size_t(i)], i % 3, i / 3);
    }
    outer->addWidget(Frame4);

    auto *working = new QHBoxLayout;
    Animation1 = new ClipView(this);
    Animation1->setObjectName(QStringLiteral("Animation1"));
    Animation1->setFixedSize(Animation1->sizeHint());
    working->addWidget(Animation1);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setAccessibleName(QStringLiteral("Records Processed"));
    working->addWidget(ProgressBar1, 1);
    outer->addLayout(working);

    Label2 = new QLabel(QStringLiteral("Use the list below to match the kind of data displayed. Press the OK button to get the "
                                       "next data and repeat for each item. Press the Done button when finishd matching all the items."),
                        this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setWordWrap(true);
    outer->addWidget(Label2);

    auto *buttons = new QHBoxLayout;
    auto button = [this, buttons](QPushButton *&b, const char *name, const QString &caption) {
        b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        buttons->addWidget(b);
    };
    button(Command1, "Command1", QStringLiteral("Start"));
    button(Command3, "Command3", QStringLiteral("OK"));
    button(Command4, "Command4", QStringLiteral("Back"));
    buttons->addStretch(1);
    button(Command2, "Command2", QStringLiteral("Close"));
    outer->addLayout(buttons);
    connect(Command1, &QPushButton::clicked, this, &ImportWizard::startImport);
    connect(Command2, &QPushButton::clicked, this, &ImportWizard::closeOrCancel);
    connect(Command3, &QPushButton::clicked, this, &ImportWizard::confirm);
    connect(Command4, &QPushButton::clicked, this, &ImportWizard::goBack);

    // The lower part shows only while the window is tall: messages, the typed choice, the list.
    m_lower = new QWidget(this);
    auto *lower = new QVBoxLayout(m_lower);
    lower->setContentsMargins(0, 0, 0, 0);
    Frame3 = new QGroupBox(m_lower);
    Frame3->setObjectName(QStringLiteral("Frame3"));
    auto *msg = new QVBoxLayout(Frame3);
    txtMsg = new QPlainTextEdit(Frame3);
    txtMsg->setObjectName(QStringLiteral("txtMsg"));
    txtMsg->setAccessibleName(QStringLiteral("Instructions"));
    txtMsg->setReadOnly(true);
    txtMsg->setFixedHeight(txtMsg->fontMetrics().lineSpacing() * 5 + 12);
    msg->addWidget(txtMsg);
    lower->addWidget(Frame3);
    txtChoice = new QLineEdit(m_lower);
    txtChoice->setObjectName(QStringLiteral("txtChoice"));
    txtChoice->setAccessibleName(QStringLiteral("Your Choice"));
    lower->addWidget(txtChoice);
    connect(txtChoice, &QLineEdit::returnPressed, this, &ImportWizard::confirm);
    Text1 = new QListWidget(m_lower);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setAccessibleName(QStringLiteral("Lines And Choices"));
    lower->addWidget(Text1, 1);
    connect(Text1, &QListWidget::itemClicked, this, &ImportWizard::pickLine);
    outer->addWidget(m_lower, 1);

    Frame2->hide();
    Frame3->hide();
    Frame4->hide();
    txtChoice->hide();
    Label2->hide();
    ProgressBar1->hide();
    Animation1->hide();
    setTall(false);
}

void ImportWizard::setShown(std::initializer_list<QWidget *> widgets, bool shown)
{
    for (QWidget *w : widgets)
        w->setVisible(shown);
}

void ImportWizard::setTall(bool tall)
{
    m_tall = tall;
    m_lower->setVisible(tall);
    layout()->activate();
    const int height = tall ? kTallHeight : std::max(kShortHeight, minimumSizeHint().height());
    setMinimumSize(kWidth, 0);
    resize(kWidth, std::max(height, sizeHint().height() * (tall ? 0 : 1)));
}

void ImportWizard::load()
{
    Trap trap(procedure(logged::load));
    trap([&] {
        m_data1 = std::make_unique<Connection>();
        m_data1->open(m_catalogue);
    });
    m_firstActivation = true;
    m_cancel = false;
}

void ImportWizard::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    activate();
}

void ImportWizard::activate()
{
    if (!m_firstActivation)
        return;
    m_step = m_values.wizardMode == 1 ? 1 : 0;
    m_firstActivation = false;
    showStep();
}

void ImportWizard::clearChoices()
{
    for (QRadioButton *o : Option1) {
        o->setAutoExclusive(false);
        o->setChecked(false);
        o->setAutoExclusive(true);
    }
}

void ImportWizard::showStep()
{
    // What each of the first four steps shows; a step past them changes nothing.
    struct Screen
    {
        const char *label, *caption;
        bool animation, frame1, frame4, start, back;
    };
    static constexpr Screen kScreens[4] = {
        {"Press Start To Delete ALL Current Records!", "Delete ALL Reccords", true, false, false, true, false},
        {"Choose Which Option To Do", "Add & Edit Records", false, true, false, true, false},
        {"Select Any 1 or More Of The Lists Above", "Choose The Lists You Want To Use", false, false, true, true, true},
        {"Press Close When Done", "Action Was Canceled By User!", true, false, false, false, false},
    };
    if (m_step >= 0 && m_step < 4) {
        const Screen &screen = kScreens[m_step];
        Label1->setText(QString::fromLatin1(screen.label));
        setWindowTitle(QString::fromLatin1(screen.caption));
        Animation1->setVisible(screen.animation);
        Frame1->setVisible(screen.frame1);
        Frame2->hide();
        Frame3->hide();
        Frame4->setVisible(screen.frame4);
        Command1->setVisible(screen.start);
        Command2->show();
        Command3->hide();
        Command4->setVisible(screen.back);
        if (m_step == 1)
            clearChoices();
        if (m_step == 2)
            chkLists[0]->setChecked(true);
        if (m_step == 3) {
            Command2->setText(QStringLiteral("Close"));
            Label2->hide();
        }
    }
    yieldToEvents();
}

void ImportWizard::chooseOperation(int index)
{
    static constexpr int kSteps[7] = {2, 3, 4, 5, 6, 7, 8};
    if (index < 0 || index >= 7)
        return;
    m_step = kSteps[index];
    if (index == 0)
        showStep();
}

void ImportWizard::chooseSeparator(int index)
{
    static const QString kSeparators[5] = {QStringLiteral("\t"), QStringLiteral(","), QStringLiteral("  "),
                                           QStringLiteral("o"), SlotCutter::kSeparateLines};
    if (index < 0 || index >= 5)
        return;
    m_separator = kSeparators[index];
    confirm();
}

void ImportWizard::confirm()
{
    Trap trap(procedure(logged::confirm));
    m_ok = true;
}

void ImportWizard::pickLine()
{
    m_clickedLine = Text1->currentRow();
    m_ok = true;
}

void ImportWizard::goBack()
{
    if (m_values.wizardMode != 0)
        m_step = std::max(1, m_step - 1);
    showStep();
}

void ImportWizard::closeOrCancel()
{
    Trap trap(procedure(logged::closeOrCancel));
    m_ok = true;
    m_cancel = true;
    // A question waiting for OK takes this as its "No".
    if (m_questionPending)
        return;
    if (Command2->text() == QStringLiteral("Close")) {
        m_values.wizardMode = 0;
        hide();
        yieldToEvents();
    } else {
        m_step = 3;
        showStep();
    }
}

void ImportWizard::closeEvent(QCloseEvent *event)
{
    // The title bar's close stops a running operation as Cancel does; the window closes
    // when the operation has come to its end.
    if (m_running) {
        event->ignore();
        closeOrCancel();
        return;
    }
    m_values.wizardMode = 0;
    QDialog::closeEvent(event);
}

void ImportWizard::stopClip()
{
    Animation1->close();
    Animation1->hide();
}

void ImportWizard::startImport()
{
    if (m_running)
        return;
    Trap trap(procedure(logged::startImport));
    const QPointer<ImportWizard> self(this);
    m_running = true;
    trap([&] { Animation1->open(QStringLiteral("filemove.avi")); });
    switch (m_step) {
    case 0:
        trap([&] {
            Animation1->open(QStringLiteral("filedel.avi"));
            Animation1->play();
        });
        trap([&] { deleteFoundProducts(); });
        break;
    case 5:
        m_step = 2;
        showStep();
        Command4->hide();
        trap([&] { importPictureFolder(); });
        break;
    case 6:
        trap([&] { changePicturePaths(); });
        break;
    case 2:
        m_sourceKind = PriceList;
        trap([&] { importFile(); });
        break;
    case 3:
    case 4:
        m_sourceKind = m_step == 3 ? StockList : DescriptionList;
        m_step = 2;
        showStep();
        trap([&] { importFile(); });
        break;
    case 7:
    case 8:
        m_sourceKind = m_step == 7 ? TextFile : Database;
        m_step = 2;
        showStep();
        Command4->hide();
        trap([&] { importFile(); });
        break;
    default:
        break;
    }
    if (!self)
        return;
    m_change.reset();   // the change came to its end: undoable, no longer under way
    m_running = false;
    stopClip();
    Command2->setText(QStringLiteral("Close"));
    // Closed from the title bar while it ran: it goes now.
    if (m_cancel && !isVisible())
        m_values.wizardMode = 0;
}

bool ImportWizard::waitForOk()
{
    const QPointer<ImportWizard> self(this);
    m_waiting = true;
    waitUntil([&] { return !self || self->m_ok || self->m_cancel; }, this);
    if (!self)
        return false;
    m_waiting = false;
    if (!isVisible())
        m_cancel = true;
    return true;
}

bool ImportWizard::catalogueReady(Trap &trap)
{
    if (m_data1 && m_data1->isOpen())
        return true;
    trap([&] {
        m_data1 = std::make_unique<Connection>();
        m_data1->open(m_catalogue);
    });
    if (m_data1 && m_data1->isOpen())
        return true;
    m_values.prompts->message(this, QStringLiteral("The catalogue %1 could not be opened, so nothing can be imported into it.")
                                        .arg(m_catalogue),
                              Prompts::OkOnly | Prompts::Critical);
    return false;
}

bool ImportWizard::listFileMissing(const QString &path, const QString &firstLine, const QString &secondLine)
{
    if (QFileInfo::exists(path))
        return false;
    m_values.prompts->message(this, firstLine + kCrLf + secondLine + kCrLf + QStringLiteral("This File Must Be In Your ")
                                        + m_values.programFolder + QStringLiteral("Supplier Folder") + kCrLf + kCrLf
                                        + QStringLiteral("Choose 'Text Files' If This Was Not The File You Intended To Use!"),
                              Prompts::OkOnly | Prompts::Critical);
    m_sourceKind = TextFile;
    return true;
}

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
    };

    switch (m_sourceKind) {
    case StockList:
        if (listFileMissing(supplierFolder + QStringLiteral("stock.txt"), QStringLiteral("This Will Update Your Supplier's 'STOCK.TXT' file ONLY!"),
                            QStringLiteral("You Can Get This From Your Supplier's FTP Site In Their Inventory Folder")))
            break;
        if (m_values.prompts->message(this, QStringLiteral("This List Includes Discontinued Items!") + kCrLf
                                                + QStringLiteral("Do You Want To Include The Items That Are Discontinued In The Database?"),
                                      Prompts::YesNo | Prompts::Question) == Prompts::No)
            run.options.skipDiscontinued = true;
        if (!self)
            return;
        fixedList(QStringLiteral("stock.txt"), QStringLiteral("]"),
                  {{0, 2}, {1, 3}, {2, 7}, {3, 8}, {4, 9}, {5, 12}, {6, 6}, {7, 20}, {8, 20}, {9, 0}, {10, 21}, {11, 0}, {12, 22}});
        if (!importFile(run.path, trap))
            return;
        break;
    case DescriptionList:
        if (listFileMissing(supplierFolder + QStringLiteral("fulldesc.tab"), QStringLiteral("This Will Update Your Supplier's 'FULLDESC.TAB' file ONLY!"),
                            QStringLiteral("You Can Get This From Your Supplier's FTP Site In Their Picture Folders")))
            break;
        fixedList(QStringLiteral("fulldesc.tab"), QStringLiteral("\t"), {{0, 2}, {1, 4}});
        if (!importFile(run.path, trap))
            return;
        break;
    case PriceList:
        for (int i = 0; i < 5; ++i) {
            if (!chkLists[size_t(i)]->isChecked())
                continue;
            const PriceListFile &list = kPriceLists[i];
            const QString file = QString::fromLatin1(list.file);
            if (listFileMissing(supplierFolder + file,
                                QStringLiteral("This Will Update Your Supplier's %1 '%2' file ONLY!").arg(QString::fromLatin1(list.name), file),
                                QStringLiteral("You Can Get This From Your Supplier's Main Web Site!")))
                break;
            if (i == 4)
                m_sourceKind = RetailList;
            fixedList(file, QStringLiteral(","), {});
            run.map = ImportMap::priceList(list.choice);
            if (!importFile(run.path, trap))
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
bool ImportWizard::importFile(const QString &path, Trap &trap)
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
    TextLines lines;
    if (!lines.open(path)) {
        m_values.prompts->message(this, lines.errorText(), Prompts::OkOnly | Prompts::Critical);
        return bool(self);
    }
    lines.skip(run.startLine);
    RecordReader reader(lines, run.separator, run.linesPerItem, run.quoted);
    return mergeAll(reader, trap);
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
        // The batch that could not be committed is not in the catalogue; say so plainly.
        m_values.prompts->message(this, QStringLiteral("The catalogue could not save the last records read: %1").arg(trap.lastDescription())
                                            + kCrLf + QStringLiteral("The import stops there; what was saved before it is kept."),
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
    if (!chooseFile(QStringLiteral("Access DataBase (*.mdb);;Catalogues (*.db);;All Files (*)"), QStringLiteral("*.mdb")))
        return bool(self);
    const QString path = run.path;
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
        if (!matchFields())
            return false;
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
bool ImportWizard::chooseFile(const QString &filter, const QString &defaultName)
{
    const QPointer<ImportWizard> self(this);
    const QString path = m_values.prompts->openFileName(this, QStringLiteral("Open"), m_values.programFolder, filter);
    if (!self)
        return false;
    if (path.isEmpty() || path == defaultName) {
        m_step = 1;
        return false;
    }
    m_import->path = path;
    m_import->fileName = fileNameOf(path);
    Text1->clearSelection();
    return true;
}

// A text file of any layout: the user picks the first useful line and the divider, then
// matches the fields. False when the window is gone.
bool ImportWizard::readTextFile(Trap &trap)
{
    const QPointer<ImportWizard> self(this);
    Import &run = *m_import;
    if (!chooseFile(QStringLiteral("Text (*.txt *.csv *.tab);;Documents (*.doc);;All Files (*)"), QStringLiteral("*.*")))
        return bool(self);
    const QString path = run.path;

    QStringList preview;
    {
        TextLines lines;
        if (!lines.open(path)) {
            m_values.prompts->message(this, lines.errorText(), Prompts::OkOnly | Prompts::Critical);
            return bool(self);
        }
        QString line;
        while (preview.size() < kPreviewLines) {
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
    if (preview.isEmpty()) {
        m_values.prompts->message(this, QStringLiteral("The file %1 is empty.").arg(run.fileName), Prompts::OkOnly | Prompts::Critical);
        return bool(self);
    }
    Text1->addItems(preview);

    if (!askSupplier())
        return false;
    setTall(true);
    setShown({Text1, Frame3, Label2, Command2}, true);
    setShown({Frame1, Frame2, Frame4, Label1, Command1, Command3, Command4}, false);
    do {
        m_clickedLine = -5;
        txtMsg->setPlainText(QStringLiteral("Below Is The First ") + QString::number(kPreviewLines) + QStringLiteral(" Lines Of The File You Selected!") + kCrLf
                             + QStringLiteral("If There Are Lines At The Top Which Are NOT Valid,") + kCrLf
                             + QStringLiteral("Such As Blanks, Or Dates, Non-Item Information, Etc...") + kCrLf
                             + QStringLiteral("Click The Line You Want To Start With"));
        m_ok = false;
        if (!waitForOk())
            return false;
        m_ok = false;
        if (m_cancel)
            return true;
    } while (m_clickedLine < 0 || m_clickedLine >= preview.size());
    run.startLine = m_clickedLine;
    Command3->show();
    const QString chosen = SlotCutter::firstRecordText(preview, run.startLine);

    if (!chooseSeparator(preview))
        return false;
    if (m_cancel)
        return true;

    setTall(false);
    askNote();
    if (!self)
        return false;
    if (m_cancel)
        return true;
    m_ok = false;
    if (run.separator != SlotCutter::kSeparateLines && !chosen.contains(run.separator)) {
        m_values.prompts->message(this, QStringLiteral("This file is NOT Of A Proper Type!"), Prompts::OkOnly | Prompts::Critical);
        return bool(self);
    }

    // The sample is the first record, cut as every record will be.
    run.quoted = run.separator == QStringLiteral(",") || run.separator == QStringLiteral("\t");
    {
        TextLines lines;
        QStringList pieces;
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
    yieldToEvents();
    if (!self)
        return false;
    Label1->setText(run.sample.value(0));

    const QString more = m_values.prompts->input(
        this, QStringLiteral("The Data Shows There Are ") + QString::number(run.sample.size()) + QStringLiteral(" Items.") + kCrLf
                  + QStringLiteral("There May Be Other Lines With More Items,") + kCrLf
                  + QStringLiteral("If You Want To Add Slots For Them, Enter How Many To Add") + kCrLf
                  + QStringLiteral("Which May Not Be On This One Line?"),
        QStringLiteral("Add More Items?"), QStringLiteral("0"));
    if (!self)
        return false;
    const int add = int(std::clamp(Values::leadingNumber(more), 0.0, double(SlotCutter::kMaxSlots)));
    const int had = int(run.sample.size());
    for (int i = had; i < had + add && i < SlotCutter::kMaxSlots; ++i)
        run.sample.append(QStringLiteral("Additional Item ") + QString::number(i + 1) + QStringLiteral(" You Added"));
    run.addedSlots = int(run.sample.size()) - had;

    if (!matchFields())
        return false;
    if (m_cancel)
        return true;
    return importFile(run.path, trap);
}

// Proposes the divider the chosen line seems to use, or lets the user choose it.
// False when the window is gone; m_cancel set when the user gave up.
bool ImportWizard::chooseSeparator(const QStringList &preview)
{
    Import &run = *m_import;
    // The first record, which may run over several lines of the preview.
    const QString chosen = SlotCutter::firstRecordText(preview, run.startLine);
    const QString proposed = SlotCutter::proposeSeparator(chosen);
    if (!proposed.isEmpty()) {
        QString what = QStringLiteral("Commas");
        if (proposed == QStringLiteral("\t"))
            what = QStringLiteral("Tabs");
        else if (proposed == QStringLiteral("  "))
            what = QStringLiteral("Spaces");
        else if (proposed == QStringLiteral("]"))
            what = QStringLiteral("Brackets");
        txtMsg->setPlainText(QStringLiteral("This File Seems To Use ") + what + QStringLiteral(" To Seperate The Fields, Click OK To Accept")
                             + kCrLf + QStringLiteral("Click Cancel To Choose The Seperator Yourself"));
        m_questionPending = true;
        m_ok = false;
        m_cancel = false;
        const bool here = waitForOk();
        m_questionPending = false;
        if (!here)
            return false;
        const bool declined = m_cancel;
        m_ok = false;
        m_cancel = false;
        if (!isVisible()) {
            m_cancel = true;
            return true;
        }
        if (!declined) {
            run.separator = proposed;
            run.linesPerItem = 0;
            return true;
        }
    }
    // The user names the divider.
    while (true) {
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
        if (m_separator.isEmpty())
            m_separator = QStringLiteral("o");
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
                if (typed.isEmpty() || typed.size() > 2) {
                    m_values.prompts->message(this, QStringLiteral("Sorry, that is not a valid choice!"), Prompts::OkOnly | Prompts::Critical);
                    continue;
                }
                m_separator = typed;
            } else {
                const std::optional<double> lines = Values::toNumber(typed);
                if (!lines || *lines < 1) {
                    run.linesPerItem = 0;
                    txtChoice->clear();
                    continue;
                }
                run.linesPerItem = int(std::min(*lines, double(SlotCutter::kMaxSlots)));
            }
        }
        if (m_separator == SlotCutter::kSeparateLines || chosen.contains(m_separator)) {
            run.separator = m_separator;
            Frame2->hide();
            return true;
        }
        const Prompts::Answer again = m_values.prompts->message(
            this, QStringLiteral("Sorry, ") + m_separator + kCrLf + QStringLiteral(" Is NOT A Valid Item Seperator!") + kCrLf
                      + QStringLiteral("Try Again, Or Cancel To Exit"),
            Prompts::RetryCancel | Prompts::Critical, QStringLiteral("Wrong Seperator Type"));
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
    setTall(true);
    Text1->show();
    Label2->show();
    Command3->show();
    yieldToEvents();
    if (!self)
        return false;
    Frame1->hide();
    Frame3->hide();
    const int last = std::max(0, int(run.sample.size()) - 1);
    while (true) {
        run.map = ImportMap();
        for (int slot = 0; slot <= last; ++slot) {
            const QString sample = run.sample.value(slot);
            Label1->setText(sample.isEmpty() ? QStringLiteral("This One Is Empty") : sample);
            int choice = -1;
            while (true) {
                m_ok = false;
                if (!waitForOk())
                    return false;
                m_ok = false;
                if (m_cancel)
                    return true;
                choice = Text1->currentRow();
                if (!Text1->currentItem() || !Text1->currentItem()->isSelected())
                    choice = -1;
                if (choice == FieldChoices::kDiscontinued) {
                    if (m_values.prompts->message(this, QStringLiteral("If This List Includes Discontinued Items!") + kCrLf
                                                            + QStringLiteral("Do You Want To Include The Items That Are Discontinued In The Database?"),
                                                  Prompts::YesNo | Prompts::Question) == Prompts::No)
                        run.options.skipDiscontinued = true;
                    if (!self)
                        return false;
                }
                if (FieldChoices::refused(choice)) {
                    Text1->clearSelection();
                    continue;
                }
                if (choice >= 0 && choice < FieldChoices::kCount)
                    break;
            }
            run.map.set(slot, choice);
        }
        if (run.map.stockSlot >= 0)
            break;
        m_values.prompts->message(this, QStringLiteral("You Did NOT Enter A Product ID/Stock Number!") + kCrLf
                                            + QStringLiteral("You Must Enter One Of The Fields As This!"),
                                  Prompts::OkOnly | Prompts::Critical);
        if (!self)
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
void ImportWizard::showWorking(int total)
{
    setShown({Frame1, Frame2, Frame3, Frame4, Command1, Command4}, false);
    Animation1->show();
    Animation1->play();
    ProgressBar1->setRange(0, std::max(total, 1));
    ProgressBar1->setValue(0);
    ProgressBar1->show();
    yieldToEvents();
}

// The end of every operation: its last line (the totals) stays until the user presses Close,
// the only button left.
void ImportWizard::endOperation(const QString &lastLine)
{
    const QPointer<ImportWizard> self(this);
    // Its last batch is committed: the change is finished now, not when Close is pressed on
    // this screen (a program stopped here did not stop in the middle of it).
    m_change.reset();
    ProgressBar1->hide();
    stopClip();
    Command2->setText(QStringLiteral("Close"));
    setShown({Command1, Command3, Command4, Label2}, false);
    Label1->setText(lastLine);
    Label1->show();
    m_sourceKind = TextFile;
    m_ok = false;
    m_cancel = false;
    // The short window grows to show the values that were refused.
    if (!m_tall)
        setTall(false);
    yieldToEvents();
    if (!self)
        return;
    m_waiting = true;
    waitUntil([&] { return !self || self->m_cancel; }, this);
    if (self)
        m_waiting = false;
}

// Works through rows in small batches with the counter shown, until done or the user presses
// Cancel (which stops after the batch under way). Returns how many rows were done, or -1 when
// the window is gone.
int ImportWizard::inBatches(const QVector<qint64> &rows, BulkUpdate &update, const std::function<void(const QVector<qint64> &)> &batch,
                       const std::function<QString(int)> &counterLine, Trap &trap)
{
    const QPointer<ImportWizard> self(this);
    constexpr int kRows = 100;
    int done = 0;
    QElapsedTimer sinceCommit;
    sinceCommit.start();
    trap([&] { update.beginBatch(); });
    for (qsizetype start = 0; start < rows.size(); start += kRows) {
        const QVector<qint64> part = rows.mid(start, kRows);
        trap([&] { batch(part); });
        done += int(part.size());
        if (m_change)
            m_change->progress(done, rows.size());
        // A second's work is committed at a time; what stops the run is committed first.
        if (sinceCommit.elapsed() >= ProductMerge::kBatchMs) {
            trap([&] {
                update.commitBatch();
                update.beginBatch();
            });
            sinceCommit.restart();
        }
        Label1->setText(counterLine(done));
        ProgressBar1->setValue(done);
        yieldToEvents();
        if (!self)
            return -1;
        if (m_ok) {
            m_ok = false;
            break;
        }
    }
    trap([&] { update.commitBatch(); });
    return done;
}

void ImportWizard::deleteFoundProducts()
{
    Trap trap(procedure(logged::deleteFoundProducts));
    const QPointer<ImportWizard> self(this);
    m_ok = false;
    Command2->setText(QStringLiteral("Cancel"));
    std::optional<BulkUpdate> update;
    QVector<qint64> rows;
    if (catalogueReady(trap)
        && !trap([&] {
               update.emplace(*m_data1, QStringLiteral("Products"));
               // With a search under way, only what it found: the products its window shows.
               rows = update->keys(productsOfSearch(m_shownSearch, *m_data1));
           })) {
        m_values.prompts->message(this, QStringLiteral("The products to delete could not be found: %1").arg(trap.lastDescription()),
                                  Prompts::OkOnly | Prompts::Critical);
        update.reset();
    }
    if (!self)
        return;
    setWindowTitle(QStringLiteral("Deleting Records!"));
    if (update && !rows.isEmpty() && !startChange(QStringLiteral("Delete All")))
        update.reset();
    if (!self)
        return;
    showWorking(int(rows.size()));
    if (!self)
        return;
    int deleted = 0;
    if (update) {
        deleted = inBatches(rows, *update, [&](const QVector<qint64> &part) { update->remove(part); },
                            [](int n) { return QStringLiteral("Deleting Records... %1     Please Wait!").arg(n); }, trap);
        if (deleted < 0)
            return;
    }
    endOperation(QStringLiteral("Deleted A Total Of  %1  Records").arg(deleted));
}

void ImportWizard::importPictureFolder()
{
    Trap trap(procedure(logged::importPictureFolder));
    const QPointer<ImportWizard> self(this);
    Command2->setText(QStringLiteral("Cancel"));
    setWindowTitle(QStringLiteral("Getting Information From A Folder"));
    m_ok = false;
    const QString chosen = m_values.prompts->openFileName(
        this, QStringLiteral("Open"), m_values.programFolder,
        QStringLiteral("Jpeg Pictures (*.jpg);;Gif Pictures (*.gif);;Bitmap Pictures (*.bmp);;All Files (*)"));
    if (!self)
        return;
    int looked = 0;
    std::optional<PictureFolderImport> run;
    if (!chosen.isEmpty() && catalogueReady(trap)) {
        const QString fileName = fileNameOf(chosen);
        const QString folder = QFileInfo(chosen).absolutePath();
        const QString note = m_values.prompts->input(this, QStringLiteral("Would You Like To Put A Note For This?"), QStringLiteral("Want A Note?"),
                                                     Values::formatShortDate(QDate::currentDate()) + QStringLiteral(" Updated From Folder: ")
                                                         + QDir::toNativeSeparators(folder));
        if (!self)
            return;
        QStringList files = QDir(folder).entryList({PictureFolderImport::pattern(fileName)}, QDir::Files, QDir::Name);
        if (!files.isEmpty() && !startChange(QStringLiteral("All Items In A Folder")))
            files.clear();
        if (!self)
            return;
        showWorking(int(files.size()));
        if (!self)
            return;
        run.emplace(*m_data1, folder, PictureFolderImport::productName(fileName), note);
        QElapsedTimer sinceShown, sinceCommit;
        sinceShown.start();
        sinceCommit.start();
        auto show = [&] {
            if (m_change)
                m_change->progress(looked, files.size());
            ProgressBar1->setValue(looked);
            Label1->setText(QStringLiteral("Searching: %1 of %2  Found New: %3  Edited: %4")
                                .arg(looked).arg(files.size()).arg(run->added()).arg(run->edited()));
            yieldToEvents();
        };
        for (const QString &file : files) {
            trap([&] { run->importFile(file); });
            ++looked;
            if (sinceCommit.elapsed() >= ProductMerge::kBatchMs) {
                trap([&] { run->commit(); });
                sinceCommit.restart();
            }
            if (sinceShown.elapsed() >= kYieldMs) {
                show();
                if (!self)
                    return;
                sinceShown.restart();
            }
            if (m_ok) {
                m_ok = false;
                break;
            }
        }
        trap([&] { run->commit(); });
        show();
        if (!self)
            return;
    }
    endOperation(QStringLiteral("Searched: %1   Found New: %2  Edited: %3")
                     .arg(looked).arg(run ? run->added() : 0).arg(run ? run->edited() : 0));
}

void ImportWizard::changePicturePaths()
{
    Trap trap(procedure(logged::changePicturePaths));
    const QPointer<ImportWizard> self(this);
    Command2->setText(QStringLiteral("Cancel"));
    setWindowTitle(QStringLiteral("Changing Pictures Path"));
    m_ok = false;
    Prompts &ask = *m_values.prompts;
    QString base, extension;
    const bool internet = ask.message(this, QStringLiteral("Want ALL Pictures To Come From An Internet Site?"),
                                      Prompts::YesNo | Prompts::Question) == Prompts::Yes;
    if (!self)
        return;
    if (internet) {
        base = ask.input(this, QStringLiteral("Enter The Internet Address,") + kCrLf + QStringLiteral("Include The 'HTTP://' or 'FTP://' Before The Address"),
                         QStringLiteral("Choose Internet Address"), QStringLiteral("http://"));
        while (self) {
            extension = ask.input(this, QStringLiteral("Choose File Type '.jpg','.gif' or '.bmp' (Include The Period Before It!)") + kCrLf
                                            + QStringLiteral("Be Sure To Type It Like One Of These!"),
                                  QStringLiteral("Choose File Type"), QStringLiteral(".jpg"));
            // Nothing typed ends it here, with nothing changed.
            if (extension.isEmpty() || base.isEmpty())
                return;
            const QString upper = extension.toUpper();
            if (upper == QStringLiteral(".JPG") || upper == QStringLiteral(".GIF") || upper == QStringLiteral(".BMP"))
                break;
            ask.message(this, QStringLiteral("That Is NOT A Valid Extention, Try Again?"), Prompts::OkOnly | Prompts::Critical);
        }
        if (!self)
            return;
        if (base.endsWith(QLatin1Char('/')))
            base.chop(1);
    } else {
        const QString chosen = ask.openFileName(this, QStringLiteral("Open"), m_values.programFolder,
                                                QStringLiteral("Jpeg Pictures (*.jpg);;Gif Pictures (*.gif);;Bitmap Pictures (*.bmp);;All Files (*)"));
        if (!self)
            return;
        if (!chosen.isEmpty()) {
            base = QFileInfo(chosen).absolutePath();
            extension = chosen.right(4);
        }
    }
    int changed = 0;
    if (!base.isEmpty() && catalogueReady(trap)) {
        const QString note = ask.input(this, QStringLiteral("Would You Like To Put A Note For This?"), QStringLiteral("Want A Note?"),
                                       Values::formatShortDate(QDate::currentDate()) + QStringLiteral(" Updated Picture Path"));
        if (!self)
            return;
        std::optional<BulkUpdate> update;
        QVector<qint64> rows;
        trap([&] {
            update.emplace(*m_data1, QStringLiteral("Products"));
            rows = update->keys(SqlCondition());
        });
        QList<ColumnChange> changes;
        ColumnChange path;
        path.kind = ColumnChange::Kind::PicturePath;
        path.column = QStringLiteral("Picture");
        path.value = internet ? base : QDir::toNativeSeparators(base);
        path.extension = extension;
        changes.append(path);
        if (!note.isEmpty()) {
            ColumnChange line;
            line.kind = ColumnChange::Kind::AppendNote;
            line.column = QStringLiteral("Notes");
            line.value = note;
            changes.append(line);
        }
        if (update && !rows.isEmpty() && !startChange(QStringLiteral("Change Picture Paths")))
            update.reset();
        if (!self)
            return;
        showWorking(int(rows.size()));
        if (!self)
            return;
        if (update) {
            changed = inBatches(rows, *update, [&](const QVector<qint64> &part) { update->apply(part, changes); },
                                [](int n) { return QStringLiteral("Changing Paths For: %1 Records").arg(n); }, trap);
            if (changed < 0)
                return;
        }
    }
    endOperation(QStringLiteral("Total Records Changed Was: %1").arg(changed));
}

} // namespace tavro
