#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;
class QCheckBox;
class QPushButton;

namespace tavro {

class AppValues;

// Tip of the day: one random line of TIPOFDAY.TXT from the program folder.
class TipWindow : public QDialog
{
    Q_OBJECT
public:
    explicit TipWindow(AppValues &values, QWidget *parent = nullptr);

    // Returns false when the window unloaded itself (start-up tips switched off).
    bool load();
    bool loadTips(const QString &path);
    void showNextTip();
    void displayCurrentTip();
    void nextTip();
    void closeDialog();
    void showAtStartupToggled();

    const QStringList &tips() const { return m_tips; }
    int currentTip() const { return m_current; }

    QLabel *lblTipText = nullptr;
    QCheckBox *chkLoadTipsAtStartup = nullptr;
    QPushButton *cmdNextTip = nullptr;
    QPushButton *cmdOK = nullptr;

private:
    AppValues &m_values;
    QStringList m_tips;
    int m_current = 0;
};

} // namespace tavro
