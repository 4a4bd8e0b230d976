/*
 * Shows a random tip of the day in a dialog. load reads the start-up setting; unless tips are off
 * and the dialog was not opened from the menu, it ticks the box, saves that choice, seeds the
 * generator and reads the tips file from the program folder. When no file is read, the label
 * explains how to make one. Each tip is one line of the file, held in m_tips; m_current numbers
 * the shown tip from 1, and Next Tip draws a new number.
 */
#include "shell/tipwindow.h"

#include "base/appvalues.h"
#include "base/errors.h"
#include "base/settings.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStyle>
#include <QVBoxLayout>

namespace tavro {

namespace {
// The procedure names the error log gives this window's commands, by function: the log reads
// as it always has.
namespace logged {
constexpr char form[] = "frmTip";
constexpr char load[] = "Form_Load";
constexpr char loadTips[] = "LoadTips";
constexpr char nextTip[] = "cmdNextTip_Click";
constexpr char closeDialog[] = "cmdOK_Click";
constexpr char showAtStartupToggled[] = "chkLoadTipsAtStartup_Click";
} // namespace logged

const QString kTipsFile = QStringLiteral("TIPOFDAY.TXT");
// One generator serves every dialog and lives as long as the program; load reseeds it from the
// clock.
QRandomGenerator &tipRandom()
{
    static QRandomGenerator rng;
    return rng;
}
} // namespace

TipWindow::TipWindow(AppValues &values, QWidget *parent) : QDialog(parent), m_values(values)
{
    setObjectName(QStringLiteral("frmTip"));
    setWindowTitle(QStringLiteral("Tip of the Day"));

    auto *picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Picture1"));
    picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    picture->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    auto *heading = new QLabel(QStringLiteral("Did you know..."), this);
    heading->setObjectName(QStringLiteral("Label1"));
    QFont bold = heading->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    heading->setFont(bold);

    lblTipText = new QLabel(this);
    lblTipText->setObjectName(QStringLiteral("lblTipText"));
    lblTipText->setWordWrap(true);
    lblTipText->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    lblTipText->setTextInteractionFlags(Qt::TextSelectableByMouse);

    chkLoadTipsAtStartup = new QCheckBox(QStringLiteral("&Show Tips at Startup"), this);
    chkLoadTipsAtStartup->setObjectName(QStringLiteral("chkLoadTipsAtStartup"));
    cmdNextTip = new QPushButton(QStringLiteral("&Next Tip"), this);
    cmdNextTip->setObjectName(QStringLiteral("cmdNextTip"));
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);

    auto *textColumn = new QVBoxLayout;
    textColumn->addWidget(heading);
    textColumn->addWidget(lblTipText, 1);
    auto *body = new QHBoxLayout;
    body->addWidget(picture);
    body->addLayout(textColumn, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(chkLoadTipsAtStartup);
    buttons->addStretch();
    buttons->addWidget(cmdNextTip);
    buttons->addWidget(cmdOK);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addLayout(buttons);

    connect(cmdNextTip, &QPushButton::clicked, this, &TipWindow::nextTip);
    connect(cmdOK, &QPushButton::clicked, this, &TipWindow::closeDialog);
    connect(chkLoadTipsAtStartup, &QCheckBox::clicked, this, &TipWindow::showAtStartupToggled);
}

bool TipWindow::load()
{
    Trap trap(formProcedure(logged::form, logged::load));
    // The size is given in twips and converted to pixels for this screen.
    trap([&] { resize(Settings::twipsToPixels(5520), Settings::twipsToPixels(3690)); });
    int showAtStartup = 1;
    trap([&] {
        // A missing value reads as "1". Text that is not a number throws inside the trap, which
        // leaves showAtStartup at 1, so tips are shown.
        const auto n = Settings::toNumber(Settings::get(QStringLiteral("Options"),
                                                        QStringLiteral("Show Tips at Startup"), QStringLiteral("1")));
        if (!n)
            throw Failure(ErrorNo::TypeMismatch, QStringLiteral("Type mismatch"));
        showAtStartup = static_cast<int>(*n);
    });
    if (showAtStartup != 0 || m_values.tipFromMenu) {
        // Ticking the box runs its handler, so opening the tips from the menu switches them back on.
        chkLoadTipsAtStartup->setChecked(true);
        // Called directly because setChecked does not emit clicked, the signal the handler is
        // connected to; here it saves "1".
        showAtStartupToggled();
    } else {
        // Returns before the file is read, so nothing is loaded and the caller does not show the
        // dialog.
        return false;
    }
    // Seeded with milliseconds since the epoch, cut to 32 bits, so the draws differ from one start
    // to the next.
    trap([&] { tipRandom().seed(static_cast<quint32>(QDateTime::currentMSecsSinceEpoch())); });
    bool loaded = false;
    trap([&] { loaded = loadTips(m_values.programFolder + kTipsFile); });
    if (!loaded) {
        lblTipText->setText(QStringLiteral("There Was No ") + kTipsFile + QStringLiteral(" Found ? ")
                            + QStringLiteral("\r\n\r\n") + QStringLiteral("You Can Create A Text File Named ")
                            + kTipsFile + QStringLiteral(" Using NotePad With 1 Tip Per Line. ")
                            + QStringLiteral("Then Place It In The Same Directory As The Tavro's Catalog 2000 Application. "));
    }
    return true;
}

bool TipWindow::loadTips(const QString &path)
{
    Trap trap(formFunction(logged::form, logged::loadTips));
    // A missing path, or a folder with that name, returns false before anything is read, so load
    // shows its how-to text.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    trap([&] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw Failure(ErrorNo::FileNotFound, file.errorString());
        const QByteArray all = file.readAll();
        // An empty file gives no tips, but loadTips still returns true, so the label stays blank
        // instead of showing the how-to text.
        if (all.isEmpty())
            return;
        // Every line is one tip, empty ones included; a final line break ends the last tip.
        QList<QByteArray> lines = all.split('\n');
        if (all.endsWith('\n'))
            lines.removeLast();
        for (QByteArray line : lines) {
            if (line.endsWith('\r'))
                line.chop(1);
            m_tips.append(QString::fromUtf8(line));
        }
    });
    trap([&] { showNextTip(); });
    return true;
}

void TipWindow::showNextTip()
{
    // generateDouble lies in [0, 1), so this gives a number from 1 to the count of tips. With 5
    // tips, a draw of 0.73 gives 3.65, cut to 3, plus 1 is tip 4; with no tips the result is 1.
    m_current = static_cast<int>(tipRandom().generateDouble() * m_tips.size()) + 1;
    displayCurrentTip();
}

void TipWindow::displayCurrentTip()
{
    if (!m_tips.isEmpty())
        lblTipText->setText(m_tips.at(m_current - 1));
}

void TipWindow::nextTip()
{
    Trap trap(formProcedure(logged::form, logged::nextTip));
    trap([&] { showNextTip(); });
}

void TipWindow::closeDialog()
{
    Trap trap(formProcedure(logged::form, logged::closeDialog));
    trap([&] { accept(); });
}

void TipWindow::showAtStartupToggled()
{
    Trap trap(formProcedure(logged::form, logged::showAtStartupToggled));
    trap([&] {
        Settings::save(QStringLiteral("Options"), QStringLiteral("Show Tips at Startup"),
                       chkLoadTipsAtStartup->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    });
}

} // namespace tavro
