/*
 * Keeps denied commands disabled. The reason is stored in a dynamic property that also marks the
 * command as denied, and it becomes the tool tip. Widgets get a child filter that disables them
 * again on each EnabledChange, and actions get a connection to changed that does the same.
 */
#include "base/widgets/commanddenial.h"

#include <QAction>
#include <QEvent>
#include <QWidget>

namespace tavro {

namespace {

const char kDenied[] = "tavroDenied";

// Watches a denied button: enabled again by the window, it is disabled at once.
class Denial : public QObject
{
public:
    // Parented to the command, so the filter is deleted along with it.
    explicit Denial(QWidget *command) : QObject(command) { command->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::EnabledChange)
            if (auto *w = qobject_cast<QWidget *>(watched); w && w->isEnabled())
                w->setEnabled(false);
        return false;
    }
};

} // namespace

bool isDenied(const QObject *command)
{
    return command && command->property(kDenied).isValid();
}

void denyCommand(QWidget *command, const QString &why)
{
    if (!command)
        return;
    // Only the first denial installs the watcher; later denials only replace the reason.
    if (!isDenied(command))
        new Denial(command);
    command->setProperty(kDenied, why);
    command->setToolTip(why);
    command->setEnabled(false);
}

void denyCommand(QAction *command, const QString &why)
{
    if (!command)
        return;
    if (!isDenied(command))
        QObject::connect(command, &QAction::changed, command, [command] {
            if (isDenied(command) && command->isEnabled())
                command->setEnabled(false);
        });
    command->setProperty(kDenied, why);
    command->setToolTip(why);
    command->setEnabled(false);
}

void allowCommand(QAction *command)
{
    if (!command || !isDenied(command))
        return;
    // With the property cleared, isDenied turns false, so the connection made by denyCommand stays
    // but no longer disables the action.
    command->setProperty(kDenied, QVariant());
    command->setToolTip(QString());
    command->setEnabled(true);
}

} // namespace tavro
