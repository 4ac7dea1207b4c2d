/*
 * Lowers a picture frame's zoom until its quality level stops warning or the zoom reaches 1.0,
 * then syncs the view's slider and shows an alert if the warning remains.
 */
#include "editors/LMQualityBadge.h"

#include "designer/BRDElement.h"
#include "designer/BRDPhotoElement.h"
#include "designview/BRDView.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMRunAlertPanel.h"
#include "model/product/BRProduct.h"
#include "model/product/BRProtocolData.h"
#include "renderer/LMQualityIndicator.h"

namespace {
constexpr float kQualityZoomStep = 0.1f;

// No level at all, or a level with an invalid colour, counts as no warning.
bool qualityShowsWarning(const std::optional<LMQualityLevel> &level)
{
    return level && level->color().isValid();
}
} // namespace

void qualitybadge::clicked(BRDView &view, const BRDElementPtr &element, const BRProductPtr &product)
{
    if (!element || element->type() != BRDElement::PictureType)
        return;
    const BRProtocolDataPtr data = product ? product->protocolData() : nullptr;
    // Without a product or its protocol data the resolution is passed as 0.
    const float dotsPerMm = float(data ? data->dotsPerMm() : 0);
    const auto photo = std::dynamic_pointer_cast<BRDPhotoElement>(element->photoElement());
    if (!photo)
        return;
    std::optional<LMQualityLevel> level = LMQualityIndicator::qualityOfPhotoElement(*photo, dotsPerMm);
    while (element->photoZoom() > 1.0f && qualityShowsWarning(level)) {
        // From 1.25 the steps are 1.15, 1.05 and 1.0. std::max stops the last one at 1.0, which
        // also ends the loop.
        element->setPhotoZoom(std::max(1.0f, element->photoZoom() - kQualityZoomStep));
        view.repaint();
        level = LMQualityIndicator::qualityOfPhotoElement(*photo, dotsPerMm);
    }
    view.syncZoomSlider();
    if (qualityShowsWarning(level))
        LMRunAlertPanel(LMLocalizedString(QStringLiteral("QualityStillLow")),
                        LMLocalizedString(QStringLiteral("QualityStillLowDetailed")), LMLocalizedString(QStringLiteral("OK")));
}
