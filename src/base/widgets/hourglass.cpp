/*
 * Hourglass pushes the wait pointer on construction and pops it on destruction, so nested ones
 * stack through Qt's override cursors.
 */
#include "base/widgets/hourglass.h"

#include <QApplication>
#include <QCursor>

namespace tavro {

Hourglass::Hourglass(bool yield)
{
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    if (yield)
        yieldToEvents();
}

Hourglass::~Hourglass() { QApplication::restoreOverrideCursor(); }

void yieldToEvents() { QCoreApplication::processEvents(); }

} // namespace tavro
