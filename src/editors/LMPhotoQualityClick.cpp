/*
 * Lowers a picture frame's zoom in small steps until its photo no longer earns a quality warning,
 * and tells the user if the warning remains at the end.
 */
#include "editors/LMPhotoQualityClick.h"

#include "designer/BRDPhotoElement.h"
#include "designview/BRDView.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMRunAlertPanel.h"
#include "renderer/LMQualityIndicator.h"

namespace {
constexpr float kZoomStep = 0.1f;

// A level without a valid colour counts as good, like no level at all.
bool showsWarning(const std::optional<LMQualityLevel> &level)
{
    return level && level->color().isValid();
}
} // namespace

void photoquality::lowerZoomUntilGood(BRDView &view, const BRDElementPtr &frame, float dotsPerMm)
{
    if (!frame || frame->type() != BRDElement::PictureType)
        return;
    const auto photo = std::dynamic_pointer_cast<BRDPhotoElement>(frame->photoElement());
    if (!photo)
        return;
    std::optional<LMQualityLevel> level = LMQualityIndicator::qualityOfPhotoElement(*photo, dotsPerMm);
    // From 1.25 the zoom goes to 1.15, 1.05 and then 1.0, where the floor stops it; the level is
    // measured again after each step.
    while (frame->photoZoom() > 1.0f && showsWarning(level)) {
        frame->setPhotoZoom(std::max(1.0f, frame->photoZoom() - kZoomStep));
        view.repaint();
        level = LMQualityIndicator::qualityOfPhotoElement(*photo, dotsPerMm);
    }
    view.syncZoomSlider();
    if (showsWarning(level))
        LMRunAlertPanel(LMLocalizedString(QStringLiteral("QualityStillLow")),
                        LMLocalizedString(QStringLiteral("QualityStillLowDetailed")),
                        LMLocalizedString(QStringLiteral("OK")));
}
