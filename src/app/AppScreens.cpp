/*
 * Completes a partly filled AppScreens by creating a default for each empty member. Members
 * already set are left untouched, so screens handed in beforehand survive and a second call in a
 * row changes nothing.
 */
#include "app/AppScreens.h"

#include "app/BookDisplayAdapter.h"
#include "app/CartDisplayAdapter.h"
#include "app/ImageGridAdapter.h"
#include "app/AppImageDisplay.h"
#include "app/ProductDisplayAdapter.h"
#include "app/PrintsDisplayAdapter.h"

void AppScreens::makeMissingScreens()
{
    // The test is for null only: a member that was emptied on purpose, such as bookDisplay, would
    // be filled again by a later call.
    if (!productDisplay)
        productDisplay = std::make_unique<ProductDisplayAdapter>();
    if (!printsDisplay)
        printsDisplay = std::make_unique<PrintsDisplayAdapter>();
    if (!bookDisplay)
        bookDisplay = std::make_unique<BookDisplayAdapter>();
    if (!cartDisplay)
        cartDisplay = std::make_unique<CartDisplayAdapter>();
    if (!imageDisplay)
        imageDisplay = std::make_unique<AppImageDisplay>();
    if (!bigImageView)
        bigImageView = std::make_unique<ImageGridAdapter>();
    // The two events grids are constructed with true, the two image grids with the default
    // argument.
    if (!bigEventsView)
        bigEventsView = std::make_unique<ImageGridAdapter>(true);
    if (!smallImageView)
        smallImageView = std::make_unique<ImageGridAdapter>();
    if (!smallEventsView)
        smallEventsView = std::make_unique<ImageGridAdapter>(true);
    if (!services)
        services = std::make_unique<AppServices>();
}
