/*
 * The detailed search dialog, whose command methods are wired to its buttons in the constructor.
 * Its widgets are public under their object names, and a SearchBuilder keeps the query state.
 */
#pragma once

#include "search/searchbuilder.h"

#include <QDialog>

class QRadioButton;
class QLineEdit;
class QCheckBox;
class QPushButton;

namespace tavro {

class AppValues;

// The detailed search: builds a filter and a sort for the Products window.
class SearchWindow : public QDialog
{
    Q_OBJECT
public:
    explicit SearchWindow(AppValues &values, QWidget *parent = nullptr);

    void load();
    void chooseField(int index);
    void chooseOperator(int index);
    void chooseSortField(int index);
    void addCondition(int index);
    void runSearch();
    void cancelSearch();
    void startOver();
    void reverseSortToggled();

    QRadioButton *optsrch[SearchBuilder::kFieldCount] = {};
    QRadioButton *optOperator[SearchBuilder::kOperatorCount] = {};
    QRadioButton *optSort[SearchBuilder::kFieldCount] = {};
    QLineEdit *txtSearch = nullptr;
    QCheckBox *Check1 = nullptr;
    QCheckBox *chkReverse = nullptr;
    QPushButton *cmdAndOr[3] = {};
    QPushButton *cmdSrch = nullptr, *cmdCancel = nullptr, *cmdStartOver = nullptr;

private:
    void showFieldState();
    // Referenced, not owned: the values must outlive the dialog, which writes searchFilter,
    // sortText and reverseOrder into them.
    AppValues &m_values;
    SearchBuilder m_builder;
};

} // namespace tavro
