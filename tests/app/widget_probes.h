// Reading back what offscreen widgets paint, and sending them input as the user would.
#pragma once

#include <QApplication>
#include <QColor>
#include <QEnterEvent>
#include <QHash>
#include <QImage>
#include <QKeyEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <string>

namespace mirvane::test {

inline QImage shot(QWidget* widget, const QRect& area = {}) {
    return widget->grab(area.isNull() ? widget->rect() : area).toImage().convertToFormat(QImage::Format_RGB32);
}

// The right half of a control: its text without the emoji that starts some texts.
inline QImage right_half(const QImage& image) {
    return image.copy(image.width() / 2, 0, image.width() - image.width() / 2, image.height());
}

inline std::string hex(QRgb pixel) {
    return QColor(pixel).name(QColor::HexRgb).toUpper().toStdString();
}

// The colour that covers most of `image`, as "#RRGGBB".
inline std::string most_common(const QImage& image) {
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb best = 0;
    int best_count = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > best_count)
            best = it.key(), best_count = it.value();
    return hex(best);
}

// The brightest grey: grey text anti-aliased on a darker background reaches its own colour in
// the pixels that the glyphs cover whole, and never goes beyond it.
inline std::string brightest_grey(const QImage& image) {
    int best = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qRed(p) == qGreen(p) && qGreen(p) == qBlue(p))
                best = std::max(best, qRed(p));
        }
    return best < 0 ? "none" : hex(qRgb(best, best, best));
}

inline int count_of(const QImage& image, const char* colour) {
    const QRgb wanted = QColor(colour).rgb();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixel(x, y) == wanted;
    return n;
}

// WCAG's contrast ratio of two colours, from 1 (the same) to 21 (black on white).
inline double contrast(QRgb a, QRgb b) {
    auto luminance = [](QRgb p) {
        auto channel = [](int c) {
            const double v = c / 255.0;
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(qRed(p)) + 0.7152 * channel(qGreen(p)) + 0.0722 * channel(qBlue(p));
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

inline void press_key(QWidget* receiver, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(receiver, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(receiver, &release);
}

inline void move_pointer(QWidget* widget, bool onto) {
    if (onto) {
        const QPointF centre = QRectF(widget->rect()).center();
        QEnterEvent enter(centre, centre, widget->mapToGlobal(centre));
        QApplication::sendEvent(widget, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(widget, &leave);
    }
}

} // namespace mirvane::test
