#pragma once

#include "base/widgets/childwindow.h"

#include <QPointer>
#include <functional>

class QLineEdit;
class QPushButton;

namespace tavro {

class AppValues;
class RecordForm;

// The one window of a kind that the trading windows share (the Orders window that "View
// Items" opens, the Invoice window of "Order Done"), made when first asked for, shown beside
// `owner` and activated, so that it takes what the other window left for it.
template <class Window>
Window *showSharedWindow(AppValues &values, QWidget *owner)
{
    static QPointer<Window> window;
    if (!window) {
        window = new Window(values);
        window->Form_Load();
    }
    showChildWindow(owner, window);
    window->Form_Activate();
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

} // namespace tavro
