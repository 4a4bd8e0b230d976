/*
 * Draws the frame's tool bar pictures in code. toolbarIcon wraps a DrawnIcon engine in a QIcon.
 * Whenever Qt needs a pixmap at some size and scale, the engine makes a transparent one, centres a
 * square in it, scales the painter so the 24 by 24 grid fills that square, and draws the chosen
 * picture from plain shapes. Every colour passes through tone, which greys it when the icon is
 * drawn disabled, so each picture gets a disabled look without a second drawing.
 */
#include "shell/toolbaricons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace tavro {

namespace {

// A closed outline through the points.
QPainterPath outline(std::initializer_list<QPointF> points)
{
    // The first point starts the path and each later point adds a line. For example, three points
    // make a triangle once closeSubpath joins the last point back to the first.
    QPainterPath path;
    for (const QPointF &at : points)
        path.elementCount() ? path.lineTo(at) : path.moveTo(at);
    path.closeSubpath();
    return path;
}

// The frame's tool bar pictures, drawn rather than read: nothing to decode at start (the
// style's own pictures are read from three image files each) and sharp at any size.
// Each is drawn on a 24 by 24 grid.
class DrawnIcon : public QIconEngine
{
public:
    explicit DrawnIcon(ToolbarPicture picture) : m_picture(picture) {}

    // A copy keeps only the picture; m_disabled is set again by every paint, so nothing else needs
    // copying.
    QIconEngine *clone() const override { return new DrawnIcon(m_picture); }
    QString key() const override { return QStringLiteral("tavro-drawn"); }
    // Drawn shapes fit any size, so the size asked for is the size given.
    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // The pixmap is size times scale in device pixels but is painted in logical units. For
        // example, 16 by 16 at scale 2 is a 32 by 32 pixmap drawn as 16 by 16.
        QPixmap pixmap(size * scale);
        pixmap.setDevicePixelRatio(scale);
        // The pixmap is filled transparent first, so only the shapes show against the tool bar.
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The grid is fitted to the shorter side and centred along the longer one. For example, a
        // 32 by 24 rect gets a side of 24, a 4-pixel shift to the right and a scale of 1.
        const qreal side = qMin(rect.width(), rect.height());
        painter->translate(rect.x() + (rect.width() - side) / 2.0, rect.y() + (rect.height() - side) / 2.0);
        painter->scale(side / 24.0, side / 24.0);
        // Set here because draw is const and tone reads this flag; mutable lets paint record the
        // mode for this one drawing.
        m_disabled = mode == QIcon::Disabled;
        draw(*painter);
        painter->restore();
    }

private:
    // A colour as drawn: greyed out for a command that is off.
    QColor tone(QColor c) const
    {
        if (!m_disabled)
            return c;
        // Grey is pulled into a light band: a qGray of 0 gives 160 and one of 255 gives 211, so
        // disabled pictures are pale and low in contrast.
        const int grey = qGray(c.rgb());
        return QColor(160 + grey / 5, 160 + grey / 5, 160 + grey / 5);
    }
    QPen line(QColor c, qreal width = 1.2) const { return QPen(tone(c), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

    void sheet(QPainter &p, const QRectF &r, QColor fill) const
    {
        p.setPen(line(QColor(60, 60, 70)));
        p.setBrush(tone(fill));
        p.drawRoundedRect(r, 1.5, 1.5);
    }
    // Draws count lines, gap apart, starting at top. For example, rules(p, 10, 17, 13, 3) draws
    // lines at y 13, 16 and 19.
    void rules(QPainter &p, qreal left, qreal right, qreal top, int count, qreal gap = 3.0) const
    {
        p.setPen(line(QColor(90, 100, 120), 1.0));
        for (int i = 0; i < count; ++i)
            p.drawLine(QPointF(left, top + i * gap), QPointF(right, top + i * gap));
    }

    void draw(QPainter &p) const
    {
        const QColor ink(50, 55, 70);
        // Each case draws in the 24-unit grid; a picture with no case draws nothing and leaves the
        // transparent pixmap.
        switch (m_picture) {
        case ToolbarPicture::Save: {
            sheet(p, QRectF(3, 3, 18, 18), QColor(52, 101, 164));
            p.setPen(Qt::NoPen);
            p.setBrush(tone(QColor(245, 245, 245)));
            p.drawRect(QRectF(6.5, 4, 11, 6.5));
            p.setBrush(tone(QColor(200, 205, 215)));
            p.drawRect(QRectF(7, 14, 10, 7));
            p.setBrush(tone(QColor(52, 101, 164)));
            p.drawRect(QRectF(13.5, 15.5, 2, 4));
            break;
        }
        case ToolbarPicture::Open: {
            p.setPen(line(QColor(140, 100, 20)));
            p.setBrush(tone(QColor(230, 180, 60)));
            // The back and the flap share the bottom edge; the flap, drawn second, covers the
            // back's lower part.
            const QPainterPath back = outline({{2.5, 19.5}, {2.5, 5.5}, {8.5, 5.5}, {10.5, 7.5}, {19.5, 7.5}, {19.5, 19.5}});
            p.drawPath(back);
            p.setBrush(tone(QColor(250, 210, 100)));
            const QPainterPath flap = outline({{2.5, 19.5}, {6, 11}, {22.5, 11}, {19.5, 19.5}});
            p.drawPath(flap);
            break;
        }
        case ToolbarPicture::Products: {
            // A catalogue: a bound book with a picture and lines of text.
            sheet(p, QRectF(4.5, 2.5, 15, 19), QColor(250, 250, 252));
            p.setPen(Qt::NoPen);
            p.setBrush(tone(QColor(164, 0, 0)));
            p.drawRect(QRectF(4.5, 2.5, 3, 19));
            p.setBrush(tone(QColor(115, 170, 220)));
            p.drawRect(QRectF(10, 5, 7, 5));
            rules(p, 10, 17, 13, 3);
            break;
        }
        case ToolbarPicture::Supplier: {
            // A delivery van.
            p.setPen(line(ink));
            p.setBrush(tone(QColor(78, 154, 6)));
            p.drawRoundedRect(QRectF(2.5, 7.5, 12, 9), 1, 1);
            p.setBrush(tone(QColor(115, 210, 22)));
            const QPainterPath cab = outline({{14.5, 10.5}, {18.5, 10.5}, {21.5, 13.5}, {21.5, 16.5}, {14.5, 16.5}});
            p.drawPath(cab);
            p.setBrush(tone(QColor(40, 40, 40)));
            p.drawEllipse(QPointF(6.5, 17.5), 2.2, 2.2);
            p.drawEllipse(QPointF(17.5, 17.5), 2.2, 2.2);
            break;
        }
        case ToolbarPicture::Sales: {
            // A price tag.
            p.setPen(line(QColor(120, 80, 0)));
            p.setBrush(tone(QColor(252, 233, 79)));
            const QPainterPath tag = outline({{3, 12}, {11, 4}, {20, 4}, {20, 13}, {12, 21}});
            p.drawPath(tag);
            p.setBrush(tone(Qt::white));
            p.drawEllipse(QPointF(16, 8), 1.6, 1.6);
            p.setPen(line(QColor(120, 80, 0), 1.6));
            p.drawLine(QPointF(8.5, 12.5), QPointF(12.5, 16.5));
            break;
        }
        case ToolbarPicture::Orders: {
            // A clipboard with a list.
            p.setPen(line(QColor(100, 70, 30)));
            p.setBrush(tone(QColor(193, 125, 17)));
            p.drawRoundedRect(QRectF(4, 3.5, 16, 18), 1.5, 1.5);
            sheet(p, QRectF(6, 5.5, 12, 14), QColor(252, 252, 252));
            p.setPen(line(ink));
            p.setBrush(tone(QColor(186, 189, 182)));
            p.drawRoundedRect(QRectF(9, 2.5, 6, 3), 1, 1);
            rules(p, 8, 16, 9, 4);
            break;
        }
        case ToolbarPicture::Invoice: {
            // A page with its corner turned and a total under a line.
            const QPainterPath page = outline({{5.5, 2.5}, {14.5, 2.5}, {18.5, 6.5}, {18.5, 21.5}, {5.5, 21.5}});
            p.setPen(line(QColor(60, 60, 70)));
            p.setBrush(tone(QColor(252, 252, 252)));
            p.drawPath(page);
            p.setBrush(tone(QColor(220, 222, 226)));
            const QPainterPath corner = outline({{14.5, 2.5}, {14.5, 6.5}, {18.5, 6.5}});
            p.drawPath(corner);
            rules(p, 8, 16, 9, 3);
            p.setPen(line(QColor(204, 0, 0), 1.6));
            p.drawLine(QPointF(11, 18.5), QPointF(16, 18.5));
            break;
        }
        case ToolbarPicture::Inventory: {
            // A carton.
            p.setPen(line(QColor(110, 75, 30)));
            p.setBrush(tone(QColor(215, 160, 90)));
            const QPainterPath top = outline({{3, 8}, {12, 4}, {21, 8}, {12, 12}});
            p.drawPath(top);
            p.setBrush(tone(QColor(190, 135, 70)));
            const QPainterPath left = outline({{3, 8}, {12, 12}, {12, 21}, {3, 17}});
            p.drawPath(left);
            p.setBrush(tone(QColor(165, 115, 55)));
            const QPainterPath right = outline({{21, 8}, {12, 12}, {12, 21}, {21, 17}});
            p.drawPath(right);
            break;
        }
        case ToolbarPicture::Categories: {
            p.setPen(line(ink));
            const QColor colours[4] = {QColor(52, 101, 164), QColor(78, 154, 6), QColor(245, 121, 0), QColor(117, 80, 123)};
            for (int i = 0; i < 4; ++i) {
                p.setBrush(tone(colours[i]));
                // i % 2 picks the column and i / 2 the row, so the squares start at 3.5 and 12.5
                // on each axis, each 8 wide with 1 unit between them.
                p.drawRoundedRect(QRectF(3.5 + (i % 2) * 9, 3.5 + (i / 2) * 9, 8, 8), 1.5, 1.5);
            }
            break;
        }
        case ToolbarPicture::Setup: {
            // A cog.
            QPainterPath cog;
            const int teeth = 8;
            for (int i = 0; i < teeth * 2; ++i) {
                // Sixteen points, one every pi/8 (22.5 degrees), alternate between radius 9.5 for
                // a tooth tip and 7 for the gap between teeth.
                const qreal angle = i * M_PI / teeth;
                const qreal r = (i % 2) ? 7.0 : 9.5;
                const QPointF at(12 + r * qCos(angle), 12 + r * qSin(angle));
                i ? cog.lineTo(at) : cog.moveTo(at);
            }
            cog.closeSubpath();
            // The centre circle is part of the same path; under the path's default odd-even fill
            // it is left unfilled, as a hole.
            cog.addEllipse(QPointF(12, 12), 3, 3);
            p.setPen(line(QColor(60, 65, 75)));
            p.setBrush(tone(QColor(136, 138, 133)));
            p.drawPath(cog);
            break;
        }
        case ToolbarPicture::Tips: {
            // A light bulb.
            p.setPen(line(QColor(150, 110, 0)));
            p.setBrush(tone(QColor(252, 233, 79)));
            p.drawEllipse(QPointF(12, 9.5), 6.5, 6.5);
            p.setBrush(tone(QColor(186, 189, 182)));
            p.setPen(line(QColor(80, 80, 80)));
            p.drawRoundedRect(QRectF(9, 15.5, 6, 5), 1, 1);
            p.drawLine(QPointF(9, 18), QPointF(15, 18));
            break;
        }
        case ToolbarPicture::RestoreText: {
            // A text box with the caret, and an arrow bringing it back.
            sheet(p, QRectF(2.5, 8.5, 19, 9), QColor(255, 255, 255));
            p.setPen(line(ink, 1.4));
            p.drawLine(QPointF(6, 11), QPointF(6, 15));
            rules(p, 8.5, 15, 13, 1);
            p.setPen(line(QColor(52, 101, 164), 1.6));
            p.setBrush(Qt::NoBrush);
            // Angles are in sixteenths of a degree: 0 to 180*16 is the upper half of the circle,
            // running from its right side over the top.
            p.drawArc(QRectF(12, 2, 8, 8), 0, 180 * 16);
            // The two short strokes from the arc's right end form its arrowhead.
            p.drawLine(QPointF(20, 6), QPointF(21.5, 3.5));
            p.drawLine(QPointF(20, 6), QPointF(17.5, 5));
            break;
        }
        case ToolbarPicture::RestoreLabels: {
            // A label on a string.
            p.setPen(line(QColor(60, 60, 70)));
            p.setBrush(tone(QColor(173, 216, 240)));
            const QPainterPath label = outline({{7, 6.5}, {21.5, 6.5}, {21.5, 17.5}, {7, 17.5}, {3, 12}});
            p.drawPath(label);
            p.setBrush(tone(Qt::white));
            p.drawEllipse(QPointF(7.5, 12), 1.3, 1.3);
            rules(p, 11, 19, 10.5, 3);
            break;
        }
        case ToolbarPicture::Exit: {
            // An open door and the way out.
            p.setPen(line(QColor(80, 50, 20)));
            p.setBrush(tone(QColor(143, 89, 2)));
            p.drawRect(QRectF(4.5, 2.5, 10, 19));
            p.setBrush(tone(QColor(80, 50, 20)));
            p.drawEllipse(QPointF(12, 12.5), 0.9, 0.9);
            p.setPen(line(QColor(204, 0, 0), 2.0));
            // The red stroke and the two strokes from its end make an arrow pointing right, out of
            // the door.
            p.drawLine(QPointF(15.5, 12), QPointF(22, 12));
            p.drawLine(QPointF(22, 12), QPointF(19, 9));
            p.drawLine(QPointF(22, 12), QPointF(19, 15));
            break;
        }
        }
    }

    ToolbarPicture m_picture;
    mutable bool m_disabled = false;
};

} // namespace

QIcon toolbarIcon(ToolbarPicture picture)
{
    // The QIcon takes ownership of the engine and deletes it.
    return QIcon(new DrawnIcon(picture));
}

} // namespace tavro
