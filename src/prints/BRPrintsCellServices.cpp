/*
 * Answers the prints row's requests by forwarding each one to a shared object of the program,
 * looked up afresh on every call, so nothing is cached here and a newly chosen lab counts from the
 * next price on.
 */
#include "prints/BRPrintsCellServices.h"

#include "core/BRPreferences.h"
#include "images/BRImagePool.h"
#include "model/printing/LMPrintsCutter.h"
#include "model/protocol/LMProductModel.h"
#include "model/protocol/LMProtocolController.h"
#include "model/protocol/TMSProtocol.h"

namespace {
class SharedPrintsCellServices final : public BRPrintsCellServices
{
public:
    std::shared_ptr<BRImage> imageForPath(const QString &path) override
    {
        return BRImagePool::pool()->imageForPath(path);
    }
    float priceOfPrints(const LMPrintEntryList &entries, const BRProductPtr &format) override
    {
        TMSProtocol *protocol = LMProtocolController::sharedController()->networkProtocol();
        // The entries are turned into a variant list first, the form the protocol takes; the
        // pointer is tested because there may be no protocol.
        return protocol ? protocol->calculatedPriceForPrints(printentries::toVariantList(entries), format) : 0.0f;
    }
    QVariantMap priceInfoForProduct(const BRProductPtr &format) override
    {
        return LMProductModel::sharedModel()->priceInfoForProduct(format, false);
    }
    bool editionSwitch(const QString &key) override { return BRPreferences::preferences()->bundleBoolValue(key); }
    LMPrintPtr cutPrint(const QImage &image, const LMPrintProductPtr &product, int cutType) override
    {
        return LMPrintsCutter::sharedCutter()->printWithImage(image, product, cutType);
    }
};
} // namespace

BRPrintsCellServices *BRPrintsCellServices::shared()
{
    // Built on the first call and kept until the program ends, so callers hold the pointer without
    // owning it.
    static SharedPrintsCellServices services;
    return &services;
}
