/*
 * A window that names the catalogue being saved and its new name, with a bar that stays a busy
 * indicator until setProgress gives it counts.
 */
#include "shell/busywindow.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace tavro {

BusyWindow::BusyWindow(const QString &from, const QString &to, QWidget *parent) : QWidget(parent, Qt::Dialog)
{
    setObjectName(QStringLiteral("frmBusy"));
    setWindowTitle(QStringLiteral("Save DataBase As"));
    // Deleted when closed; callers holding it in a QPointer see it turn null and stop the copy.
    setAttribute(Qt::WA_DeleteOnClose);
    Label1 = new QLabel(QStringLiteral("Saving File: ") + from + QStringLiteral(" as: ") + to
                            + QStringLiteral("\r\nPlease Wait... This Could Take A few Minutes"),
                        this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    progress = new QProgressBar(this);
    progress->setObjectName(QStringLiteral("Animation1"));
    progress->setAccessibleName(QStringLiteral("Copy progress"));
    // A range of 0 to 0 makes the bar a busy indicator until counts arrive.
    progress->setRange(0, 0);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(progress);
    resize(460, 120);
}

void BusyWindow::setProgress(int done, int total)
{
    progress->setRange(0, total);
    progress->setValue(done);
}

} // namespace tavro
