/*
 * Lays a picture out on a print format, then draws it or renders it to JPEG. A reset puts the
 * format's size into the print image and marks the layout stale; the next calculation replaces
 * that size with the final one and sets which part of the picture shows and where it lands. Print
 * size and rectangle are read from these results, so they mean something only after a layout. The
 * subclasses change just the size aimed at or the area rendered, and the offset is kept in the
 * print info as a share of the size.
 */
#include "model/printing/LMPrint.h"

#include "core/BRPreferences.h"
#include "core/BRPrefsKeys.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "model/printing/LMCutPicture.h"
#include "model/printing/LMPrintGeometry.h"
#include "model/printing/LMPrintPreview.h"
#include "platform/Format.h"

#include <algorithm>

namespace {

constexpr qreal kInfoViewSide = 220;
// Sides that are equal but for single-precision noise must not count as
// larger: a fit would then be scaled to the other side.
constexpr float kPixelTolerance = 0.01f;

} // namespace

// The argument is moved away by the first initialiser, so the second reads the member instead;
// this needs m_printInfo to be declared before m_printImage.
LMPrint::LMPrint(const QImage &image, LMPrintInfoPtr printInfo)
    : m_printInfo(std::move(printInfo)),
      m_printImage(LMPrintImage::printImage(image, m_printInfo ? m_printInfo->sizeInPixel() : QSizeF()))
{
}

LMPrint::LMPrint(LMPrintInfoPtr printInfo) : m_printInfo(std::move(printInfo)) {}

// Each class makes an empty print of its own kind here, which lets the one copy method keep the
// class of the print it copies.
LMPrintPtr LMPrint::makeEmpty(const LMPrintInfoPtr &printInfo) const
{
    return std::make_shared<LMPrint>(printInfo);
}

LMPrintPtr LMClipPrint::makeEmpty(const LMPrintInfoPtr &printInfo) const
{
    return std::make_shared<LMClipPrint>(printInfo);
}

LMPrintPtr LMClip23Print::makeEmpty(const LMPrintInfoPtr &printInfo) const
{
    return std::make_shared<LMClip23Print>(printInfo);
}

LMPrintPtr LMVariablePrint::makeEmpty(const LMPrintInfoPtr &printInfo) const
{
    return std::make_shared<LMVariablePrint>(printInfo);
}

LMPrintPtr LMFitInPrint::makeEmpty(const LMPrintInfoPtr &printInfo) const
{
    return std::make_shared<LMFitInPrint>(printInfo);
}

LMPrintPtr LMPrint::copy() const
{
    // The copy gets its own print info, so moving the picture in one print leaves the other alone.
    // Picture and delegate are carried over but the computed rectangles are not; the copy needs a
    // layout of its own.
    LMPrintPtr copied = makeEmpty(m_printInfo ? m_printInfo->copy() : nullptr);
    if (m_printImage)
        copied->m_printImage = LMPrintImage::printImage(m_printImage->image(), copied->m_printInfo
                                                                                   ? copied->m_printInfo->sizeInPixel()
                                                                                   : QSizeF());
    copied->m_delegate = m_delegate;
    return copied;
}

void LMPrint::setImage(const QImage &image)
{
    // This does not mark the layout stale, so a picture of another shape needs calculateImage
    // before it is drawn.
    if (m_printImage)
        m_printImage->setImage(image);
}

QPointF LMPrint::printImageTargetOffsetForSize(const QSizeF &size, const QSizeF &maxSize) const
{
    if (!m_printImage || !m_printInfo)
        return QPointF(0, 0);
    return m_printInfo->offsetPointWithSize(size, maxSize);
}

QPointF LMPrint::printImageTargetOffset() const
{
    if (!m_printImage)
        return QPointF(0, 0);
    // The offset is measured against the area in which the part can move: the print when the whole
    // picture is fitted, the picture itself when it is cut.
    const QSizeF maximum = m_printInfo->printOperation() == LMPrintOperationFit ? m_printImage->targetSize()
                                                                                : m_printImage->sizeInPixel();
    return printImageTargetOffsetForSize(m_printImage->visibleRect().size(), maximum);
}

void LMPrint::setPrintImageTargetOffset(const QPointF &point)
{
    if (m_printImage && m_printInfo) {
        // The offset is kept twice, in pixels in the print image and as a share in the print info.
        // The layout's centring step reads it from the print info, so the layout is marked stale
        // below.
        m_printImage->setOffset(point);
        const QSizeF maximum = m_printInfo->printOperation() == LMPrintOperationFit ? m_printImage->targetSize()
                                                                                    : m_printImage->sizeInPixel();
        m_printInfo->setOffsetPercentage(
            LMPrintInfo::offsetPercentage(point, m_printImage->visibleRect().size(), maximum));
    }
    m_needsLayout = true;
}

float LMPrint::printImageTargetRatio() const
{
    return LMRatioForSize(printImageTargetSize());
}

QSizeF LMPrint::printImageTargetSize() const
{
    return m_delegate ? m_delegate->printImageTargetSize() : sizeInPixel();
}

QSizeF LMPrint::sizeInPixel() const
{
    // The answer is never portrait: a format stated as 1200 by 1800 gives 1800 by 1200, the frame
    // in which the layout compares sizes.
    const QSizeF size = m_printInfo ? m_printInfo->sizeInPixel() : QSizeF(0, 0);
    return LMOrientationForSize(size) == 1 ? size.transposed() : size;
}

int LMPrint::orientation() const
{
    return LMOrientationForSize(sizeInPixel());
}

QSizeF LMPrint::printSize() const
{
    return targetSize();
}

QSizeF LMPrint::targetSize() const
{
    return m_printImage ? m_printImage->targetSize() : QSizeF(0, 0);
}

QRectF LMPrint::printRect() const
{
    return QRectF(QPointF(0, 0), printSize());
}

QImage LMPrint::renderImageInRect(const QRectF &rect, const QSizeF &size)
{
    return m_printImage ? m_printImage->renderImageInRect(rect, size) : QImage();
}

QRectF LMPrint::drawingRectForImage(const QSizeF &imageSize, const QRectF &bounds, int operation) const
{
    return m_printImage ? m_printImage->drawingRectForImage(imageSize, bounds, operation) : QRectF();
}

QRectF LMPrint::drawingRectForImage(const QSizeF &imageSize, const QRectF &bounds) const
{
    return drawingRectForImage(imageSize, bounds, m_printInfo ? m_printInfo->printOperation() : LMPrintOperationFit);
}

void LMPrint::drawImage(QPainter &painter, const QImage &image, const QRectF &targetRect, const QRectF &sourceRect,
                        int operation, const QVariantMap &userInfo)
{
    Q_UNUSED(operation);
    if (!m_printImage || !m_printInfo)
        return;
    // The layout has to be current before the print image draws. The operation comes from the
    // print info, whatever the caller passed, and the print info replaces anything the caller put
    // under its key.
    calculateDimensions();
    QVariantMap withInfo = userInfo;
    withInfo.insert(LMPrintDrawPrintInfoKey, QVariant::fromValue(m_printInfo));
    m_printImage->drawImage(painter, image, targetRect, sourceRect, m_printInfo->printOperation(), withInfo);
}

void LMPrint::resetPrint()
{
    if (m_printImage) {
        // The layout overwrites the target size with its result, so the format's size must be put
        // back or the next layout would start from the previous print.
        m_printImage->setTargetSize(printImageTargetSize());
        m_printImage->setDrawsBackground(printImageDrawsBackground());
        m_printImage->resetPrint();
    }
    m_needsLayout = true;
}

QPointF LMPrint::offsetForSize(const QSizeF &size, const QSizeF &maxSize) const
{
    const QPointF offset = printImageTargetOffsetForSize(size, maxSize);
    // The offset counts from the centred position and is held within the free room. With 1500 in
    // 1800 the room is 300 and the centre 150: an offset of 200 gives 300, one of -200 gives 0.
    // When the size is larger than its maximum the room is negative and is itself the answer.
    const qreal roomX = maxSize.width() - size.width();
    const qreal roomY = maxSize.height() - size.height();
    return QPointF(std::min(roomX, std::max<qreal>(0, roomX / 2 + offset.x())),
                   std::min(roomY, std::max<qreal>(0, roomY / 2 + offset.y())));
}

QRectF LMPrint::fitRect(const QRectF &rect, const QSizeF &size, int mode) const
{
    QRectF fitted = rect;
    const float w = float(rect.width()), h = float(rect.height());
    // Modes 1 and 2 take the height of the given size, 0 and 3 its width, and the other side
    // follows the rectangle's own ratio. A rectangle of 300 by 200 in 600 by 500 becomes 600 by
    // 400 in mode 0 and 750 by 500 in mode 1. The position is kept, and a zero side is divided as
    // 1 so that it stays zero.
    if (mode == 1 || mode == 2) {
        const float factor = float(size.height()) / (h == 0 ? 1 : h);
        const float height = factor * h;
        fitted.setHeight(height);
        fitted.setWidth(height * LMRatioForSize(rect.size()));
    } else if (mode == 0 || mode == 3) {
        const float factor = float(size.width()) / (w == 0 ? 1 : w);
        const float width = factor * w;
        fitted.setWidth(width);
        fitted.setHeight(width * LMInvertedRatioForSize(rect.size()));
    }
    LMLogDebug("<%@> rect: %@ to <%@> maxSize=%@ fitRect=%@", mode > 1 ? "Clip" : "FitIn", LMRectDescription(rect),
               mode == 1 || mode == 3 ? "Height" : "Width", LMSizeDescription(size), LMRectDescription(fitted));
    return fitted;
}

void LMPrint::calculateDimensions()
{
    if (m_needsLayout) {
        calculateDimensionsForRatio(printImageTargetRatio());
        m_needsLayout = false;
    }
}

void LMPrint::calculateDimensionsForRatio(float r)
{
    if (!m_printImage || !m_printInfo)
        return;
    const bool fit = m_printInfo->printOperation() == LMPrintOperationFit;
    // Every value below is in the landscape frame; a format stating its size
    // portrait is compared turned, like the target size. The arithmetic is
    // single precision throughout, so that sides meant to be equal compare equal.
    const QSizeF maximum = LMNormalizedSize(m_printInfo->maxSize());
    const float mw = float(maximum.width()), mh = float(maximum.height());
    const float ir = LMInvertedRatio(r);
    QSizeF target = m_printImage->targetSize();
    const QSizeF picture = m_printImage->sizeInPixel();
    // 1. Work in landscape.
    const bool portrait = LMOrientationForSize(picture) == 1;
    QSizeF n = picture;
    if (portrait) {
        n.transpose();
        // The target is portrait here when an earlier layout of a portrait picture wrote it back
        // turned in step 7.
        if (LMOrientationForSize(target) == 1)
            target.transpose();
    }
    const float nw = float(n.width()), nh = float(n.height());
    QRectF ir_ = QRectF(QPointF(0, 0), n);
    QRectF vr = QRectF(m_printImage->visibleRect().topLeft(), n);
    // 2. Find which side is fixed.
    const bool widthFixed = fit ? LMRatioForSize(n) > r : nh > nw * ir;
    // 3. Work out the size.
    float w = 0, h = 0;
    if (!fit && widthFixed) {
        // Taking the smaller side means that a small picture is not enlarged. A picture of 4000 by
        // 3000 on 1800 by 1200 gives a width of 1800 and a height of 1350, the whole picture
        // scaled; the rectangle beside it holds the wanted 1800 by 1200.
        w = std::min(float(target.width()), nw);
        h = w * nh / nw;
        ir_.setWidth(std::min(w, mw));
        ir_.setHeight(float(ir_.width()) * ir);
    } else if (!fit) {
        h = std::min(nh, float(target.height()));
        w = h * nw / nh;
        ir_.setHeight(std::min(h, mh));
        ir_.setWidth(float(ir_.height()) * r);
    } else if (widthFixed) {
        h = nw * ir;
        w = h * r;
    } else {
        // The print grows around the picture: 4000 by 3000 at a ratio of 1.5 becomes 4500 by 3000,
        // before the limits below shrink both.
        w = nh * r;
        h = w * ir;
    }
    // 4. Limit the width.
    bool changed = true;
    // Fitting 4500 by 3000 into 1800 by 1200 sets the print to 1800 by 1200 and the picture to
    // 1600 by 1200, which step 6 then places 100 from the left.
    if (w > mw + kPixelTolerance)
        w = fit ? mw : (mw > float(ir_.width()) ? float(ir_.width()) : mw);
    else if (!fit && mw > float(ir_.width()))
        w = float(ir_.width());
    else
        changed = false;
    if (changed) {
        h = w * ir;
        if (fit)
            ir_ = fitRect(ir_, maximum, widthFixed ? 0 : 1);
        else
            vr = fitRect(ir_, n, widthFixed ? 3 : 2);
    }
    // 5. Limit the height.
    changed = true;
    // This uses the height step 4 may have changed, so it must come second. In the cut example
    // 1350 is brought down to 1200, and the visible part becomes 4000 by about 2667 of the
    // picture's 3000, centred later.
    if (h > mh + kPixelTolerance)
        h = fit ? mh : (mh > float(ir_.height()) ? float(ir_.height()) : mh);
    else if (!fit && mh > float(ir_.height()))
        h = float(ir_.height());
    else
        changed = false;
    if (changed) {
        w = h * r;
        if (fit)
            ir_ = fitRect(ir_, maximum, widthFixed ? 1 : 0);
        else
            vr = fitRect(ir_, n, widthFixed ? 3 : 2);
    }
    // 6. Centre the picture.
    if (fit)
        ir_.moveTopLeft(offsetForSize(ir_.size(), QSizeF(w, h)));
    else
        vr.moveTopLeft(offsetForSize(vr.size(), n));
    // 7. Turn back to portrait.
    QSizeF size(w, h);
    if (portrait) {
        size.transpose();
        vr = LMInvertedRect(vr);
        ir_ = LMInvertedRect(ir_);
    }
    // 8. Hand the results to the print image.
    m_printImage->setTargetSize(size);
    // The visible rectangle counts in the picture's pixels and the image rectangle in those of the
    // print, so they are not interchangeable.
    m_printImage->setVisibleRect(vr);
    m_printImage->setImageRect(ir_);
}

void LMPrint::calculateImage()
{
    // The reset must come first: it marks the layout stale, without which the calculation would
    // return at once.
    resetPrint();
    calculateDimensions();
}

QString LMPrint::labelString() const
{
    return LMLocalizedString(QStringLiteral("Print Info"));
}

QString LMPrint::infoString() const
{
    return m_printInfo ? m_printInfo->userInfo().value(LMPrintInfoTitleKey).toString() : QString();
}

QString LMPrint::description() const
{
    return platform::format("%@: printInfo=%@, printImage=%@", QStringLiteral("LMPrint"),
                            m_printInfo ? m_printInfo->description() : QString(),
                            m_printImage ? m_printImage->description() : QString());
}

QSizeF LMPrint::sizeForDisplaySize(const QSizeF &size) const
{
    // Just a fitted print has a shape of its own to show, that of its target; in other cases the
    // given size comes back unchanged.
    if (!m_printInfo || m_printInfo->printOperation() != LMPrintOperationFit || !m_printImage)
        return size;
    return LMScaledSizeToSize(m_printImage->targetSize(), size);
}

QVariantMap LMPrint::processImage()
{
    // 1. Lay the picture out.
    calculateImage();
    // 2. Render it.
    const QSizeF size = printSize();
    // Size and rectangle are virtual and belong together, so both are read after the layout. A
    // failed render or encoding gives an empty map, and the size handed back is that of the
    // rendered image in whole pixels.
    const QImage rendered = renderImageInRect(printRect(), size);
    if (rendered.isNull())
        return {};
    // 3. Encode it as JPEG.
    const QByteArray jpeg =
        cutpicture::jpegData(rendered, m_printInfo->userInfo().value(LMPrintInfoOriginalPathKey).toString());
    if (jpeg.isEmpty())
        return {};
    // 4. Hand back the picture and its size.
    return {{QStringLiteral("image"), jpeg}, {QStringLiteral("imageSize"), QSizeF(rendered.size())}};
}

QWidget *LMPrint::infoView(const LMPrintPtr &self, QWidget *parent)
{
    calculateImage();
    const QSizeF s = sizeForDisplaySize(m_printImage ? m_printImage->sizeInPixel() : QSizeF(1, 1));
    // The longer side becomes 220: a size of 1800 by 1200 gives 220 by 147 after rounding. Without
    // a print image the size of 1 by 1 gives a square.
    const QSizeF frame = LMOrientationForSize(s) == 1 ? QSizeF(kInfoViewSide * s.width() / s.height(), kInfoViewSide)
                                                      : QSizeF(kInfoViewSide, kInfoViewSide * s.height() / s.width());
    auto *preview = new LMPrintPreview(m_printImage ? m_printImage->image() : QImage(), frame.toSize(), m_printInfo,
                                       parent);
    preview->setDelegate(self);
    // Marked stale so that the next draw works the layout out again instead of using the one made
    // for the frame.
    m_needsLayout = true;
    return preview;
}

QSizeF LMClip23Print::printImageTargetSize() const
{
    QSizeF target = LMPrint::printImageTargetSize();
    // A square format is widened to 3:2, so 1200 by 1200 becomes 1800 by 1200; any other size
    // passes through.
    if (target.width() == target.height())
        target.setWidth(1.5 * target.height());
    return target;
}

QSizeF LMVariablePrint::printImageTargetSize() const
{
    const QSizeF target = LMPrint::printImageTargetSize();
    const LMPrintInfoPtr info = printInfo();
    if (!info)
        return target;
    const float minimum = LMNormalizedRatioForSize(info->minSize());
    const float maximum = LMNormalizedRatioForSize(info->maxSize());
    if (printImage() && !printImage()->image().isNull()) {
        const float ratio = LMNormalizedRatioForSize(printImage()->sizeInPixel());
        // Within the format's range, ends included, the print takes the picture's own ratio and
        // nothing is cut for shape: a height of 1200 and a ratio of 1.4 give 1680 by 1200. Outside
        // it, or without a picture, the format's largest size is used, or the plain target if that
        // has no width.
        if (minimum <= ratio && ratio <= maximum)
            return QSizeF(target.height() * ratio, target.height());
    }
    if (info->maxSize().width() > 0)
        return LMNormalizedSize(info->maxSize());
    return target;
}

QSizeF LMFitInPrint::printSize() const
{
    // With the setting on, the print is only the picture's area, 1600 by 1200 in the fitting
    // example; with it off, the full 1800 by 1200 including the empty strips.
    if (BRPreferences::preferences()->bundleBoolValue(BRPrefsServerAddWhiteBorders))
        return printImage() ? printImage()->imageRect().size() : QSizeF(0, 0);
    return LMPrint::printSize();
}

QRectF LMFitInPrint::printRect() const
{
    // This has to follow the same setting as printSize, since processImage passes both to one
    // render call. With it on, the area starts at zero; with it off, it is the picture's place
    // inside the print, 100 from the left in the example.
    if (BRPreferences::preferences()->bundleBoolValue(BRPrefsServerAddWhiteBorders))
        return QRectF(QPointF(0, 0), printSize());
    return printImage() ? printImage()->imageRect() : QRectF();
}
