#pragma once

#include "model/printing/LMPrintImage.h"
#include "model/printing/LMPrintInfo.h"

#include <QImage>
#include <QMetaType>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QVariantMap>

#include <memory>

class QPainter;
class QWidget;
class LMPrint;
using LMPrintPtr = std::shared_ptr<LMPrint>;

// Supplies the target size of a print in place of its format's.
class LMPrintDelegate
{
public:
    virtual ~LMPrintDelegate() = default;
    virtual QSizeF printImageTargetSize() const = 0;
};

// One picture laid onto one print format. From the picture's pixel size,
// the format's sizes, the print info's operation and stored offset and a
// target side ratio it computes the finished print's pixel size, the part of
// the picture printed and where that part lies, and hands them to its print
// image. All sizes are pixels. The kinds differ in the target size and in
// how the picture is cut. One thread at a time.
class LMPrint
{
public:
    LMPrint(const QImage &image, LMPrintInfoPtr printInfo);
    explicit LMPrint(LMPrintInfoPtr printInfo);
    virtual ~LMPrint() = default;
    // A print of the same kind over a copy of the print info, the same picture and delegate.
    LMPrintPtr copy() const;

    LMPrintInfoPtr printInfo() const { return m_printInfo; }
    void setPrintInfo(const LMPrintInfoPtr &printInfo) { m_printInfo = printInfo; }
    // Not owned.
    void setDelegate(LMPrintDelegate *delegate) { m_delegate = delegate; }
    LMPrintDelegate *delegate() const { return m_delegate; }
    LMPrintImagePtr printImage() const { return m_printImage; }
    void setPrintImage(const LMPrintImagePtr &printImage) { m_printImage = printImage; }
    void setImage(const QImage &image);

    QPointF printImageTargetOffsetForSize(const QSizeF &size, const QSizeF &maxSize) const;
    QPointF printImageTargetOffset() const;
    // The user dragged the picture to point: stores the offset percentage.
    void setPrintImageTargetOffset(const QPointF &point);
    float printImageTargetRatio() const;
    virtual QSizeF printImageTargetSize() const;
    virtual bool printImageDrawsBackground() const { return false; }

    // The print info's pixel size turned landscape.
    QSizeF sizeInPixel() const;
    int orientation() const;
    virtual QSizeF printSize() const;
    QSizeF targetSize() const;
    virtual QRectF printRect() const;

    QImage renderImageInRect(const QRectF &rect, const QSizeF &size);
    QRectF drawingRectForImage(const QSizeF &imageSize, const QRectF &bounds, int operation) const;
    QRectF drawingRectForImage(const QSizeF &imageSize, const QRectF &bounds) const;
    void drawImage(QPainter &painter, const QImage &image, const QRectF &targetRect, const QRectF &sourceRect,
                   int operation, const QVariantMap &userInfo);
    void resetPrint();
    // s placed in m: centred, moved by the stored offset, kept inside.
    QPointF offsetForSize(const QSizeF &size, const QSizeF &maxSize) const;
    // Modes 1 and 2 scale rect to size's height, 0 and 3 to its width; origin kept.
    QRectF fitRect(const QRectF &rect, const QSizeF &size, int mode) const;
    void calculateDimensions();
    void calculateDimensionsForRatio(float ratio);
    void calculateImage();

    QString labelString() const;
    QString infoString() const;
    QString description() const;
    QSizeF sizeForDisplaySize(const QSizeF &size) const;

    // The visible part rendered as the order's JPEG: {"image": JPEG data,
    // "imageSize": QSizeF}; empty when nothing could be rendered.
    QVariantMap processImage();
    // The information panel's preview, 220 points on its longer side. Main thread.
    QWidget *infoView(const LMPrintPtr &self, QWidget *parent = nullptr);

protected:
    virtual LMPrintPtr makeEmpty(const LMPrintInfoPtr &printInfo) const;

private:
    LMPrintInfoPtr m_printInfo;
    LMPrintImagePtr m_printImage;
    LMPrintDelegate *m_delegate = nullptr;
    bool m_needsLayout = true;
};

// Crops the picture to fill the print.
class LMClipPrint : public LMPrint
{
public:
    using LMPrint::LMPrint;

protected:
    LMPrintPtr makeEmpty(const LMPrintInfoPtr &printInfo) const override;
};

// Crops square formats to 3:2.
class LMClip23Print : public LMClipPrint
{
public:
    using LMClipPrint::LMClipPrint;
    QSizeF printImageTargetSize() const override;

protected:
    LMPrintPtr makeEmpty(const LMPrintInfoPtr &printInfo) const override;
};

// Gives a format of variable length the picture's own side ratio, within the format's range.
class LMVariablePrint : public LMPrint
{
public:
    using LMPrint::LMPrint;
    QSizeF printImageTargetSize() const override;
    bool printImageDrawsBackground() const override { return true; }

protected:
    LMPrintPtr makeEmpty(const LMPrintInfoPtr &printInfo) const override;
};

// Fits the whole picture in with white borders; with the edition's
// "serverAddWhiteBorders" the order gets the picture alone and the lab adds them.
class LMFitInPrint : public LMPrint
{
public:
    using LMPrint::LMPrint;
    QSizeF printSize() const override;
    QRectF printRect() const override;
    bool printImageDrawsBackground() const override { return true; }

protected:
    LMPrintPtr makeEmpty(const LMPrintInfoPtr &printInfo) const override;
};

Q_DECLARE_METATYPE(LMPrintPtr)
