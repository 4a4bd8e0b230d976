#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace tavro {

class AppValues;

class AboutDialog : public QDialog
{
    Q_OBJECT
public:
    explicit AboutDialog(AppValues &values, QWidget *parent = nullptr);

    void load();
    void closeDialog();
    void showSystemInfo();
    void startSystemInfo();

    // The system information viewer this machine has, or an empty text when it has none.
    static QString systemInfoProgram();

    QLabel *lblTitle = nullptr;
    QLabel *lblVersion = nullptr;
    QLabel *lblDescription = nullptr;
    QLabel *lblDisclaimer = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdSysInfo = nullptr;

private:
    AppValues &m_values;
};

} // namespace tavro
