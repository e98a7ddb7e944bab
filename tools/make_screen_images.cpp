// Draws the main screen's images into the folder given on the command line,
// normally resources/: the background patterns, the record dots, the band
// slider's thumbs and tracks and its strip, and the button icons. Each is
// drawn at the size in points at which the screen shows it.
#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QString>
#include <QtMath>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

QImage canvas(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// A dark woven pattern that repeats every `cell` x 2 pixels: each cell is a
// short diagonal gradient, turned a quarter from its neighbours.
QImage backgroundPattern(int cell) {
    QImage image(cell * 2, cell * 2, QImage::Format_RGB32);
    image.fill(QColor(22, 24, 28));
    QPainter p(&image);
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 2; ++column) {
            const QRectF r(column * cell, row * cell, cell, cell);
            const bool across = (row + column) % 2 == 0;
            QLinearGradient g(across ? r.topLeft() : r.topRight(), across ? r.bottomLeft() : r.bottomRight());
            g.setColorAt(0.0, QColor(40, 44, 50));
            g.setColorAt(0.5, QColor(27, 30, 35));
            g.setColorAt(1.0, QColor(17, 19, 22));
            p.fillRect(r.adjusted(0, 0, -1, -1), g);
        }
    }
    return image;
}

// The record dot: lit, a red disc with a highlight; unlit, a dark ring.
QImage recordDot(int size, bool lit, bool glow) {
    QImage image = canvas(size, size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(size / 2.0, size / 2.0);
    const double radius = size / 2.0 - 1.5;
    if (lit) {
        if (glow) {
            QRadialGradient halo(centre, size / 2.0);
            halo.setColorAt(0.6, QColor(255, 40, 30, 120));
            halo.setColorAt(1.0, QColor(255, 40, 30, 0));
            p.setPen(Qt::NoPen);
            p.setBrush(halo);
            p.drawEllipse(centre, size / 2.0, size / 2.0);
        }
        QRadialGradient disc(centre - QPointF(radius * 0.3, radius * 0.3), radius * 1.3);
        disc.setColorAt(0.0, QColor(255, 120, 110));
        disc.setColorAt(0.5, QColor(235, 30, 25));
        disc.setColorAt(1.0, QColor(160, 10, 10));
        p.setBrush(disc);
        p.setPen(QPen(QColor(90, 0, 0), 1.0));
        p.drawEllipse(centre, radius - (glow ? 2.0 : 0.0), radius - (glow ? 2.0 : 0.0));
    } else {
        p.setBrush(QColor(60, 10, 10, 200));
        p.setPen(QPen(QColor(150, 40, 40), 1.5));
        p.drawEllipse(centre, radius, radius);
    }
    return image;
}

// The slider's knob: a light disc with a rim and a red centre mark.
QImage sliderThumb(int size) {
    QImage image = canvas(size, size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(size / 2.0, size / 2.0);
    const double radius = size / 2.0 - 2.0;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 90));
    p.drawEllipse(centre + QPointF(0, 1.0), radius + 1.0, radius + 1.0);
    QLinearGradient face(0, centre.y() - radius, 0, centre.y() + radius);
    face.setColorAt(0.0, QColor(250, 250, 250));
    face.setColorAt(1.0, QColor(190, 192, 196));
    p.setBrush(face);
    p.setPen(QPen(QColor(90, 92, 96), 1.0));
    p.drawEllipse(centre, radius, radius);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(220, 40, 30));
    p.drawEllipse(centre, radius * 0.28, radius * 0.28);
    return image;
}

// A track: the filled (minimum) part red, the empty (maximum) part dark, both
// with rounded ends inside their caps.
QImage sliderTrack(int width, int height, bool filled) {
    QImage image = canvas(width, height);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(0.5, 0.5, width - 1.0, height - 1.0);
    QLinearGradient g(0, 0, 0, height);
    if (filled) {
        g.setColorAt(0.0, QColor(255, 110, 90));
        g.setColorAt(1.0, QColor(190, 25, 20));
        p.setPen(QPen(QColor(110, 10, 10), 1.0));
    } else {
        g.setColorAt(0.0, QColor(30, 32, 36));
        g.setColorAt(1.0, QColor(70, 74, 80));
        p.setPen(QPen(QColor(10, 10, 12), 1.0));
    }
    p.setBrush(g);
    // The filled track's left cap is one pixel: only its right end rounds.
    const double round = height / 2.0 - 0.5;
    QPainterPath path;
    if (filled) {
        path.moveTo(r.left(), r.top());
        path.lineTo(r.right() - round, r.top());
        path.arcTo(QRectF(r.right() - 2 * round, r.top(), 2 * round, r.height()), 90, -180);
        path.lineTo(r.left(), r.bottom());
        path.closeSubpath();
    } else {
        path.addRoundedRect(r, round, round);
    }
    p.drawPath(path);
    return image;
}

// The strip behind the band slider: darker towards the screen's edge, with a
// thin light rule on its inner side. It is stretched to the strip's height.
QImage sliderStrip(int width) {
    QImage image = canvas(width, 8);
    QPainter p(&image);
    QLinearGradient g(0, 0, width, 0);
    g.setColorAt(0.0, QColor(0, 0, 0, 200));
    g.setColorAt(1.0, QColor(0, 0, 0, 110));
    p.fillRect(image.rect(), g);
    p.fillRect(QRect(width - 1, 0, 1, 8), QColor(255, 255, 255, 60));
    return image;
}

// A button's round face: a light ring over a darkened middle.
void drawButtonRing(QPainter& p, int size, const QColor& ink, double width, int shade) {
    const QPointF centre(size / 2.0, size / 2.0);
    p.setPen(QPen(ink, width));
    p.setBrush(QColor(0, 0, 0, shade));
    p.drawEllipse(centre, size / 2.0 - 2.0, size / 2.0 - 2.0);
}

// The record button: a white ring round a red disc; recording, a red square.
QImage recordButton(int size, bool recording) {
    QImage image = canvas(size, size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(size / 2.0, size / 2.0);
    drawButtonRing(p, size, QColor(245, 245, 245), 3.0, 110);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(230, 30, 25));
    if (recording) {
        const double side = size * 0.36;
        p.drawRoundedRect(QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side), 3, 3);
    } else {
        p.drawEllipse(centre, size / 2.0 - 7.0, size / 2.0 - 7.0);
    }
    return image;
}

// The options button: a gear; dim while it cannot be used.
QImage optionsButton(int size, bool usable) {
    QImage image = canvas(size, size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(size / 2.0, size / 2.0);
    const double outer = size * 0.42, inner = size * 0.31, hole = size * 0.13;
    QPainterPath gear;
    const int teeth = 8;
    for (int i = 0; i < teeth * 2; ++i) {
        const double a0 = (i - 0.5) * M_PI / teeth, a1 = (i + 0.5) * M_PI / teeth;
        const double r = i % 2 == 0 ? outer : inner;
        const QPointF p0 = centre + QPointF(std::cos(a0), std::sin(a0)) * r;
        const QPointF p1 = centre + QPointF(std::cos(a1), std::sin(a1)) * r;
        if (i == 0) gear.moveTo(p0); else gear.lineTo(p0);
        gear.lineTo(p1);
    }
    gear.closeSubpath();
    gear.addEllipse(centre, hole, hole);
    gear.setFillRule(Qt::OddEvenFill);
    p.setPen(QPen(QColor(0, 0, 0, 120), 1.0));
    p.setBrush(usable ? QColor(235, 235, 235) : QColor(95, 97, 102));
    p.drawPath(gear);
    return image;
}

// The play button: a triangle in a ring; dim while there is nothing to play.
QImage playButton(int size, bool usable) {
    QImage image = canvas(size, size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(size / 2.0, size / 2.0);
    const QColor ink = usable ? QColor(235, 235, 235) : QColor(95, 97, 102);
    drawButtonRing(p, size, ink, 2.0, 90);
    const double s = size * 0.22;
    QPainterPath triangle;
    triangle.moveTo(centre + QPointF(-s * 0.7, -s));
    triangle.lineTo(centre + QPointF(s * 1.1, 0));
    triangle.lineTo(centre + QPointF(-s * 0.7, s));
    triangle.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPath(triangle);
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    struct Picture {
        const char* name;
        std::function<QImage()> draw;
    };
    const Picture pictures[] = {
        {"bkg-iPad.png", [] { return backgroundPattern(12); }},
        {"bkg5.png", [] { return backgroundPattern(8); }},
        {"bkg.png", [] { return backgroundPattern(8); }},
        {"red_dot_iPad.png", [] { return recordDot(18, true, true); }},
        {"red_dot.png", [] { return recordDot(18, true, false); }},
        {"red_dot_empty.png", [] { return recordDot(18, false, false); }},
        {"thumb_iPad.png", [] { return sliderThumb(36); }},
        {"thumb.png", [] { return sliderThumb(28); }},
        {"bar_iPad.png", [] { return sliderTrack(16, 8, true); }},
        {"bar.png", [] { return sliderTrack(12, 6, true); }},
        {"bar_empty_iPad.png", [] { return sliderTrack(24, 8, false); }},
        {"bar_empty.png", [] { return sliderTrack(22, 6, false); }},
        {"slider_bar.png", [] { return sliderStrip(60); }},
        {"btn_record.png", [] { return recordButton(52, false); }},
        {"btn_stop.png", [] { return recordButton(52, true); }},
        {"btn_options.png", [] { return optionsButton(40, true); }},
        {"btn_options_off.png", [] { return optionsButton(40, false); }},
        {"btn_play.png", [] { return playButton(40, true); }},
        {"btn_play_off.png", [] { return playButton(40, false); }},
    };
    for (const Picture& picture : pictures) {
        const QString path = QString::fromLocal8Bit(argv[1]) + "/" + picture.name;
        const QImage image = picture.draw();
        if (image.isNull() || !image.save(path, "PNG")) {
            std::fprintf(stderr, "could not write %s\n", path.toLocal8Bit().constData());
            return 1;
        }
        std::printf("%s %dx%d\n", path.toLocal8Bit().constData(), image.width(), image.height());
    }
    return 0;
}
