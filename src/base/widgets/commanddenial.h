#pragma once

class QAction;
class QObject;
class QString;
class QWidget;

namespace tavro {

// A command the login may not run stays disabled, with the reason as its tool tip, whatever
// else the window enables and disables as it goes.
void denyCommand(QWidget *command, const QString &why);
void denyCommand(QAction *command, const QString &why);
// The command is the window's own again (the rights of another catalogue).
void allowCommand(QAction *command);
bool isDenied(const QObject *command);

} // namespace tavro
