// The import wizard's screens: the choice of operation, the steps, the buttons, and waiting for
// the user between them.

#include "import/importwizard.h"
#include "import/importwizard_p.h"

#include "base/appvalues.h"
#include "base/errors.h"
#include "base/widgets/hourglass.h"
#include "base/widgets/prompts.h"
#include "base/widgets/waitfor.h"
#include "data/bulkupdate.h"
#include "data/connection.h"
#include "data/statement.h"
#include "forms/bulkchange.h"
#include "import/clipview.h"
#include "import/databasesource.h"
#include "import/pictureimport.h"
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
#include <QHeaderView>
#include <QListWidget>
#include <QTableWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tavro {

using namespace wizard;

// The dialog is application-modal, so no other window of the program takes input while it is
// shown. All controls are built here, before load opens the catalogue. `values` is held by
// reference and must outlive the wizard.
ImportWizard::ImportWizard(AppValues &values, const QString &catalogue, QWidget *parent)
    : QDialog(parent), m_values(values), m_catalogue(catalogue)
{
    setObjectName(kForm);
    setWindowModality(Qt::ApplicationModal);
    buildControls();
}

// Defaulted here, where Connection and BulkChange are complete types, because the unique_ptr
// members need them to delete what they own.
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
    // Seven operations go in four rows and two columns (row i % 4, column i / 4), so index 5,
    // "Text Files", lands at row 1, column 1. A click passes the button's index to
    // chooseOperation.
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
    // Five dividers go in three rows, so index 4, "Seperate Lines", lands at row 1, column 1. A
    // click stores the divider and counts as OK.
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

    Label2 = new QLabel(kMatchingHelp, this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setWordWrap(true);
    outer->addWidget(Label2);

    auto *buttons = new QHBoxLayout;
    // Buttons are not auto-default, so Enter in txtChoice clicks no button and only confirms
    // through returnPressed.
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
    // The height is five text lines plus 12 pixels of frame; with a line spacing of 16 that gives
    // 92 pixels.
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
    grdFields = new QTableWidget(0, 3, m_lower);
    grdFields->setObjectName(QStringLiteral("grdFields"));
    grdFields->setAccessibleName(QStringLiteral("Columns And Fields"));
    grdFields->setHorizontalHeaderLabels({QStringLiteral("Column"), QStringLiteral("Goes Into"), QStringLiteral("Examples")});
    grdFields->horizontalHeader()->setStretchLastSection(true);
    grdFields->verticalHeader()->hide();
    grdFields->setSelectionMode(QAbstractItemView::NoSelection);
    grdFields->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdFields->hide();
    lower->addWidget(grdFields, 1);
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

// The layout is activated first so that minimumSizeHint already counts the lower part as shown or
// hidden. Tall gives 497 pixels, because sizeHint is multiplied by 0 and drops out. Short gives at
// least 198 pixels, or the size hint if it is larger: a hint of 230 gives 230. The width is 600
// either way.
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
    // The connection is opened within the trap; catalogueReady opens it again later if it is not
    // open. Resetting m_firstActivation makes the next show choose the first step again.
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
    // Mode 1 starts at the choice of operation (step 1); any other mode starts at Delete All (step
    // 0).
    m_step = m_values.wizardMode == 1 ? 1 : 0;
    m_firstActivation = false;
    showStep();
}

void ImportWizard::clearChoices()
{
    // An auto-exclusive radio button cannot be unchecked while it is the checked one of its group,
    // so exclusivity is turned off around setChecked(false) and then back on.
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
    // Steps 0 to 3 index kScreens; step 4 or more, as chooseOperation sets it, leaves every
    // control as it is.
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
        // Back at the choice, no operation stays picked; at the price-list screen the first list,
        // White Price List, starts ticked.
        if (m_step == 1)
            clearChoices();
        if (m_step == 2)
            chkLists[0]->setChecked(true);
        // The button reads Close again, so closeOrCancel's next click hides the window instead of
        // canceling.
        if (m_step == 3) {
            Command2->setText(QStringLiteral("Close"));
            Label2->hide();
        }
    }
    yieldToEvents();
}

void ImportWizard::chooseOperation(int index)
{
    // The step is index + 2: "Price Lists" (0) gives 2 and "Import From Data Base" (6) gives 8.
    // Only the price lists change the screen at once, to their list boxes; the others wait for
    // Start, which reads the step.
    static constexpr int kSteps[7] = {2, 3, 4, 5, 6, 7, 8};
    if (index < 0 || index >= 7)
        return;
    m_step = kSteps[index];
    if (index == 0)
        showStep();
}

void ImportWizard::chooseSeparator(int index)
{
    // Index 2 is two spaces, for "Spaces (2 or More)"; index 4 is SlotCutter's own mark for
    // records on separate lines.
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
    // In mode 0 Back keeps the step. Otherwise it goes one step back but never before the choice:
    // step 2 gives 1, and step 1 stays 1.
    if (m_values.wizardMode != 0)
        m_step = std::max(1, m_step - 1);
    showStep();
}

void ImportWizard::closeOrCancel()
{
    Trap trap(procedure(logged::closeOrCancel));
    // Both flags are set so that any waitForOk under way returns and the running operation sees
    // the cancel.
    m_ok = true;
    m_cancel = true;
    // A question waiting for OK takes this as its "No".
    if (m_questionPending)
        return;
    // The button reads Close when nothing runs: the wizard hides and its mode resets to 0, so the
    // next activation starts at Delete All. Otherwise the click cancels and shows the canceled
    // screen.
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
    // A normal close also resets the mode, so the next activation starts at step 0.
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
    // Operations wait for the user inside this call while events run, so a second Start would nest
    // another operation; it is ignored instead.
    if (m_running)
        return;
    Trap trap(procedure(logged::startImport));
    // The window can be destroyed while an operation waits; self then turns null, and no member is
    // touched afterwards.
    const QPointer<ImportWizard> self(this);
    m_running = true;
    // filemove.avi is the clip for every operation except Delete All, which swaps in filedel.avi
    // and plays it.
    trap([&] { Animation1->open(QStringLiteral("filemove.avi")); });
    switch (m_step) {
    case 0:
        trap([&] {
            Animation1->open(QStringLiteral("filedel.avi"));
            Animation1->play();
        });
        trap([&] { deleteFoundProducts(); });
        break;
    // The picture folder runs on the working screen of step 2, with Back hidden.
    case 5:
        m_step = 2;
        showStep();
        Command4->hide();
        trap([&] { importPictureFolder(); });
        break;
    case 6:
        trap([&] { changePicturePaths(); });
        break;
    // Price lists are already on step 2's screen, set when their option was clicked, so it is not
    // shown again.
    case 2:
        m_sourceKind = PriceList;
        trap([&] { importFile(); });
        break;
    case 3:
    case 4:
        // The kind is read from m_step before m_step becomes 2: step 3 gives StockList and step 4
        // gives DescriptionList.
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
    // The window was destroyed while the operation ran, so nothing of it may be touched.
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
    // The condition checks self before reading through it, because the window can be destroyed
    // during the wait. m_ok is not cleared here, so a wait started with m_ok still true returns at
    // once.
    waitUntil([&] { return !self || self->m_ok || self->m_cancel; }, this);
    if (!self)
        return false;
    m_waiting = false;
    // If the window was hidden during the wait, by Close or the title bar, the operation is told
    // to stop as if canceled.
    if (!isVisible())
        m_cancel = true;
    return true;
}

// An open connection is reused. Otherwise one more attempt is made to open the catalogue, and the
// user is told and false returned only if that also fails.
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

// Returns false when the file is there. If it is missing, the user is told where it must be, the
// source becomes a text file, and true is returned.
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

} // namespace tavro
