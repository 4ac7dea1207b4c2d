#pragma once

#include <QString>

#include <memory>

#include "helpers/LMAlertPresenter.h"

class BRImage;
class LMImageUseTracker;
class LMInfoPanel;

// What a design view asks of the program around it: the customer's answer
// to an alert, the photo information panel, the loaded picture of a path and
// the count of the pictures the designs use. The screen that shows the view
// hands it these; a test hands it a fake. Main thread only.
class BRDViewServices
{
public:
    virtual ~BRDViewServices() = default;

    virtual LMAlertButton runAlert(const LMAlert &alert) = 0;
    // Null where the program shows no information panel.
    virtual LMInfoPanel *infoPanel() = 0;
    // Null when the pool holds no picture of the path.
    virtual std::shared_ptr<BRImage> imageForPath(const QString &path) = 0;
    virtual LMImageUseTracker &imageUseTracker() = 0;

    // The program's own: the shared alert presenter, panel, picture pool and tracker.
    static BRDViewServices *shared();
};
