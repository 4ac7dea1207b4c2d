/*
 * Rates whether a picture has enough pixels for its print size, and shows the rating as an icon
 * and a tooltip. A rating starts from an image or a photo element, takes the pixel size from the
 * image data and ends in one comparison against the quality levels. The "known" variants use only
 * image data already at hand; when there is none they request it and answer nothing for now. The
 * level list that tests can set is shared between threads and guarded by a mutex.
 */
#include "renderer/LMQualityIndicator.h"

#include "designer/BRDPhotoElement.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "images/BRImage.h"
#include "images/BRImageDataReader.h"
#include "images/BRImagePool.h"
#include "renderer/LMNamedImages.h"

#include <mutex>

namespace {
std::mutex s_levelsMutex;
std::optional<QList<LMQualityLevel>> s_testLevels;

bool hasColour(const std::optional<LMQualityLevel> &level)
{
    // A level without a valid colour is treated like no level at all: no warning icon and no
    // tooltip.
    return level && level->color().isValid();
}
} // namespace

bool LMQualityIndicator::willDrawQualityIndicatorForLevel(const std::optional<LMQualityLevel> &level, bool evenIfGood)
{
    // Without a coloured level evenIfGood alone decides, so nullopt also gets the good icon when
    // it is set.
    return hasColour(level) || evenIfGood;
}

void LMQualityIndicator::drawQualityIndicatorForLevel(QPainter &painter, const std::optional<LMQualityLevel> &level,
                                                      const QRectF &rect, bool evenIfGood)
{
    if (!willDrawQualityIndicatorForLevel(level, evenIfGood))
        return;
    namedimages::drawFittedInRect(painter, namedimages::imageNamed(hasColour(level) ? QStringLiteral("gra_warning")
                                                                                    : QStringLiteral("goodquality")),
                                  rect);
}

int LMQualityIndicator::setTooltipForLevel(const std::optional<LMQualityLevel> &level, const QRectF &rect,
                                           LMToolTipOwner &view)
{
    // -1 tells the caller that no tooltip rect was added to the view.
    if (!hasColour(level) || level->text().isEmpty())
        return -1;
    return view.addToolTipRect(rect, LMLocalizedString(level->text()));
}

std::optional<LMQualityLevel> LMQualityIndicator::qualityOfImage(BRImage *image, QSizeF printSizeMM, float dotsPerMm,
                                                                 bool allowsRotation)
{
    if (!image)
        return std::nullopt;
    return qualityForPixelSize(image->imageData().pixelSize, printSizeMM, dotsPerMm, allowsRotation);
}

std::optional<LMQualityLevel> LMQualityIndicator::knownQualityOfImage(const std::shared_ptr<BRImage> &image,
                                                                      QSizeF printSizeMM, float dotsPerMm)
{
    if (!image)
        return std::nullopt;
    const std::optional<BRImageData> known = image->knownImageData();
    // nullopt here means "not known yet", not "good"; the caller has to ask again once the
    // requested data has arrived.
    if (!known) {
        BRImageDataReader::sharedReader()->requestImageData(image);
        return std::nullopt;
    }
    return qualityForPixelSize(known->pixelSize, printSizeMM, dotsPerMm, false);
}

std::optional<LMQualityLevel> LMQualityIndicator::qualityOfPhotoElement(const BRDPhotoElement &photo, float dotsPerMm)
{
    return photoElementQuality(photo, dotsPerMm, true);
}

std::optional<LMQualityLevel> LMQualityIndicator::knownQualityOfPhotoElement(const BRDPhotoElement &photo,
                                                                             float dotsPerMm)
{
    return photoElementQuality(photo, dotsPerMm, false);
}

std::optional<LMQualityLevel> LMQualityIndicator::photoElementQuality(const BRDPhotoElement &photo, float dotsPerMm,
                                                                      bool mayRead)
{
    if (photo.imagePath().isEmpty())
        return std::nullopt;
    // Only the photo element path replaces a zero resolution; the image methods pass theirs on as
    // given.
    if (dotsPerMm == 0.0f) {
        LMLogWarn("dotsPerMmPrint was null => assuming 10.0");
        dotsPerMm = 10.0f;
    }
    const std::shared_ptr<BRImage> image = BRImagePool::pool()->imageForPath(photo.imagePath());
    if (!image)
        return std::nullopt;
    // Both branches compare the same sizes without rotation; they differ only in whether missing
    // image data is fetched now or requested for later.
    if (mayRead)
        return qualityOfImage(image.get(), photo.size(), dotsPerMm, false);
    const std::optional<BRImageData> known = image->knownImageData();
    if (!known) {
        BRImageDataReader::sharedReader()->requestImageData(image);
        return std::nullopt;
    }
    return qualityForPixelSize(known->pixelSize, photo.size(), dotsPerMm, false);
}

std::optional<LMQualityLevel> LMQualityIndicator::qualityForPixelSize(QSizeF pixelSize, QSizeF printSizeMM,
                                                                      float dotsPerMm, bool allowsRotation)
{
    // Copied under the lock, so the comparison runs without holding it and a concurrent change of
    // the levels can't disturb it.
    std::optional<QList<LMQualityLevel>> levels;
    {
        std::lock_guard lock(s_levelsMutex);
        levels = s_testLevels;
    }
    return LMQualityLevel::qualityForImageSize(pixelSize, printSizeMM, dotsPerMm, levels, allowsRotation);
}

void LMQualityIndicator::setLevelsForTests(const std::optional<QList<LMQualityLevel>> &levels)
{
    std::lock_guard lock(s_levelsMutex);
    // nullopt takes the test levels away again.
    s_testLevels = levels;
}
