#pragma once

#include "model/printing/LMQualityLevel.h"

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

class BRDPhotoElement;
class BRImage;
class QPainter;

// Where a badge registers its tooltip: a view's tooltip rectangles.
class LMToolTipOwner
{
public:
    virtual ~LMToolTipOwner() = default;
    // The tooltip's tag, -1 when none was added.
    virtual int addToolTipRect(const QRectF &rect, const QString &text) { Q_UNUSED(rect) Q_UNUSED(text) return -1; }
};

// Rates pictures for print sizes with the print quality levels and draws the
// warning badge and its tooltip, for the renderer, the image grid, product
// cells and cart rows. Any thread; the tooltip only on the main thread.
class LMQualityIndicator
{
public:
    // A level shows a badge when it has a colour (or evenIfGood).
    static bool willDrawQualityIndicatorForLevel(const std::optional<LMQualityLevel> &level, bool evenIfGood);
    // "gra_warning" for a level with a colour, "goodquality" for one without when evenIfGood.
    static void drawQualityIndicatorForLevel(QPainter &painter, const std::optional<LMQualityLevel> &level,
                                             const QRectF &rect, bool evenIfGood);
    static int setTooltipForLevel(const std::optional<LMQualityLevel> &level, const QRectF &rect, LMToolTipOwner &view);
    static std::optional<LMQualityLevel> qualityOfImage(BRImage *image, QSizeF printSizeMM, float dotsPerMm,
                                                        bool allowsRotation = false);
    // None without a picture path; a resolution of 0 counts as 10 dots per millimetre.
    // Reads the picture's size from its file when it is not known yet.
    static std::optional<LMQualityLevel> qualityOfPhotoElement(const BRDPhotoElement &photo, float dotsPerMm);
    // The same from the size when it is known, never opening the file, for
    // what draws on the main thread: none while it is unknown, and the size
    // is read on BRImageDataReader's worker, which posts
    // BRImageDataLoadedNotification once it has it.
    static std::optional<LMQualityLevel> knownQualityOfPhotoElement(const BRDPhotoElement &photo, float dotsPerMm);
    // qualityOfImage from the picture's size when it is known, never opening
    // the file: none while it is unknown, and the size is asked of BRImageDataReader.
    static std::optional<LMQualityLevel> knownQualityOfImage(const std::shared_ptr<BRImage> &image, QSizeF printSizeMM,
                                                             float dotsPerMm);

    // Tests rate with levels of their own; none goes back to the edition's.
    static void setLevelsForTests(const std::optional<QList<LMQualityLevel>> &levels);

private:
    static std::optional<LMQualityLevel> qualityForPixelSize(QSizeF pixelSize, QSizeF printSizeMM, float dotsPerMm,
                                                             bool allowsRotation);
    static std::optional<LMQualityLevel> photoElementQuality(const BRDPhotoElement &photo, float dotsPerMm,
                                                             bool mayRead);
};
