/*
 * Shows the About box: the application's icon, title, version and description, a disclaimer filled
 * in by load, an OK button and a button that starts a system information viewer found on the PATH.
 * Each command runs inside a Trap named with the frmAbout form and its own procedure name from the
 * table below.
 */
#include "shell/aboutdialog.h"

#include "base/errors.h"
#include "shell/startup.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyle>

namespace tavro {

namespace {
// The procedure names the error log gives this window's commands, by function: the log reads
// as it always has.
namespace logged {
constexpr char form[] = "frmAbout";
constexpr char load[] = "Form_Load";
constexpr char closeDialog[] = "cmdOK_Click";
constexpr char showSystemInfo[] = "cmdSysInfo_Click";
constexpr char startSystemInfo[] = "StartSysInfo";
} // namespace logged

} // namespace

AboutDialog::AboutDialog(AppValues &values, QWidget *parent) : QDialog(parent), m_values(values)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About Tavro's Catalog 2001"));

    auto *picIcon = new QLabel(this);
    picIcon->setObjectName(QStringLiteral("picIcon"));
    // Taken from the application-wide window icon at 48 by 48; with no icon set the label stays
    // empty.
    picIcon->setPixmap(QApplication::windowIcon().pixmap(48, 48));
    lblTitle = new QLabel(QStringLiteral("Tavro's Catalog 2001"), this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    QFont big = lblTitle->font();
    // 1.6 times the label's default point size, so 9 pt becomes 14.4 pt.
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    lblTitle->setFont(big);
    lblVersion = new QLabel(QStringLiteral("Version 3.0"), this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    // A label without a buddy shows "&" as it is, so the doubled ampersand becomes one here.
    lblDescription = new QLabel(QStringLiteral("        Inventory & Cataloging Software!        Windows And NT"), this);
    lblDescription->setObjectName(QStringLiteral("lblDescription"));
    lblDescription->setWordWrap(true);
    lblDisclaimer = new QLabel(this);
    lblDisclaimer->setObjectName(QStringLiteral("lblDisclaimer"));
    lblDisclaimer->setWordWrap(true);
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdSysInfo = new QPushButton(QStringLiteral("&System Info..."), this);
    cmdSysInfo->setObjectName(QStringLiteral("cmdSysInfo"));
    // Decided once, when the dialog is built; startSystemInfo looks again before starting
    // anything.
    cmdSysInfo->setEnabled(!systemInfoProgram().isEmpty());

    auto *layout = new QGridLayout(this);
    // The icon spans rows 0-2 beside the title, version and description; the rule and disclaimer
    // span both left columns, and the buttons take column 2 down all five rows.
    layout->addWidget(picIcon, 0, 0, 3, 1, Qt::AlignTop);
    layout->addWidget(lblTitle, 0, 1);
    layout->addWidget(lblVersion, 1, 1);
    layout->addWidget(lblDescription, 2, 1);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line, 3, 0, 1, 2);
    layout->addWidget(lblDisclaimer, 4, 0, 1, 2);
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdSysInfo);
    buttons->addStretch();
    layout->addLayout(buttons, 0, 2, 5, 1);

    connect(cmdOK, &QPushButton::clicked, this, &AboutDialog::closeDialog);
    connect(cmdSysInfo, &QPushButton::clicked, this, &AboutDialog::showSystemInfo);
}

void AboutDialog::load()
{
    Trap trap(formProcedure(logged::form, logged::load));
    trap([&] { PrepareForm(this, m_values); });
    // A separate trap call from PrepareForm's, so each block is guarded on its own.
    trap([&] {
        lblDisclaimer->setText(QStringLiteral(
            "Warning: this program is provided as it is, without any warranty.\r\n"
            "Keep copies of your catalogue file; the authors are not liable for lost data.\r\n"
            "Prices and stock figures are only as correct as the lists they come from.\r\n"
            "Check every order and invoice before you send or pay it."));
    });
}

void AboutDialog::closeDialog()
{
    Trap trap(formProcedure(logged::form, logged::closeDialog));
    trap([&] { accept(); });
}

void AboutDialog::showSystemInfo()
{
    Trap trap(formProcedure(logged::form, logged::showSystemInfo));
    trap([&] { startSystemInfo(); });
}

QString AboutDialog::systemInfoProgram()
{
    // Tried in this order on the PATH; the first one found is used, and none found gives the null
    // text that disables System Info.
    for (const char *candidate : {"hardinfo", "kinfocenter", "gnome-system-monitor", "xfce4-taskmanager"}) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(candidate));
        if (!path.isEmpty())
            return path;
    }
    return QString();
}

void AboutDialog::startSystemInfo()
{
    Trap trap(formProcedure(logged::form, logged::startSystemInfo));
    trap([&] {
        const QString program = systemInfoProgram();
        // Looked up again, since the program may be gone after the dialog was built. startDetached
        // leaves the viewer running on its own, and a failure to start is reported like a missing
        // viewer.
        if (program.isEmpty() || !QProcess::startDetached(program, {}))
            throw Failure(ErrorNo::FileNotFound, QStringLiteral("No system information viewer could be started"));
    });
}

} // namespace tavro
