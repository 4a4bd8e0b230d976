#pragma once

#include "reports/reportdocument.h"

#include <QPointer>
#include <QString>

class QProgressDialog;
class QWidget;

namespace tavro {

// The progress window of long report work, with Cancel: it shows itself after half a second,
// and its callback says stop once Cancel is pressed or the owner window has gone.
class ReportProgress
{
public:
    // `unit` names what is counted ("rows", "pages").
    ReportProgress(QWidget *owner, const QString &label, const QString &unit);
    ~ReportProgress();
    ReportProgress(const ReportProgress &) = delete;
    ReportProgress &operator=(const ReportProgress &) = delete;

    ReportDocument::Progress callback();

private:
    QPointer<QWidget> m_owner;
    QPointer<QProgressDialog> m_dialog;
    QString m_label;
    QString m_unit;
};

} // namespace tavro
