/*
 * Draws each program's picture in code: ProgramPixmap maps an identifier to a colour, a name and a
 * glyph function, and Card turns them into a rounded, shaded card with the glyph above the name.
 * Each glyph function draws only through the painter and square that Card hands it, placing every
 * shape relative to that square, so a glyph never needs the card's size. An unknown identifier
 * gets an empty pixmap.
 */
#include "KitPictures.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <functional>

namespace {

using Glyph = std::function<void(QPainter&, const QRectF&)>;

// A card in the program's colour with its sign above its name.
QPixmap Card(const QColor& colour, const QString& name, const Glyph& glyph)
{
    QPixmap pm(kPictureWidth, kPictureHeight);
    // White fill keeps the corners outside the rounded card, which is inset by 4, from showing
    // uninitialised pixels.
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Vertical gradient: lighter(170) at the top fading to lighter(115) at the bottom, so the card
    // darkens downward.
    QLinearGradient g(0, 0, 0, kPictureHeight);
    g.setColorAt(0, colour.lighter(170));
    g.setColorAt(1, colour.lighter(115));
    QPainterPath card;
    // Inset 4 on every side (4 to 236 by 4 to 176) so the 2-pixel outline stays inside the pixmap.
    card.addRoundedRect(QRectF(4, 4, kPictureWidth - 8, kPictureHeight - 8), 14, 14);
    p.fillPath(card, g);
    p.setPen(QPen(colour.darker(130), 2));
    p.drawPath(card);
    // The glyph square runs from x 70 to 170 and y 18 to 118, leaving the band from 126 to 166 for
    // the name.
    glyph(p, QRectF(kPictureWidth / 2.0 - 50, 18, 100, 100));
    p.setPen(colour.darker(200));
    p.setFont(QFont(QStringLiteral("Sans"), 13, QFont::Bold));
    p.drawText(QRectF(8, 126, kPictureWidth - 16, 40), Qt::AlignCenter, name);
    return pm;
}

// An envelope.
void Mail(QPainter& p, const QRectF& r)
{
    // Within the 100 by 100 square the body is 100 wide and 68 tall, from 20 below the top to 12
    // above the bottom.
    QRectF body = r.adjusted(0, 20, 0, -12);
    p.setPen(QPen(QColor(0x10, 0x3c, 0x7a), 3));
    p.setBrush(Qt::white);
    p.drawRect(body);
    // The two lines from the top corners to the centre form the flap.
    p.drawLine(body.topLeft(), body.center());
    p.drawLine(body.topRight(), body.center());
}

// A handheld with its screen and buttons.
void Handheld(QPainter& p, const QRectF& r)
{
    // Taking 22 off each side leaves a body 56 wide at full height.
    QRectF body = r.adjusted(22, 0, -22, 0);
    p.setPen(QPen(QColor(0x2e, 0x4a, 0x2e), 3));
    p.setBrush(QColor(0x5d, 0x6b, 0x5d));
    p.drawRoundedRect(body, 10, 10);
    p.setBrush(QColor(0xd4, 0xe8, 0xc0));
    // The screen leaves the lowest 40 pixels for the buttons.
    p.drawRect(body.adjusted(8, 8, -8, -40));
    p.setBrush(QColor(0xcc, 0xcc, 0xcc));
    // Button centres lie 10, 22, 34 and 46 from the left with radius 4, so the last ends at 50,
    // inside the 56-wide body.
    for (int i = 0; i < 4; ++i)
        p.drawEllipse(QPointF(body.left() + 10 + i * 12, body.bottom() - 18), 4, 4);
}

// Four coloured dots.
void Dots(QPainter& p, const QRectF& r)
{
    const QColor colours[] = {QColor(0x42, 0x85, 0xf4), QColor(0xea, 0x43, 0x35),
                              QColor(0xfb, 0xbc, 0x05), QColor(0x34, 0xa8, 0x53)};
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 4; ++i) {
        p.setBrush(colours[i]);
        // i % 2 picks the column and i / 2 the row, giving centres 20 and 80 from the square's
        // corner in a 2 by 2 grid.
        p.drawEllipse(QPointF(r.left() + 20 + (i % 2) * 60, r.top() + 20 + (i / 2) * 60), 18, 18);
    }
}

// A tick in a circle.
void Tick(QPainter& p, const QRectF& r)
{
    p.setPen(QPen(QColor(0x8a, 0x10, 0x10), 4));
    p.setBrush(Qt::white);
    p.drawEllipse(r.adjusted(6, 6, -6, -6));
    p.setPen(QPen(QColor(0xc0, 0x20, 0x20), 9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath tick;
    tick.moveTo(r.left() + 28, r.top() + 52);
    tick.lineTo(r.left() + 45, r.top() + 70);
    tick.lineTo(r.left() + 74, r.top() + 32);
    // Without clearing the brush, the white brush from the circle would fill the triangle that the
    // open path encloses.
    p.setBrush(Qt::NoBrush);
    p.drawPath(tick);
}

// A stack of discs, a database.
void Discs(QPainter& p, const QRectF& r)
{
    p.setPen(QPen(QColor(0x7a, 0x4a, 0x00), 3));
    // Drawn bottom first so each higher disc covers the one below; a spacing of 26 against a
    // height of 30 overlaps them by 4, and darker(100 + i * 12) leaves the top disc unchanged and
    // darkens the bottom one to 124.
    for (int i = 2; i >= 0; --i) {
        QRectF disc(r.left() + 12, r.top() + 10 + i * 26, 76, 30);
        p.setBrush(QColor(0xff, 0xd0, 0x60).darker(100 + i * 12));
        p.drawEllipse(disc);
    }
}

}  // namespace

QPixmap ProgramPixmap(int32_t id)
{
    switch (id) {
    case 1:
        return Card(QColor(0x1f, 0x6f, 0xd0), QStringLiteral("Microsoft Outlook"), Mail);
    case 2:
        return Card(QColor(0x3a, 0x8a, 0x3a), QStringLiteral("Palm Desktop"), Handheld);
    case 3:
        return Card(QColor(0x80, 0x80, 0x90), QStringLiteral("Google Apps"), Dots);
    case 4:
        return Card(QColor(0xc0, 0x30, 0x30), QStringLiteral("Sage ACT!"), Tick);
    case 5:
        return Card(QColor(0xe0, 0x9a, 0x10), QStringLiteral("Lotus Notes"), Discs);
    default:
        return QPixmap();
    }
}
