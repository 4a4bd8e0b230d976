#pragma once

class QWidget;

namespace tavro {

// Shows a window as a child of the main frame that `owner` lives in (or on its own when the
// owner is not in a frame, as in tests), and makes it the active one.
void showChildWindow(QWidget *owner, QWidget *window);
// Closes a window whether it is a child of the frame or on its own.
void closeChildWindow(QWidget *window);

} // namespace tavro
