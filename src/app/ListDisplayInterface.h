#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>

class ListDisplayHost;
class QWidget;

// What the main window asks of a product list screen (the prints screen and
// the designed-product list and editor implement it). Main thread only.
class ListDisplayInterface
{
public:
    virtual ~ListDisplayInterface() = default;

    // The screen's view, placed into the right pane by the main window.
    virtual QWidget *view() = 0;
    virtual bool isHidden() const = 0;
    // Hides the screen and takes its views out of their superviews.
    virtual void hide() = 0;
    // sender: who asks; ListDisplay::CategoryTabSender for a click on a
    // category button, which never returns to the cart.
    virtual void showListView(const QString &sender = {}) = 0;
    virtual void setProductCategoryIdentifier(const QString &name) = 0;
    virtual void addProductCategoryIdentifier(const QString &name) = 0;
    // The width the list needs, in points.
    virtual double determineNeededWidth() const = 0;
    virtual QWidget *detailView() = 0;
    virtual void setKeyViewForAfterLast(QWidget *view) = 0;
    // cartItem: the cart's item handle.
    virtual void showDetailViewForCartItem(const QVariant &cartItem) = 0;
    // Image records ("ImagePath", "node", ...).
    virtual void addImagesWithAttributesToSelectedProduct(const QVariantList &images) = 0;
    // The set-up once the main window stands, with the application
    // controller the screen places its panels through.
    virtual void awakeWithAppController(ListDisplayHost *) {}
    virtual bool willShowProductInfo() const { return false; }
    virtual void showProductInfo() {}
};
