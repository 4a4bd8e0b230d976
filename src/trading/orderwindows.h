#pragma once

#include "base/widgets/childwindow.h"

#include <QPointer>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace tavro {

class AppValues;
class RecordForm;

// The one window of a kind that the trading windows of a catalogue share (the Orders window
// that "View Items" opens, the Invoice window of "Order Done", the Sales window of "Sales"):
// the one already open on `catalogue`, or a new one on it, shown beside `owner` in its one
// frame and activated, so that it takes what the other window left for it. A window open on
// another catalogue is never used.
template <class Window>
Window *showSharedWindow(AppValues &values, QWidget *owner, const QString &catalogue)
{
    static QList<QPointer<Window>> windows;
    windows.removeAll(nullptr);
    Window *window = nullptr;
    for (const QPointer<Window> &w : std::as_const(windows))
        if (w->cataloguePath() == catalogue)
            window = w;
    if (!window) {
        window = new Window(values);
        window->setCataloguePath(catalogue);
        window->load();
        windows.append(window);
    }
    showChildWindow(owner, window);
    window->activate();
    return window;
}

// The order-number search under a trading window's boxes: a text box starting "Order ID" and
// "Search"; Enter in the box searches too.
void addOrderSearch(RecordForm &form, QLineEdit *&txtSrch, QPushButton *&cmdSearch, const std::function<void()> &search);

// Hands the current record's order to the other window: what was typed is saved first, then
// the pending criterion names the order. False when the record could not be left.
bool pendOrder(RecordForm &form, AppValues &values, const QString &orderId);

// Goes to the first record whose Order ID contains the text; to the first record, with "No
// Matches Found" in the status line, when none does.
void searchOrderId(RecordForm &form, const QString &text);

// The foot of a tool window (Re-Order, Stock Count): its status line, then Read Again at the
// left and the window's own command and Close (which closes it) at the right.
struct ToolWindowFoot
{
    QLabel *status = nullptr;
    QPushButton *refresh = nullptr, *command = nullptr, *close = nullptr;
};
ToolWindowFoot addToolWindowFoot(QWidget *window, QVBoxLayout *layout, const QString &command, const QString &commandName);

} // namespace tavro
