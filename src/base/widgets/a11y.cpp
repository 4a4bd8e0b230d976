/*
 * When TAVRO_A11Y_IDS is "1", copies each widget's objectName into its accessible description
 * through an application-wide event filter acting on each Polish event.
 */
#include "base/widgets/a11y.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace tavro {

namespace {
class AccessibleIdFilter : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Polish && watched->isWidgetType()) {
            auto *w = static_cast<QWidget *>(watched);
            // Unnamed widgets, and descriptions already set, are left alone.
            if (!w->objectName().isEmpty() && w->accessibleDescription().isEmpty())
                w->setAccessibleDescription(w->objectName());
        }
        // Never consumes the event, so polishing goes on as usual.
        return false;
    }
};
} // namespace

void installAccessibilityIds(QApplication &app)
{
    if (qEnvironmentVariable("TAVRO_A11Y_IDS") != QLatin1String("1"))
        return;
    app.installEventFilter(new AccessibleIdFilter(&app));
}

} // namespace tavro
