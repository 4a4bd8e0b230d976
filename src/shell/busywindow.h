#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;

namespace tavro {

// Shown while the catalogue is saved under another name: what is copied where, and how far.
class BusyWindow : public QWidget
{
    Q_OBJECT
public:
    BusyWindow(const QString &from, const QString &to, QWidget *parent = nullptr);
    void setProgress(int done, int total);

    QLabel *Label1 = nullptr;
    QProgressBar *progress = nullptr;
};

} // namespace tavro
