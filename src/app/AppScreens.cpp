#include "app/AppScreens.h"

#include "app/ImageGridAdapter.h"
#include "helpers/LMLocalizedString.h"
#include "app/AppImageDisplay.h"
#include "app/AppProductListDisplay.h"
#include "app/PlaceholderPrintsDisplay.h"
#include "app/PlaceholderScreens.h"

namespace {
QString localized(const char *key)
{
    return LMLocalizedString(QString::fromUtf8(key));
}
} // namespace

void AppScreens::completeWithPlaceholders()
{
    if (!productDisplay)
        productDisplay = std::make_unique<AppProductListDisplay>();
    if (!printsDisplay)
        printsDisplay = std::make_unique<PlaceholderPrintsDisplay>(
            localized("Prints"), localized("Print formats, counts and paper options will be chosen here."));
    if (!bookDisplay)
        bookDisplay = std::make_unique<PlaceholderBookDisplay>();
    if (!cartDisplay)
        cartDisplay = std::make_unique<PlaceholderCartDisplay>();
    if (!imageDisplay)
        imageDisplay = std::make_unique<AppImageDisplay>();
    if (!bigImageView)
        bigImageView = std::make_unique<ImageGridAdapter>();
    if (!bigEventsView)
        bigEventsView = std::make_unique<ImageGridAdapter>(true);
    if (!smallImageView)
        smallImageView = std::make_unique<ImageGridAdapter>();
    if (!smallEventsView)
        smallEventsView = std::make_unique<ImageGridAdapter>(true);
    if (!services)
        services = std::make_unique<AppServices>();
}
