#include "reports/reportprogress.h"

#include <QCoreApplication>
#include <QProgressDialog>

namespace tavro {

ReportProgress::ReportProgress(QWidget *owner, const QString &label, const QString &unit)
    : m_owner(owner), m_label(label), m_unit(unit)
{
    m_dialog = new QProgressDialog(label, QStringLiteral("Cancel"), 0, 0, owner);
    m_dialog->setObjectName(QStringLiteral("dlgProgress"));
    m_dialog->setWindowTitle(QStringLiteral("Report"));
    m_dialog->setWindowModality(Qt::WindowModal);
    m_dialog->setMinimumDuration(500);
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
}

ReportProgress::~ReportProgress()
{
    // Gone at once, with its timer: a message that follows must not find it popping up over it
    // (a later delete would wait for the message box's own event loop to end).
    if (m_dialog) {
        m_dialog->reset();
        m_dialog->hide();
        delete m_dialog;
    }
}

ReportDocument::Progress ReportProgress::callback()
{
    return [this](qint64 done, qint64 total) {
        if (!m_dialog || !m_owner || !m_owner->isVisible())
            return false;
        if (total > 0) {
            // The dialog counts in int; large counts go in thousandths.
            m_dialog->setMaximum(1000);
            m_dialog->setValue(int(done * 1000 / total));
            m_dialog->setLabelText(QStringLiteral("%1\n%2 of %3 %4").arg(m_label).arg(done).arg(total).arg(m_unit));
        } else {
            m_dialog->setMaximum(0);
            m_dialog->setValue(0);
        }
        QCoreApplication::processEvents();
        return m_dialog && m_owner && m_owner->isVisible() && !m_dialog->wasCanceled();
    };
}

} // namespace tavro
