/*
 * Answers a design view's requests by forwarding each to the matching shared object of the
 * program, through one stateless instance.
 */
#include "designview/BRDViewServices.h"

#include "images/BRImagePool.h"
#include "images/LMImageUseTracker.h"
#include "images/LMInfoPanel.h"

namespace {
class SharedDesignViewServices final : public BRDViewServices
{
public:
    LMAlertButton runAlert(const LMAlert &alert) override { return LMAlertPresenter::shared()->run(alert); }
    LMInfoPanel *infoPanel() override { return LMInfoPanel::sharedPanel(); }
    std::shared_ptr<BRImage> imageForPath(const QString &path) override
    {
        return BRImagePool::pool()->imageForPath(path);
    }
    LMImageUseTracker &imageUseTracker() override { return *LMImageUseTracker::sharedTracker(); }
};
} // namespace

BRDViewServices *BRDViewServices::shared()
{
    // Built on the first call and owned here, so callers must not delete it.
    static SharedDesignViewServices services;
    return &services;
}
