#include "base/widgets/childwindow.h"

#include <QMdiArea>
#include <QMdiSubWindow>

namespace tavro {

void showChildWindow(QWidget *owner, QWidget *window)
{
    // A window already in its frame is brought forward, never given a second frame.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(window->parentWidget())) {
        sub->showNormal();
        if (QMdiArea *area = sub->mdiArea())
            area->setActiveSubWindow(sub);
        return;
    }
    QMdiArea *area = nullptr;
    for (QWidget *w = owner; w && !area; w = w->parentWidget())
        area = qobject_cast<QMdiArea *>(w);
    // The frame itself holds its area rather than lives in it.
    if (!area && owner)
        area = owner->window()->findChild<QMdiArea *>();
    if (!area) {
        window->show();
        return;
    }
    QMdiSubWindow *sub = area->addSubWindow(window);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->move(0, 0);
    sub->resize(sub->sizeHint());
    sub->show();
    area->setActiveSubWindow(sub);
}

void closeChildWindow(QWidget *window)
{
    if (auto *sub = qobject_cast<QMdiSubWindow *>(window->parentWidget()))
        sub->close();
    else
        window->close();
}

} // namespace tavro
