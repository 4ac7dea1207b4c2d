#pragma once

#include <memory>

#include "app/AppServices.h"
#include "app/BookDisplayInterface.h"
#include "app/ImageDisplayInterface.h"
#include "app/ImageGridInterface.h"
#include "app/ListDisplayInterface.h"
#include "app/PrintsDisplayInterface.h"
#include "app/ProductDisplayInterface.h"
#include "app/ShoppingCartDisplayInterface.h"

// The screens and services the application controller drives, handed to it
// at creation; a test hands in stand-ins for some. The book editor is
// dropped at start-up when the catalogue has no photo books.
struct AppScreens
{
    std::unique_ptr<ProductDisplayInterface> productDisplay;
    std::unique_ptr<PrintsDisplayInterface> printsDisplay;
    std::unique_ptr<BookDisplayInterface> bookDisplay;
    std::unique_ptr<ShoppingCartDisplayInterface> cartDisplay;
    std::unique_ptr<ImageDisplayInterface> imageDisplay;
    std::unique_ptr<ImageGridInterface> bigImageView, bigEventsView, smallImageView, smallEventsView;
    std::unique_ptr<AppServices> services;

    // Fills every member left empty with the application's own screen or services.
    void makeMissingScreens();
};
