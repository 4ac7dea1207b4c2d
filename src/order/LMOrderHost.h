#pragma once

#include "model/cart/BRCartItem.h"

class LMButtonsController;
class QUrl;
class QWidget;

// What the cart panel and the order wizard ask of the application
// controller. Main thread only.
class LMOrderHost
{
public:
    virtual ~LMOrderHost() = default;

    // Opens the entry in its editor: the prints screen for a prints item.
    virtual void cartViewEditItem(const BRCartItemPtr &item) = 0;
    // Takes the entry out of the cart (a prints item: its prints to order)
    // and shows the cart again.
    virtual void cartViewDeleteItem(const BRCartItemPtr &item) = 0;
    virtual void showShoppingCart() = 0;
    // The terms and conditions panel, its text refreshed; not owned.
    virtual QWidget *termsPanel() = 0;
    virtual void orderOutTermsPanel() = 0;
    virtual void openUrl(const QUrl &url) = 0;
    // The category buttons of the main window's bar; the cart screen's bar
    // shows them too (all but the cart's). Null when there are none.
    virtual LMButtonsController *buttonsController() const { return nullptr; }
};
