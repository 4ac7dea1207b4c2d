#pragma once

#include <QVariant>

#include "model/cart/BRCartItem.h"
#include "prints/ListDisplay.h"

// What every list screen's adapter answers the main window straight from its
// ListDisplay; an adapter adds the questions that are its screen's own.
// Interface is the screen's interface to the main window, a
// ListDisplayInterface. Main thread only.
template <class Interface>
class ListDisplayForwarding : public Interface
{
public:
    // The panel on screen: the detail panel while an item is open, else the list.
    QWidget *view() override
    {
        return listDisplay().displayMode() == ListDisplay::DetailMode ? listDisplay().detailView()
                                                                      : listDisplay().contentView();
    }
    bool isHidden() const override { return listDisplay().isHidden(); }
    void hide() override { listDisplay().hide(); }
    void showListView(const QString &sender = {}) override { listDisplay().showListView(sender); }
    void setProductCategoryIdentifier(const QString &name) override { listDisplay().setProductCategoryIdentifier(name); }
    void addProductCategoryIdentifier(const QString &name) override { listDisplay().addProductCategoryIdentifier(name); }
    double determineNeededWidth() const override { return listDisplay().determineNeededWidth(); }
    QWidget *detailView() override { return listDisplay().detailView(); }
    void setKeyViewForAfterLast(QWidget *view) override { listDisplay().setKeyViewForAfterLast(view); }
    // cartItem: the cart item (BRCartItemPtr).
    void showDetailViewForCartItem(const QVariant &cartItem) override
    {
        listDisplay().showDetailViewForCartItem(cartItem.value<BRCartItemPtr>());
    }
    bool willShowProductInfo() const override { return true; }

protected:
    virtual ListDisplay &listDisplay() const = 0;
};
