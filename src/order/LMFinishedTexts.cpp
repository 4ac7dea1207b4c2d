/*
 * Turns an order's outcome into plain values for the finished page, without touching a widget.
 * unpack() reads the lab's result into an order number and an optional address to open; page()
 * takes an order number with the order type and address texts and answers which texts show. In
 * page() the switch sets what belongs to one order type and raises two flags, and the shared
 * address and number blocks after it act on them.
 */
#include "order/LMFinishedTexts.h"

#include <QVariantMap>

#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "order/LMOrderTypes.h"

namespace {

const QString kFinishedNoAddress = QStringLiteral("noaddr");
const QString kFinishedCD = QStringLiteral("CD");

QString finishedText(const char *key)
{
    return LMLocalizedString(QString::fromLatin1(key));
}

} // namespace

bool LMFinishedTexts::isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty();
}

LMFinishedTexts::Result LMFinishedTexts::unpack(const QVariant &info)
{
    Result result;
    // Anything but a map is read as the order number itself; a null value gives an empty number
    // and is not marked incomplete.
    if (info.typeId() != QMetaType::QVariantMap) {
        result.orderID = info.toString();
        return result;
    }
    const QVariantMap map = info.toMap();
    if (map.contains(QStringLiteral("openURL"))) {
        // Strict parsing leaves a malformed address invalid instead of repairing it, so
        // isWebAddress() refuses it.
        const QUrl url(map.value(QStringLiteral("openURL")).toString(), QUrl::StrictMode);
        if (isWebAddress(url))
            result.openURL = url;
        else
            LMLogError("the lab's address to open is no web address; not opened");
    }
    if (map.contains(QStringLiteral("orderID"))) {
        result.orderID = map.value(QStringLiteral("orderID")).toString();
    } else {
        // orderID stays empty, so page() shows no number for it; an address accepted above is
        // still returned.
        result.incomplete = true;
        LMLogError("Incorrect data in additionalInfo: %@", QStringList(map.keys()).join(QStringLiteral(", ")));
    }
    return result;
}

LMFinishedTexts::Page LMFinishedTexts::page(const Inputs &in)
{
    Page page;
    bool showsNumber = false;
    bool addressPart = false;
    switch (in.type) {
    case LMOrderTypes::OfflineCDOrder:
        // Only the lab's offer counts here; in.pickup is not looked at for a disc burned offline.
        if (in.storePickupOffered) {
            if (in.staticAddress.isEmpty() || in.staticAddress == kFinishedNoAddress) {
                page.title = finishedText("CD burned, please bring it to a shop near you to place the order.");
            } else {
                page.title = finishedText(
                    "CD burned. Please post your CD to the following address or bring it into one of our stores.");
                page.addressShown = true;
                page.address = in.staticAddress;
            }
        } else {
            page.title = finishedText("orderFinishedSendCDTo");
            page.addressShown = true;
            page.address = finishedText("orderFinishedCDDestinationAddress");
            page.confirmationShown = false;
        }
        break;
    case LMOrderTypes::OnlineCDOrder:
        page.title = finishedText("Online order completed. Please post your CD.");
        addressPart = true;
        break;
    case LMOrderTypes::OnlineOrder:
        page.title = finishedText("Your images have been successfully uploaded to our servers.");
        addressPart = showsNumber = true;
        break;
    // No title of their own: the sent-to line added below becomes the whole title.
    case LMOrderTypes::OnlineOrderPickup:
    case LMOrderTypes::OnlineOrderPickupVariablePayment:
        addressPart = showsNumber = true;
        break;
    case LMOrderTypes::OnlineOrderExternalProcessing:
        page.title = finishedText("orderFinishedExternalProcessing");
        page.confirmationShown = false;
        break;
    case LMOrderTypes::OnlineOrderWebProcessing:
        page.title = finishedText(
            "Your images have been successfully uploaded to our servers and your online order is completed.");
        addressPart = showsNumber = true;
        break;
    case LMOrderTypes::OfflineOrderInvoiceOnly:
        page.title = finishedText("orderFinishedSendCDTo");
        page.addressShown = true;
        page.address = finishedText("orderFinishedCDDestinationAddress");
        page.confirmationShown = false;
        showsNumber = true;
        break;
    // An unlisted type gets no title, address or number, but keeps the confirmation button, which
    // Page shows by default.
    default:
        break;
    }

    if (addressPart) {
        const QString sentTo = finishedText("Your order will be sent to the following address:");
        // Adds a line feed only after an existing title: an OnlineOrder ends up with two lines, an
        // OnlineOrderPickup with one.
        const auto appendSentTo = [&page, &sentTo] {
            page.title = page.title.isEmpty() ? sentTo : page.title + QLatin1Char('\n') + sentTo;
        };
        const bool disc = in.type == LMOrderTypes::OnlineCDOrder;
        if (!in.pickup) {
            appendSentTo();
            page.addressShown = true;
            page.address = in.address;
            page.billingLabelShown = !in.billingLabelHidden;
            page.billingShown = true;
            // With the label hidden the billing field still counts as shown, but is empty.
            page.billingAddress = in.billingLabelHidden ? QString() : in.billingAddress;
        } else if (!disc) {
            appendSentTo();
            page.addressShown = true;
            page.address = in.address;
        } else if (!in.staticAddress.isEmpty() && in.staticAddress != kFinishedNoAddress) {
            page.addressShown = true;
            page.address = in.staticAddress;
        }
    }

    // A burn's "CD" is no order number, and a label over nothing says nothing.
    if (showsNumber && in.orderID != kFinishedCD && !in.orderID.isEmpty()) {
        page.orderIDShown = true;
        page.orderID = in.orderID;
        page.orderIDLabelShown = in.type != LMOrderTypes::OfflineOrderInvoiceOnly;
    }
    return page;
}
