#pragma once

#include <memory>

#include "app/PrintsDisplayInterface.h"

class PrintsDisplay;

// Serves the prints screen to the main window: the main window's questions
// go to the screen, which shows its list or its detail panel in the right
// pane. Main thread only.
class PrintsDisplayAdapter : public PrintsDisplayInterface
{
public:
    PrintsDisplayAdapter();
    ~PrintsDisplayAdapter() override;

    PrintsDisplay &display() const { return *m_display; }

    // The panel on screen: the detail panel while a format is open, else the list.
    QWidget *view() override;
    bool isHidden() const override;
    void hide() override;
    void showListView(const QString &sender = {}) override;
    void setProductCategoryIdentifier(const QString &name) override;
    void addProductCategoryIdentifier(const QString &name) override;
    double determineNeededWidth() const override;
    QWidget *detailView() override;
    void setKeyViewForAfterLast(QWidget *view) override;
    // cartItem: the cart item (BRCartItemPtr).
    void showDetailViewForCartItem(const QVariant &cartItem) override;
    void addImagesWithAttributesToSelectedProduct(const QVariantList &images) override;
    void awakeWithAppController(ListDisplayHost *host) override;
    bool willShowProductInfo() const override { return true; }
    void showProductInfo() override;

    void showISightGrabber() override;
    void addCapturedImages(const QVariantList &records) override;
    QMenu *productMenu() override;

private:
    std::unique_ptr<PrintsDisplay> m_display;
};
