/*
 * Draws the wizard's progress animation itself instead of playing a video. open() accepts only two
 * clip names, and play() then starts a 60 ms timer that steps a frame counter and repaints.
 * paintEvent draws a source folder, a target (a second folder, or a plain box for the delete
 * clip), and a sheet at the frame's point on an arc. Any other clip leaves m_clip empty, so
 * nothing plays or paints.
 */
#include "import/clipview.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace tavro {

namespace {
// One pass of the sheet, which wraps back to frame 0; at the 60 ms interval a pass lasts 24 × 60 =
// 1440 ms.
constexpr int kFrames = 24;

// A folder inside r: the body starts 4 pixels below the top, and the tab, running from 40% to 50%
// of the width, reaches the top edge.
void drawFolder(QPainter &p, const QRectF &r)
{
    QPainterPath path;
    path.moveTo(r.left(), r.top() + 4);
    path.lineTo(r.left() + r.width() * 0.4, r.top() + 4);
    path.lineTo(r.left() + r.width() * 0.5, r.top());
    path.lineTo(r.right(), r.top());
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.setBrush(QColor(0xE8, 0xC0, 0x4A));
    p.setPen(QColor(0x8A, 0x6A, 0x10));
    p.drawPath(path);
}
} // namespace

ClipView::ClipView(QWidget *parent) : QWidget(parent), m_timer(new QTimer(this))
{
    m_timer->setInterval(60);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_frame = (m_frame + 1) % kFrames;
        update();
    });
    setAccessibleName(QStringLiteral("Progress Animation"));
}

void ClipView::open(const QString &clip)
{
    // Only the last path part counts, without regard to case, so "clips/FileMove.AVI" selects the
    // move clip.
    const QString name = clip.section(QLatin1Char('/'), -1).toLower();
    m_clip = (name == QStringLiteral("filemove.avi") || name == QStringLiteral("filedel.avi")) ? name : QString();
    m_frame = 0;
    update();
}

void ClipView::play()
{
    if (!m_clip.isEmpty())
        m_timer->start();
}

void ClipView::stop() { m_timer->stop(); }

void ClipView::close()
{
    stop();
    m_clip.clear();
    update();
}

void ClipView::paintEvent(QPaintEvent *)
{
    if (m_clip.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal h = height() - 8;
    const QRectF from(4, 8, h * 1.1, h - 4);
    const QRectF to(width() - 4 - h * 1.1, 8, h * 1.1, h - 4);
    drawFolder(p, from);
    if (m_clip == QStringLiteral("filedel.avi")) {
        p.setBrush(QColor(0x90, 0x90, 0x98));
        p.setPen(QColor(0x50, 0x50, 0x58));
        p.drawRect(to.adjusted(6, 2, -6, 0));
    } else {
        drawFolder(p, to);
    }
    // The sheet flies in an arc from the first folder to the second.
    const qreal t = qreal(m_frame) / (kFrames - 1);
    const qreal x = from.center().x() + (to.center().x() - from.center().x()) * t;
    // 4t(1−t) is 0 at both ends and 1 at t = 0.5, lifting the sheet by h/2 at the middle; a
    // 44-pixel-high view gives h = 36 and an 18-pixel rise.
    const qreal y = from.top() + 2 - (h * 0.5) * 4 * t * (1 - t) + 4;
    p.setBrush(Qt::white);
    p.setPen(QColor(0x40, 0x40, 0x40));
    p.drawRect(QRectF(x - 6, y, 12, 15));
}

} // namespace tavro
