#pragma once

#include "app/ListDisplayInterface.h"
#include "capture/LMCaptureDelegate.h"

class QMenu;

// The prints screen: a product list that also takes pictures from the
// camera. Main thread only.
class PrintsDisplayInterface : public ListDisplayInterface, public LMCaptureDelegate
{
public:
    // Opens the capture sheet on the main window with this screen as its delegate.
    virtual void showISightGrabber() = 0;
    // The capture sheet's shot records: their pooled pictures, given the
    // record as attributes, go to the selected print format.
    void addCapturedImages(const QVariantList &records) override = 0;
    // The screen's own menu for the main window's menu bar, shown while the
    // screen is; none when it has no menu.
    virtual QMenu *productMenu() { return nullptr; }
};
