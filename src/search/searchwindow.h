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

    void Form_Load();
    void optsrch_Click(int index);
    void optOperator_Click(int index);
    void optSort_Click(int index);
    void cmdAndOr_Click(int index);
    void cmdSrch_Click();
    void cmdCancel_Click();
    void cmdStartOver_Click();
    void chkReverse_Click();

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
    AppValues &m_values;
    SearchBuilder m_builder;
};

} // namespace tavro
