#pragma once

#include <functional>

class QWidget;

namespace tavro {

// Lets the user work in other windows until `done` holds, without burning a core: runs a
// local event loop that checks the condition after events and on a short timer. The wait
// also ends when `window` (if given) is closed or destroyed, so a command never hangs.
// Returns the final value of `done`.
bool waitUntil(const std::function<bool()> &done, QWidget *window = nullptr);

} // namespace tavro
