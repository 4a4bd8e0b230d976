/*
 * Shows the detailed search dialog and hands its picks to a SearchBuilder. Each radio button, join
 * button and command button calls one method here; the field, operator and sort methods pass their
 * index to the builder and write any text it returns into the value box. load, Start Over and
 * Cancel set the shared AppValues to a fresh state, and Search copies the builder's filter and
 * sort into them before closing. Every command that can fail runs inside a Trap named by the
 * procedure table below.
 */
#include "search/searchwindow.h"

#include "base/appvalues.h"
#include "base/errors.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tavro {

namespace {
// The procedure names the error log gives this window's commands, by function: the log reads
// as it always has.
namespace logged {
constexpr char load[] = "Form_Load";
constexpr char chooseField[] = "optsrch_Click";
constexpr char chooseOperator[] = "optOperator_Click";
constexpr char addCondition[] = "cmdAndOr_Click";
constexpr char runSearch[] = "cmdSrch_Click";
constexpr char cancelSearch[] = "cmdCancel_Click";
constexpr char startOver[] = "cmdStartOver_Click";
} // namespace logged

// Every Trap in this window is named through here, with Search as the form name.
QString procedure(const char *name) { return formProcedure(QStringLiteral("Search"), QLatin1String(name)); }
} // namespace

SearchWindow::SearchWindow(AppValues &values, QWidget *parent) : QDialog(parent), m_values(values)
{
    setObjectName(QStringLiteral("Search"));
    setWindowTitle(QStringLiteral("Detailed Search Form"));
    setModal(true);

    auto *fields = new QGroupBox(QStringLiteral("WhereTo Search"), this);
    auto *fieldGrid = new QGridLayout(fields);
    auto *fieldGroup = new QButtonGroup(this);
    auto *operators = new QGroupBox(QStringLiteral("Search Operators"), this);
    auto *operatorBox = new QVBoxLayout(operators);
    auto *operatorGroup = new QButtonGroup(this);
    auto *sorts = new QGroupBox(QStringLiteral("Sort Them By"), this);
    auto *sortGrid = new QGridLayout(sorts);
    auto *sortGroup = new QButtonGroup(this);
    // Field and sort buttons share captions and indexes: each grid puts 0-8 in its first column
    // and 9-17 in its second (row i % 9, column i / 9), and the group id equals the builder's
    // index.
    for (int i = 0; i < SearchBuilder::kFieldCount; ++i) {
        optsrch[i] = new QRadioButton(SearchBuilder::fieldCaption(i), fields);
        optsrch[i]->setObjectName(QStringLiteral("optsrch_%1").arg(i));
        fieldGroup->addButton(optsrch[i], i);
        fieldGrid->addWidget(optsrch[i], i % 9, i / 9);
        optSort[i] = new QRadioButton(SearchBuilder::fieldCaption(i), sorts);
        optSort[i]->setObjectName(QStringLiteral("optSort_%1").arg(i));
        sortGroup->addButton(optSort[i], i);
        sortGrid->addWidget(optSort[i], i % 9, i / 9);
        // clicked, not toggled: it fires only on a user click, so setChecked in load or
        // chooseField does not call back into the builder.
        connect(optsrch[i], &QRadioButton::clicked, this, [this, i] { chooseField(i); });
        connect(optSort[i], &QRadioButton::clicked, this, [this, i] { chooseSortField(i); });
    }
    for (int i = 0; i < SearchBuilder::kOperatorCount; ++i) {
        optOperator[i] = new QRadioButton(SearchBuilder::operatorCaption(i), operators);
        optOperator[i]->setObjectName(QStringLiteral("optOperator_%1").arg(i));
        operatorGroup->addButton(optOperator[i], i);
        operatorBox->addWidget(optOperator[i]);
        connect(optOperator[i], &QRadioButton::clicked, this, [this, i] { chooseOperator(i); });
    }
    txtSearch = new QLineEdit(this);
    txtSearch->setObjectName(QStringLiteral("txtSearch"));
    txtSearch->setAccessibleName(QStringLiteral("Search for"));
    Check1 = new QCheckBox(QStringLiteral("Whole Words ONLY"), this);
    Check1->setObjectName(QStringLiteral("Check1"));
    chkReverse = new QCheckBox(QStringLiteral("Reverse Order"), this);
    chkReverse->setObjectName(QStringLiteral("chkReverse"));
    // Index 0 is And, 1 is Or, 2 is Then By; addCondition tells them apart by that index.
    const char *andOr[3] = {"And", "Or", "Then By"};
    for (int i = 0; i < 3; ++i) {
        cmdAndOr[i] = new QPushButton(QString::fromLatin1(andOr[i]), this);
        cmdAndOr[i]->setObjectName(QStringLiteral("cmdAndOr_%1").arg(i));
        // With auto-default off, a focused And, Or or Then By does not take Enter from the Search
        // button.
        cmdAndOr[i]->setAutoDefault(false);
        connect(cmdAndOr[i], &QPushButton::clicked, this, [this, i] { addCondition(i); });
    }
    cmdSrch = new QPushButton(QStringLiteral("Search"), this);
    cmdSrch->setObjectName(QStringLiteral("cmdSrch"));
    cmdSrch->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setAutoDefault(false);
    cmdStartOver = new QPushButton(QStringLiteral("Start Over"), this);
    cmdStartOver->setObjectName(QStringLiteral("cmdStartOver"));
    cmdStartOver->setAutoDefault(false);
    auto *help = new QLabel(QStringLiteral("Type in any words, phrase, numbers. Press the \"And\"  -  \"Or\"  buttons to search for more "
                                           "than one word or phrase using any combination of  \"Fields\" and \"Operators\"  you want.  "
                                           "Press Search when done!"),
                            this);
    help->setObjectName(QStringLiteral("lblHelp"));
    help->setWordWrap(true);

    auto *valueRow = new QHBoxLayout;
    valueRow->addWidget(txtSearch, 1);
    valueRow->addWidget(Check1);
    auto *joins = new QHBoxLayout;
    joins->addWidget(cmdAndOr[0]);
    joins->addWidget(cmdAndOr[1]);
    joins->addStretch();
    auto *sortRow = new QHBoxLayout;
    sortRow->addWidget(cmdAndOr[2]);
    sortRow->addWidget(chkReverse);
    sortRow->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdStartOver);
    buttons->addWidget(cmdCancel);
    buttons->addWidget(cmdSrch);
    auto *top = new QHBoxLayout;
    top->addWidget(fields, 2);
    top->addWidget(operators, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(help);
    layout->addLayout(top);
    layout->addLayout(valueRow);
    layout->addLayout(joins);
    layout->addWidget(sorts);
    layout->addLayout(sortRow);
    layout->addLayout(buttons);

    connect(cmdSrch, &QPushButton::clicked, this, &SearchWindow::runSearch);
    connect(cmdCancel, &QPushButton::clicked, this, &SearchWindow::cancelSearch);
    connect(cmdStartOver, &QPushButton::clicked, this, &SearchWindow::startOver);
    connect(chkReverse, &QCheckBox::clicked, this, &SearchWindow::reverseSortToggled);
    connect(txtSearch, &QLineEdit::returnPressed, this, &SearchWindow::runSearch);
}

void SearchWindow::load()
{
    Trap trap(procedure(logged::load));
    trap([&] {
        m_values.searchFilter.clear();
        // The box and the builder both start from the remembered Reverse Order choice.
        chkReverse->setChecked(m_values.reverseOrder);
        m_builder.load(m_values.reverseOrder);
        // Opening the search starts from stock-number order, kept when it is cancelled.
        m_values.sortText = m_builder.sortText();
        // These only move the buttons to the builder's starting picks (field, operator and sort
        // 0); setChecked emits no clicked, so the builder is not driven again.
        optsrch[0]->setChecked(true);
        optOperator[0]->setChecked(true);
        optSort[0]->setChecked(true);
        showFieldState();
        txtSearch->clear();
    });
}

void SearchWindow::showFieldState()
{
    // A yes/no field leaves only Equals, Does Not Equal and Empty Values (1, 6, 7) visible, and
    // takes no typed value and no whole-word padding.
    const bool yesNo = m_builder.yesNoField();
    Check1->setVisible(!yesNo);
    txtSearch->setEnabled(!yesNo);
    for (int i : {0, 2, 3, 4, 5, 8})
        optOperator[i]->setVisible(!yesNo);
}

void SearchWindow::chooseField(int index)
{
    Trap trap(procedure(logged::chooseField));
    trap([&] {
        // Checked here as well, so a call from code shows the same state as a click.
        optsrch[index]->setChecked(true);
        const QString value = m_builder.clickField(index);
        // A null text leaves what was typed; for a yes/no field it is True.
        if (!value.isNull())
            txtSearch->setText(value);
        // The builder switched to Equals for a yes/no field; the button follows it.
        if (m_builder.yesNoField())
            optOperator[1]->setChecked(true);
        showFieldState();
    });
}

void SearchWindow::chooseOperator(int index)
{
    Trap trap(procedure(logged::chooseOperator));
    trap([&] {
        optOperator[index]->setChecked(true);
        const QString value = m_builder.clickOperator(index);
        if (!value.isNull())
            txtSearch->setText(value);
    });
}

void SearchWindow::chooseSortField(int index)
{
    // Whether this replaces or extends the sort list depends on an earlier Then By, held in the
    // builder.
    optSort[index]->setChecked(true);
    m_builder.clickSort(index);
}

void SearchWindow::reverseSortToggled()
{
    // Kept in the shared values so the next load starts checked the same way.
    m_values.reverseOrder = chkReverse->isChecked();
    m_builder.setReverse(m_values.reverseOrder);
}

void SearchWindow::addCondition(int index)
{
    Trap trap(procedure(logged::addCondition));
    trap([&] {
        // Then By only marks later sort picks as added columns; the value box is left alone.
        if (index == 2) {
            m_builder.thenBy();
            return;
        }
        QString value = txtSearch->text();
        // isHidden reads what showFieldState set even while the dialog is not on screen; a hidden
        // box means a yes/no field, which is never padded. Index 0 means And.
        m_builder.andOr(index == 0, value, !Check1->isHidden() && Check1->isChecked());
        optOperator[SearchBuilder::kEmptyValues]->setChecked(false);
        // The box empties for the next condition; what was typed now lives only in the pending
        // chain.
        txtSearch->clear();
        txtSearch->setFocus();
    });
}

void SearchWindow::runSearch()
{
    Trap trap(procedure(logged::runSearch));
    trap([&] {
        QString value = txtSearch->text();
        const bool wholeWords = !Check1->isHidden() && Check1->isChecked();
        m_values.searchFilter = m_builder.search(value, wholeWords);
        // Only with Whole Words has search changed the value, padding it with blanks.
        if (wholeWords)
            txtSearch->setText(value);
        m_values.sortText = m_builder.sortText();
        m_values.detailedSearch = false;
    });
    // Outside the trap, so the dialog closes even when building failed, leaving searchFilter as
    // load cleared it.
    accept();
}

void SearchWindow::cancelSearch()
{
    Trap trap(procedure(logged::cancelSearch));
    // sortText is left as it is, so the stock-number order stored by load stays in force.
    m_values.detailedSearch = false;
    m_values.searchFilter.clear();
    reject();
}

void SearchWindow::startOver()
{
    Trap trap(procedure(logged::startOver));
    trap([&] { load(); });
}

} // namespace tavro
