/*
 * Turns a camera picture or a still into the picture to show or keep. image() crops the video to
 * the aspect, scales it to the target if one is given, and then applies one effect or draws the
 * grid of nine; nothing is cached between calls. Colour effects look each pixel up in tables that
 * are built on first use and only read afterwards, while shape effects copy, scale and mirror
 * whole areas. The helpers work in RGB32, so a scan line can be read as an array of QRgb.
 */
#include "capture/LMCaptureComposition.h"

#include <QPainter>

#include <array>

namespace {
using Lut = std::array<uchar, 256>;
using ColourLut = std::array<QRgb, 256>;

inline int luminance(QRgb pixel)
{
    // The weights add up to 256, so the shift by 8 brings the sum back to 0 to 255: white gives
    // 255 * 256 >> 8 = 255. The result can therefore index a ColourLut without a check.
    return (qRed(pixel) * 77 + qGreen(pixel) * 150 + qBlue(pixel) * 29) >> 8;
}

QImage rgb32(const QImage &image)
{
    return image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
}

// Runs f over every pixel of an RGB32 copy; f maps one QRgb to the next.
template <typename F>
QImage mapPixels(const QImage &source, F f)
{
    // Kept in a local so that the converted pixels outlive the scan line pointers below. Reading
    // through constScanLine also avoids a deep copy when the data is shared with the source.
    const QImage in = rgb32(source);
    QImage out(in.size(), QImage::Format_RGB32);
    const int width = in.width();
    for (int y = 0; y < in.height(); ++y) {
        const auto *src = reinterpret_cast<const QRgb *>(in.constScanLine(y));
        auto *dst = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < width; ++x)
            dst[x] = f(src[x]);
    }
    return out;
}

QImage mapChannels(const QImage &source, const Lut &red, const Lut &green, const Lut &blue)
{
    return mapPixels(source, [&](QRgb p) { return qRgb(red[qRed(p)], green[qGreen(p)], blue[qBlue(p)]); });
}

QImage mapLuminance(const QImage &source, const ColourLut &colours)
{
    return mapPixels(source, [&](QRgb p) { return colours[luminance(p)]; });
}

template <typename F>
Lut makeLut(F f)
{
    Lut lut;
    // The clamp lets the formulas run past the range: cool()'s blue gives 255 * 0.9 + 40 = 269.5
    // for 255, which is stored as 255 instead of wrapping round to 13.
    for (int i = 0; i < 256; ++i)
        lut[i] = uchar(qBound(0, int(f(i)), 255));
    return lut;
}

// Unlike makeLut this does not clamp, so f itself has to keep each channel within 0 to 255.
template <typename F>
ColourLut makeColourLut(F f)
{
    ColourLut lut;
    for (int i = 0; i < 256; ++i)
        lut[i] = f(i);
    return lut;
}

// Blends channel by channel, from a at t = 0 to b at t = 1. t is not clamped, so callers must keep
// it in that range.
QRgb mix(QColor a, QColor b, double t)
{
    return qRgb(int(a.red() + (b.red() - a.red()) * t), int(a.green() + (b.green() - a.green()) * t),
                int(a.blue() + (b.blue() - a.blue()) * t));
}

// A colour ramp through the given stops, evenly spaced over 0 to 255.
ColourLut ramp(std::initializer_list<QColor> stops)
{
    // At least two stops are needed, as each segment reads the colours at both of its ends.
    const QList<QColor> colours(stops);
    const int segments = int(colours.size()) - 1;
    return makeColourLut([&](int i) {
        const double position = i / 255.0 * segments;
        // The limit matters at i = 255 only: with five stops the position is 4.0, which would
        // start a segment past the last stop. Held at segment 3 it gives t = 1, exactly the last
        // colour.
        const int segment = qMin(int(position), segments - 1);
        return mix(colours[segment], colours[segment + 1], position - segment);
    });
}

const ColourLut &sepia()
{
    // Red and green can pass 255 and need the limit (255 * 1.07 + 28 is about 300); blue ends at
    // 198 and does not.
    static const ColourLut lut = makeColourLut([](int g) {
        return qRgb(qMin(255, int(g * 1.07 + 28)), qMin(255, int(g * 0.95 + 14)), int(g * 0.78));
    });
    return lut;
}

const ColourLut &grey()
{
    static const ColourLut lut = makeColourLut([](int g) { return qRgb(g, g, g); });
    return lut;
}

const ColourLut &thermal()
{
    static const ColourLut lut = ramp({QColor(10, 10, 90), QColor(120, 20, 160), QColor(230, 40, 40),
                                       QColor(250, 200, 30), QColor(255, 255, 230)});
    return lut;
}

const ColourLut &xray()
{
    static const ColourLut lut = makeColourLut([](int g) {
        // The brightness is inverted first, so black becomes the pale blue (216, 234, 255) and
        // white becomes black.
        const int v = 255 - g;
        return qRgb(int(v * 0.85), int(v * 0.92), v);
    });
    return lut;
}

QImage cool(const QImage &frame)
{
    static const Lut red = makeLut([](int c) { return c * 0.72; });
    static const Lut green = makeLut([](int c) { return c * 0.92 + 6; });
    static const Lut blue = makeLut([](int c) { return c * 0.9 + 40; });
    return mapChannels(frame, red, green, blue);
}

// The integer division does the grouping: 0 to 63 becomes 0, then come 85, 170 and 255. A value of
// 200 gives 200 / 64 = 3 and so 255.
QImage comic(const QImage &frame)
{
    // Four levels a channel, as a print with few inks.
    static const Lut levels = makeLut([](int c) { return (c / 64) * 85; });
    return mapChannels(frame, levels, levels, levels);
}

QImage negative(const QImage &frame)
{
    return mapPixels(frame, [](QRgb p) { return qRgb(255 - qRed(p), 255 - qGreen(p), 255 - qBlue(p)); });
}

QImage popArt(const QImage &frame)
{
    static const std::array<ColourLut, 4> duotones = {
        ramp({QColor(30, 20, 120), QColor(250, 90, 160)}), ramp({QColor(200, 30, 30), QColor(255, 240, 60)}),
        ramp({QColor(20, 110, 60), QColor(120, 240, 250)}), ramp({QColor(90, 20, 110), QColor(255, 170, 40)})};
    // At least one pixel a side, so that tiny frames still scale to a real image. With an odd size
    // the last column or row stays black: 641 wide gives two halves of 320.
    const QSize half(qMax(1, frame.width() / 2), qMax(1, frame.height() / 2));
    // Shrunk once before colouring, so the four duotones together map about as many pixels as one
    // full frame has.
    const QImage small = rgb32(frame).scaled(half, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    QImage out(frame.size(), QImage::Format_RGB32);
    out.fill(Qt::black);
    QPainter painter(&out);
    for (int i = 0; i < 4; ++i)
        painter.drawImage(QPoint((i % 2) * half.width(), (i / 2) * half.height()), mapLuminance(small, duotones[i]));
    return out;
}

// Numbers without a case of their own, 5 among them, give the frame back unchanged apart from its
// format.
QImage colourEffect(const QImage &frame, int effect)
{
    switch (effect) {
    case 1: return mapLuminance(frame, sepia());
    case 2: return mapLuminance(frame, grey());
    case 3: return cool(frame);
    case 4: return comic(frame);
    case 6: return negative(frame);
    case 7: return mapLuminance(frame, thermal());
    case 8: return mapLuminance(frame, xray());
    case 9: return popArt(frame);
    default: return rgb32(frame);
    }
}

QImage tiles(const QImage &frame)
{
    const QSize half(qMax(1, frame.width() / 2), qMax(1, frame.height() / 2));
    const QImage small = frame.scaled(half, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    QImage out(frame.size(), QImage::Format_RGB32);
    out.fill(Qt::black);
    QPainter painter(&out);
    for (int i = 0; i < 4; ++i)
        painter.drawImage(QPoint((i % 2) * half.width(), (i / 2) * half.height()), small);
    return out;
}

QImage squeeze(const QImage &frame)
{
    const QImage narrow = frame.scaled(qMax(1, frame.width() / 2), frame.height(), Qt::IgnoreAspectRatio,
                                       Qt::FastTransformation);
    QImage out(frame.size(), QImage::Format_RGB32);
    out.fill(QColor(25, 25, 25));
    // Centres the half-width picture between grey bars: at 640 wide it is 320 wide and starts at
    // 160.
    QPainter(&out).drawImage(QPoint((frame.width() - narrow.width()) / 2, 0), narrow);
    return out;
}

QImage stretch(const QImage &frame)
{
    // The middle half of the columns is widened to the full width: at 640 these are columns 160 to
    // 479, each shown twice.
    const QImage middle = frame.copy(frame.width() / 4, 0, qMax(1, frame.width() / 2), frame.height());
    return middle.scaled(frame.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

QImage pixelate(const QImage &frame)
{
    // About 48 blocks across whatever the width: 640 gives blocks of 13 and a small picture 49
    // wide. Fast scaling back up repeats pixels without smoothing, which keeps the block edges
    // hard.
    const int block = qMax(2, frame.width() / 48);
    const QImage small = frame.scaled(qMax(1, frame.width() / block), qMax(1, frame.height() / block),
                                      Qt::IgnoreAspectRatio, Qt::FastTransformation);
    return small.scaled(frame.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

// The left (or top) half kept, the other half its mirror image.
QImage mirrorHalf(const QImage &frame, bool vertical)
{
    // Starting from the whole frame fills the middle line of an odd size: at 641 wide the mirror
    // image covers columns 321 to 640 and column 320 keeps its own pixels.
    QImage out = frame.copy();
    const int w = frame.width(), h = frame.height();
    const QImage half = vertical ? frame.copy(0, 0, w, h / 2) : frame.copy(0, 0, w / 2, h);
    QPainter painter(&out);
    if (vertical)
        painter.drawImage(QPoint(0, h - half.height()), half.mirrored(false, true));
    else
        painter.drawImage(QPoint(w - half.width(), 0), half.mirrored(true, false));
    return out;
}

QImage kaleidoscope(const QImage &frame)
{
    const int w = frame.width(), h = frame.height();
    // The centre of the frame, half as wide and high, goes into each corner. The copies are
    // flipped so that neighbours meet along matching edges.
    const QImage quarter = frame.copy(w / 4, h / 4, qMax(1, w / 2), qMax(1, h / 2));
    QImage out(frame.size(), QImage::Format_RGB32);
    out.fill(Qt::black);
    QPainter painter(&out);
    painter.drawImage(QPoint(0, 0), quarter);
    painter.drawImage(QPoint(w - quarter.width(), 0), quarter.mirrored(true, false));
    painter.drawImage(QPoint(0, h - quarter.height()), quarter.mirrored(false, true));
    painter.drawImage(QPoint(w - quarter.width(), h - quarter.height()), quarter.mirrored(true, true));
    return out;
}

QImage shapeEffect(const QImage &frame, int effect)
{
    const QImage in = rgb32(frame);
    switch (effect) {
    case 1: return mirrorHalf(in, false);
    case 2: return in.mirrored(false, true);
    case 3: return squeeze(in);
    case 4: return tiles(in);
    case 6: return pixelate(in);
    case 7: return stretch(in);
    case 8: return mirrorHalf(in, true);
    case 9: return kaleidoscope(in);
    default: return in;
    }
}

void drawLabel(QPainter &painter, const QRect &cell, const QString &label)
{
    QFont font = painter.font();
    // A tenth of the cell's height, within 9 to 40 pixels: a cell 160 high gets 16.
    font.setPixelSize(qBound(9, cell.height() / 10, 40));
    font.setBold(true);
    painter.setFont(font);
    const QRect area = cell.adjusted(4, 4, -4, -qMax(4, cell.height() / 20));
    // The dark copy, one pixel down and right, must be drawn first to lie as a shadow under the
    // white text.
    painter.setPen(QColor(0, 0, 0, 160));
    painter.drawText(area.translated(1, 1), Qt::AlignHCenter | Qt::AlignBottom, label);
    painter.setPen(Qt::white);
    painter.drawText(area, Qt::AlignHCenter | Qt::AlignBottom, label);
}
} // namespace

void LMCaptureComposition::setAspect(int width, int height)
{
    // A ratio with a zero or negative side is ignored and the earlier one stays, so the stored
    // aspect is always usable.
    if (width > 0 && height > 0) {
        m_aspectWidth = width;
        m_aspectHeight = height;
    }
}

QImage LMCaptureComposition::cropToAspect(const QImage &image, int aspectWidth, int aspectHeight)
{
    if (image.isNull() || aspectWidth <= 0 || aspectHeight <= 0)
        return image;
    const qint64 w = image.width(), h = image.height();
    // Compares the two ratios by cross-multiplying in 64 bits, without rounding or overflow. For
    // 1280 x 720 at 4:3, 3840 is more than 2880, so the picture is too wide: it is cut to 960,
    // starting at column 160.
    if (w * aspectHeight > h * aspectWidth) {
        const int width = int(h * aspectWidth / aspectHeight);
        return image.copy(int((w - width) / 2), 0, width, int(h));
    }
    const int height = int(w * aspectHeight / aspectWidth);
    if (height == h)
        return image;
    return image.copy(0, int((h - height) / 2), int(w), height);
}

QImage LMCaptureComposition::applyEffect(const QImage &frame, int bank, int effect)
{
    if (frame.isNull() || effect == NaturalEffect)
        return rgb32(frame);
    return bank == 0 ? colourEffect(frame, effect) : shapeEffect(frame, effect);
}

QImage LMCaptureComposition::drawGrid(const QImage &frame, int bank, const QStringList &labels)
{
    QImage out(frame.size(), QImage::Format_RGB32);
    out.fill(Qt::black);
    const int cellWidth = frame.width() / 3, cellHeight = frame.height() / 3;
    if (cellWidth < 1 || cellHeight < 1)
        return out;
    // The effects run on one picture already shrunk to a cell, so all nine together cost about as
    // much as one at full size.
    const QImage small = rgb32(frame).scaled(cellWidth, cellHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (int i = 0; i < 9; ++i) {
        // Multiplying before dividing spreads the remainder: at 641 wide the cells start at 0, 213
        // and 427. The lines below use the same formula and so fall on the cell edges.
        const QRect cell((i % 3) * frame.width() / 3, (i / 3) * frame.height() / 3, cellWidth, cellHeight);
        painter.drawImage(cell.topLeft(), applyEffect(small, bank, i + 1));
        if (i < labels.size())
            drawLabel(painter, cell, labels.at(i));
    }
    painter.setPen(QPen(Qt::black, qMax(1, frame.width() / 320)));
    for (int i = 1; i < 3; ++i) {
        painter.drawLine(i * frame.width() / 3, 0, i * frame.width() / 3, frame.height());
        painter.drawLine(0, i * frame.height() / 3, frame.width(), i * frame.height() / 3);
    }
    return out;
}

QImage LMCaptureComposition::image(QSize target) const
{
    // A still bypasses the aspect, bank and effect; it is only scaled to the target.
    if (m_effectIndex == StillEffect) {
        if (m_still.isNull() || !target.isValid())
            return m_still;
        return m_still.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    if (m_video.isNull())
        return {};
    // Cropping comes before scaling, so that the target is filled by the part that is kept: 1280 x
    // 720 at 4:3 becomes 960 x 720, and then 400 x 300 for a target of 400 x 400.
    QImage frame = cropToAspect(m_video, m_aspectWidth, m_aspectHeight);
    if (target.isValid() && !target.isEmpty())
        frame = frame.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (m_effectIndex == GridEffect)
        return drawGrid(frame, m_bankIndex, m_bankIndex < m_labels.size() ? m_labels.at(m_bankIndex) : QStringList());
    if (m_effectIndex >= 1 && m_effectIndex <= 9)
        return applyEffect(frame, m_bankIndex, m_effectIndex);
    // setEffectIndex takes any number; one outside the known effects shows the cropped picture as
    // it is.
    return rgb32(frame);
}
