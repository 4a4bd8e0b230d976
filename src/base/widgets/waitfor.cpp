/*
 * Runs a nested event loop, polling the condition every 25 ms, until it holds or the given window
 * closes.
 */
#include "base/widgets/waitfor.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace tavro {

bool waitUntil(const std::function<bool()> &done, QWidget *window)
{
    if (done())
        return true;
    // Kept apart from the QPointer so that a destroyed window, whose pointer is now null, still
    // ends the wait.
    const bool watchWindow = window != nullptr;
    QPointer<QWidget> watched(window);
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(25);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || (watchWindow && (!watched || !watched->isVisible())))
            loop.quit();
    });
    poll.start();
    loop.exec();
    return done();
}

} // namespace tavro
