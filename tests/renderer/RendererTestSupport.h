/*
 * Renders small designs against a fake view and a fake knob frame, so that a test can probe single
 * pixels and read back the calls the renderer made. A test parses a design with design(), puts its
 * pictures on disk and into the shared pool with pooledPicture(), draws with renderInView() and
 * compares colours through QCOMPARE_COLOR. The public fields of the two fakes are settings and log
 * in one: some are set before drawing, others read after it. Neither fake clears its log, so a
 * test that draws twice sees the entries of both renderings unless it empties the lists.
 */
#pragma once

#include <QtTest>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "designer/BRDElement.h"
#include "designer/BRDPhotoElement.h"
#include "designer/BRDXMLReader.h"
#include "images/BRImage.h"
#include "images/BRImagePool.h"
#include "renderer/BRRenderer.h"
#include "renderer/BRRendererView.h"

// A view that answers what a test sets and records what the renderer asked.
class FakeRendererView : public BRRendererView
{
public:
    QRectF bounds() const override { return viewBounds; }
    QSizeF border() const override { return viewBorder; }
    bool useQuillet() const override { return quillet; }
    bool showsTooltips() const override { return tooltips; }
    BRRendererManipulator *manipulator() const override { return knobFrame; }
    bool drawsManipulator() const override { return knobFrame != nullptr; }
    int moveMask() const override { return mask; }
    bool alternateKeyDown() const override { return alternate; }
    BRRendererViewDelegate *delegate() const override { return viewDelegate; }
    // The lookup compares addresses, so bindingFor must hold elements of the very tree that is
    // rendered, not of an equal one parsed again.
    bool hasBindingImageForElement(const BRDElement &element) const override { return bindingFor.contains(&element); }
    bool drawBindingImageForElement(QPainter &painter, const BRDElement &element, const QRectF &rect, const QRectF &,
                                    QPainter::CompositionMode, qreal) override
    {
        // The unnamed arguments are ignored: the fill follows only the painter's own mode, opacity
        // and clip.
        drawnBindings.append(&element);
        painter.fillRect(rect, bindingColor);
        return true;
    }
    double widthOfStableBindingImagesForElement(const BRDElement &) const override { return stableBindingWidth; }
    int addToolTipRect(const QRectF &rect, const QString &text) override
    {
        tooltipRects.append(rect);
        tooltipTexts.append(text);
        // The number returned is the count after appending, so the first rectangle gets 1 and the
        // second 2; number n belongs to index n - 1 in both lists.
        return int(tooltipRects.size());
    }

    // Overwritten by renderInView() with the image's rectangle; only a test that calls the
    // renderer itself has to set it.
    QRectF viewBounds;
    QSizeF viewBorder{0.0, 0.0};
    bool quillet = false;
    bool tooltips = false;
    // Not owned: the test keeps the knob frame alive while it draws. Setting it also makes
    // drawsManipulator() answer true.
    BRRendererManipulator *knobFrame = nullptr;
    int mask = 0xFFFF;
    bool alternate = false;
    BRRendererViewDelegate *viewDelegate = nullptr;
    QList<const BRDElement *> bindingFor;
    QColor bindingColor = Qt::darkCyan;
    double stableBindingWidth = 0.0;
    mutable QList<const BRDElement *> drawnBindings;
    QList<QRectF> tooltipRects;
    QStringList tooltipTexts;
};

// A knob frame that keeps the order of the renderer's calls and draws a green square on its rectangle.
class RecordingManipulator : public BRRendererManipulator
{
public:
    BRDElement *attachedElement() const override { return attached; }
    void setTransform(const std::optional<QTransform> &transform) override
    {
        calls << QStringLiteral("setTransform");
        lastTransform = transform;
    }
    void setPrintTransform(const std::optional<QTransform> &) override { calls << QStringLiteral("setPrintTransform"); }
    void setDrawingRect(const QRectF &rect) override
    {
        calls << QStringLiteral("setDrawingRect");
        drawingRect = rect;
    }
    void drawWithKnobs(QPainter &painter, bool withKnobs, bool advanced) override
    {
        // The flags are written as 1 or 0, so knobs without the advanced ones read "drawWithKnobs
        // 1 0".
        calls << QStringLiteral("drawWithKnobs %1 %2").arg(withKnobs).arg(advanced);
        // Uses the rectangle of the latest setDrawingRect(); if none was given before, the
        // rectangle is null and nothing turns green.
        painter.fillRect(drawingRect, Qt::green);
    }

    BRDElement *attached = nullptr;
    QStringList calls;
    QRectF drawingRect;
    std::optional<QTransform> lastTransform;
};

namespace renderertest {

// A design read from XML, its empty frames given their photos as the editors do.
inline BRDElementPtr design(const QByteArray &xml)
{
    // A null result of the reader is passed on, so a caller with doubtful XML has to check it.
    BRDElementPtr root = BRDXMLReader::elementWithXMLData(xml, nullptr);
    if (root)
        root->createPhotoElements();
    return root;
}

inline QImage solidPicture(QSize size, const QColor &colour)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

// A picture in two halves: red above, blue below, so a probe tells its orientation.
inline QImage twoColourPicture(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::red);
    QPainter painter(&image);
    // The lower half takes the odd row: with a height of 135, red gets rows 0 to 66 and blue the
    // 68 rows from 67 on.
    painter.fillRect(QRect(0, size.height() / 2, size.width(), size.height() - size.height() / 2), Qt::blue);
    return image;
}

// Writes the picture as a PNG file and hands its previews to the pool, as the loader would.
inline QString pooledPicture(const QString &folder, const QString &name, const QImage &picture)
{
    const QString path = folder + u'/' + name;
    // An empty path means that the file could not be written; the pool is not touched then.
    if (!picture.save(path))
        return {};
    const std::shared_ptr<BRImage> image = BRImagePool::pool()->imageForPath(path);
    const BRImage::Slot previewSlots[] = {BRImage::Slot::Mid, BRImage::Slot::Big, BRImage::Slot::VeryBig};
    for (BRImage::Slot slot : previewSlots) {
        const int side = BRImage::sideForSlot(slot);
        // Only a picture wider or higher than the slot's side is shrunk, keeping its proportions;
        // a smaller one is handed over as it is and never enlarged. With a side of 180, for
        // example, 300 × 200 would become 180 × 120.
        const QImage preview = picture.width() > side || picture.height() > side
            ? picture.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation)
            : picture;
        image->setImage(slot, QVariantMap{{QStringLiteral("image"), preview}});
    }
    return path;
}

inline QColor pixel(const QImage &image, QPointF point)
{
    // Rounds to the nearest pixel, so (49.75, 2) reads column 50. The rounded point has to lie
    // inside the image.
    return image.pixelColor(point.toPoint());
}

// Each channel within the tolerance.
inline bool near(const QColor &a, const QColor &b, int tolerance = 8)
{
    // Alpha counts too, so a transparent pixel never passes for an opaque one. With the default of
    // 8, a channel of 247 still matches 255 and 246 does not.
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance && qAbs(a.alpha() - b.alpha()) <= tolerance;
}

// A view-sized image rendered as the design view will draw it.
inline QImage renderInView(BRRenderer &renderer, const BRDElementPtr &root, FakeRendererView &view, QSize size,
                           const QRectF &drawingRect = {})
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // Pixels the renderer leaves alone keep alpha 0, which is how tests tell an unpainted area
    // from a white one.
    image.fill(Qt::transparent);
    view.viewBounds = QRectF(QPointF(0, 0), QSizeF(size));
    QPainter painter(&image);
    renderer.renderDesign(root, &view, drawingRect, painter);
    return image;
}

} // namespace renderertest

// Both arguments stand twice in the expansion, so a rendering passed as an argument may run twice.
// A failure returns from the function the macro stands in.
#define QCOMPARE_COLOR(actual, expected)                                                                         \
    QVERIFY2(renderertest::near((actual), (expected)),                                                           \
             qPrintable(QStringLiteral("%1 is not %2").arg((actual).name(QColor::HexArgb), (expected).name(QColor::HexArgb))))
