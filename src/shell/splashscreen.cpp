/*
 * A frameless, always-on-top start-up window that paints itself: a vertical blue gradient with a
 * light border, the title in large serif type over a dark shadow, then three lines of smaller
 * text. It deletes itself when closed, so holders keep a guarded pointer to it.
 */
#include "shell/splashscreen.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>

namespace tavro {

SplashScreen::SplashScreen(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmSplash"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(520, 300);
    // The window is centred on the primary screen's area outside task bars; with no primary screen
    // it stays where the system places it.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void SplashScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, height());
    sky.setColorAt(0, QColor(24, 48, 96));
    sky.setColorAt(1, QColor(70, 110, 170));
    p.fillRect(rect(), sky);
    p.setPen(QPen(QColor(200, 210, 230), 2));
    // The border is inset so the 2-pixel pen, which is drawn centred on the path, stays inside the
    // window.
    p.drawRect(rect().adjusted(1, 1, -2, -2));

    QFont title(QStringLiteral("Serif"), 30, QFont::Bold);
    title.setStyleHint(QFont::Serif);
    p.setFont(title);
    const QRect titleRect(0, 50, width(), 80);
    const QString text = QStringLiteral("Tavro's Catalog 2001");
    // The dark copy first, then the light one offset from it, so the title stands off the page.
    p.setPen(QColor(10, 16, 30));
    p.drawText(titleRect.translated(4, 4), Qt::AlignCenter, text);
    p.setPen(QColor(235, 240, 255));
    p.drawText(titleRect, Qt::AlignCenter, text);

    QFont small(QStringLiteral("Serif"), 13);
    small.setStyleHint(QFont::Serif);
    p.setFont(small);
    p.setPen(QColor(230, 236, 250));
    p.drawText(QRect(0, 150, width(), 30), Qt::AlignCenter, QStringLiteral("Version 3.0"));
    p.drawText(QRect(0, 200, width(), 26), Qt::AlignCenter, QStringLiteral("Windows 95, 98, 2000"));
    p.drawText(QRect(0, 228, width(), 26), Qt::AlignCenter, QStringLiteral("All Windows"));
}

} // namespace tavro
