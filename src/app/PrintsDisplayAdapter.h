#pragma once

#include <memory>

#include "app/ListDisplayForwarding.h"
#include "app/PrintsDisplayInterface.h"

class PrintsDisplay;

// Serves the prints screen to the main window: the main window's questions
// go to the screen, which shows its list or its detail panel in the right
// pane. Main thread only.
class PrintsDisplayAdapter : public ListDisplayForwarding<PrintsDisplayInterface>
{
public:
    PrintsDisplayAdapter();
    ~PrintsDisplayAdapter() override;

    PrintsDisplay &display() const { return *m_display; }

    void addImagesWithAttributesToSelectedProduct(const QVariantList &images) override;
    void awakeWithAppController(ListDisplayHost *host) override;
    void showProductInfo() override;

    void showISightGrabber() override;
    void addCapturedImages(const QVariantList &records) override;
    QMenu *productMenu() override;

protected:
    ListDisplay &listDisplay() const override;

private:
    std::unique_ptr<PrintsDisplay> m_display;
};
