#pragma once

class QString;

namespace tavro {

// Installs the web views of the browser module at `modulePath`, loaded the first time a window
// asks for one. Without a module there, nothing is installed: windows show web addresses as
// text and the Web Browser command is off.
void installWebViews(const QString &modulePath);

} // namespace tavro
