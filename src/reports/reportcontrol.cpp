/*
 * Collects a report run's settings one call at a time and runs it when the action is set to 1:
 * data-file paths by position, the template path, the destination and whether the preview shows
 * its controls. A run takes the collected data files, loads the template into a ReportDocument and
 * prepares it under a progress window. It then hands the document to a new ReportPreview shown in
 * the owner. A Failure becomes a message box. QPointers let the run notice that this control or
 * its owner went away while it was preparing.
 */
#include "reports/reportcontrol.h"

#include "base/appvalues.h"
#include "base/errors.h"
#include "base/widgets/childwindow.h"
#include "base/widgets/prompts.h"
#include "reports/reportdocument.h"
#include "reports/reportpreview.h"
#include "reports/reportprogress.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QWidget>

namespace tavro {

ReportControl::ReportControl(AppValues &values, QWidget *owner) : QObject(owner), m_values(values), m_owner(owner)
{
    setObjectName(QStringLiteral("Report"));
}

void ReportControl::setDataFiles(int position, const QString &path)
{
    // A second path for the same position replaces the first.
    m_dataFiles.insert(position, path);
}

ReportPreview *ReportControl::lastPreview() const
{
    // This is a QPointer, so it reads null once the preview window has been destroyed.
    return m_preview;
}

void ReportControl::setAction(int action)
{
    // Any value other than 1 is ignored.
    if (action == 1)
        run();
}

void ReportControl::run()
{
    // The locations are taken and cleared before anything can fail, so a failed or cancelled run
    // uses them up too.
    const QMap<int, QString> dataFiles = m_dataFiles;
    m_dataFiles.clear();
    // Used after prepare to tell whether this object still exists without touching its members.
    const QPointer<ReportControl> self(this);
    QWidget *window = m_owner ? m_owner->window() : nullptr;
    try {
        // Only destination 0 is supported; any other value ends the run with a message.
        if (m_destination != 0)
            throw Failure(ErrorNo::InvalidProcedureCall,
                          QStringLiteral("Reports can only be shown in a preview window (destination 0), not at destination %1.")
                              .arg(m_destination));
        auto document = std::make_unique<ReportDocument>(ReportTemplate::load(m_reportFileName), m_reportFileName);
        bool done = false;
        {
            // The progress window is scoped so that it is gone before the preview or a message
            // appears.
            ReportProgress progress(window, QStringLiteral("Preparing %1...").arg(document->report().title), QStringLiteral("rows"));
            done = document->prepare(dataFiles, progress.callback());
        }
        // Cancelled, or the frame was closed meanwhile.
        if (!done || !self || !m_owner)
            return;
        // The preview takes ownership of the document.
        auto *preview = new ReportPreview(std::move(document), m_values);
        preview->setControlsVisible(m_windowControls);
        m_preview = preview;
        ReportPreview::showIn(m_owner, preview);
    } catch (const Failure &f) {
        // The message is shown only if the control and its owner survived and a prompts object is
        // set.
        if (self && m_owner && m_values.prompts)
            m_values.prompts->message(window, f.description(), Prompts::OkOnly | Prompts::Exclamation);
    }
}

} // namespace tavro
