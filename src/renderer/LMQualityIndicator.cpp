#include "renderer/LMQualityIndicator.h"

#include "designer/BRDPhotoElement.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "images/BRImage.h"
#include "images/BRImagePool.h"
#include "renderer/LMNamedImages.h"

#include <mutex>

namespace {
std::mutex s_ratingMutex;
std::shared_ptr<LMQualityRating> s_rating;
} // namespace

void LMQualityRating::setShared(std::shared_ptr<LMQualityRating> rating)
{
    std::lock_guard lock(s_ratingMutex);
    s_rating = std::move(rating);
}

std::shared_ptr<LMQualityRating> LMQualityRating::shared()
{
    std::lock_guard lock(s_ratingMutex);
    return s_rating;
}

bool LMQualityIndicator::willDrawQualityIndicatorForLevel(const std::optional<LMQualityBadgeLevel> &level, bool evenIfGood)
{
    return (level && level->color) || evenIfGood;
}

void LMQualityIndicator::drawQualityIndicatorForLevel(QPainter &painter, const std::optional<LMQualityBadgeLevel> &level,
                                                      const QRectF &rect, bool evenIfGood)
{
    if (!willDrawQualityIndicatorForLevel(level, evenIfGood))
        return;
    const bool warns = level && level->color;
    namedimages::drawFittedInRect(painter, namedimages::imageNamed(warns ? QStringLiteral("gra_warning")
                                                                         : QStringLiteral("goodquality")), rect);
}

int LMQualityIndicator::setTooltipForLevel(const std::optional<LMQualityBadgeLevel> &level, const QRectF &rect,
                                           LMToolTipOwner &view)
{
    if (!level || !level->color || level->text.isEmpty())
        return -1;
    return view.addToolTipRect(rect, LMLocalizedString(level->text));
}

std::optional<LMQualityBadgeLevel> LMQualityIndicator::qualityOfImage(BRImage *image, QSizeF printSizeMM, float dotsPerMm,
                                                                      bool allowsRotation)
{
    const std::shared_ptr<LMQualityRating> rating = LMQualityRating::shared();
    if (!image || !rating)
        return std::nullopt;
    return rating->levelFor(image->imageData().pixelSize, printSizeMM, dotsPerMm, allowsRotation);
}

std::optional<LMQualityBadgeLevel> LMQualityIndicator::qualityOfPhotoElement(const BRDPhotoElement &photo, float dotsPerMm)
{
    if (photo.imagePath().isEmpty())
        return std::nullopt;
    if (dotsPerMm == 0.0f) {
        LMLogWarn("dotsPerMmPrint was null => assuming 10.0");
        dotsPerMm = 10.0f;
    }
    const std::shared_ptr<BRImage> image = BRImagePool::pool()->imageForPath(photo.imagePath());
    return qualityOfImage(image.get(), photo.size(), dotsPerMm, false);
}
