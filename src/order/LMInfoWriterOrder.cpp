// The blocks of the order pages: thanks, order data with the addresses, and the sums.
#include "order/LMInfoWriter.h"

#include "core/BRBundleKeys.h"
#include "core/BRPreferences.h"
#include "helpers/LMLocalizedString.h"
#include "model/protocol/TMSProtocol.h"
#include "order/LMHTMLText.h"
#include "platform/Format.h"

namespace {
// The wrapper of an address or sum part: a div with the marker's id when
// the order template names the marker, else the given fallback.
struct OrderWrapper
{
    // Both halves are ready markup and go into the page unescaped. A default-constructed wrapper
    // has two empty halves and so adds nothing around its text.
    QString open;
    QString close;
};

OrderWrapper orderWrapperFor(const QString &marker, const QString &templateData, const OrderWrapper &fallback)
{
    // The marker is searched for in the form of a CSS id selector. A template that contains
    // "#sumTitle" gets <div id="sumTitle"> and </div> around the text, so its style rule applies;
    // without that string the fallback is used.
    if (!templateData.contains(u'#' + marker))
        return fallback;
    return {platform::format(QStringLiteral("<div id=\"%@\">"), marker), QStringLiteral("</div>")};
}

bool orderFlag(const QVariantMap &userData, const QString &key)
{
    // A missing key gives an invalid QVariant, which converts to false, so a flag that was never
    // set counts as off.
    return userData.value(key).toBool();
}

QString orderText(const QVariantMap &userData, const QString &key)
{
    // A missing key gives an empty string, which the callers treat as "leave this line out".
    return userData.value(key).toString();
}

// Title and address, each in its wrapper; an empty address stays empty.
void wrapOrderAddress(QString &address, const QString &templateData, const QString &titleMarker,
                      const QString &valueMarker, const QString &title)
{
    // Without this return the title would stand above nothing, and callers could not join or
    // return the address without checking it.
    if (address.isEmpty())
        return;
    const OrderWrapper paragraph{QStringLiteral("<p>"), QStringLiteral("</p>")};
    const OrderWrapper titleWrapper = orderWrapperFor(titleMarker, templateData, paragraph);
    const OrderWrapper valueWrapper = orderWrapperFor(valueMarker, templateData, paragraph);
    // The address is replaced in place by its finished markup, so it must come in as raw text and
    // pass through here only once. Only the address is escaped; the title is inserted as it is.
    address = titleWrapper.open + title + titleWrapper.close + valueWrapper.open + htmltext::escapedLines(address) +
              valueWrapper.close;
}
} // namespace

QString LMInfoWriter::thanksText(const QVariantMap &userData)
{
    const bool pickupOnline = BRPreferences::preferences()->bundleBoolValue(BRBundlePickupIsOnline);
    // Only a disc order with BRBundlePickupIsOnline off gets the short text. A disc order with
    // that setting on is thanked like any other order and told the e-mail address for its
    // confirmation.
    if (orderFlag(userData, LMInfoIsCDOrder) && !pickupOnline)
        return LMLocalizedString(QStringLiteral("Thanks for your order."));
    // The localized text is itself markup with <br> and <b>, so only the inserted address is
    // escaped. A translation has to keep the single %@.
    return LMLocalizedString(QStringLiteral("Thanks for your order. You will receive confirmation via email at:<br><b>%@</b>"),
                             htmltext::escapedLines(orderText(userData, TMSUserEmail)));
}

// Builds the ID line, the payment and shipping types and the addresses, then chooses which of them
// to return by the kind of order. Every part may be an empty string, so the parts can be joined
// without further checks.
QString LMInfoWriter::dataBlock(const QString &orderID, const QVariantMap &userData, const QString &templateData) const
{
    const QString idLine = orderID.isEmpty() ? QString()
                                             : platform::format(QStringLiteral("%@ <b>%@</b><br>"),
                                                                localized(QStringLiteral("The ID of your order is:")),
                                                                htmltext::escapedLines(orderID));
    // A type the wizard did not name gets no line (rather than an empty one).
    QString typeLines;
    const QString payment = orderText(userData, LMInfoPaymentType);
    // With the integrated flag set the payment type is left out here, because sumBlock then shows
    // it in brackets behind the payment fee. The shipping type below follows the same rule with
    // its own flag.
    if (!orderFlag(userData, LMInfoShowIntegratedPaymentType) && !payment.isEmpty())
        typeLines += platform::format(QStringLiteral("%@ <b>%@</b><br/>"), localized(QStringLiteral("yourPaymentTypeIs")),
                                      htmltext::escapedLines(payment));
    const QString shipping = orderText(userData, LMInfoShippingType);
    if (!orderFlag(userData, LMInfoShowIntegratedShippingType) && !shipping.isEmpty())
        typeLines += platform::format(QStringLiteral("%@ <b>%@</b><br/>&nbsp;<br>"),
                                      localized(QStringLiteral("yourShippingTypeIs")), htmltext::escapedLines(shipping));
    QString shippingAddress = orderText(userData, LMInfoAddress);
    // From here on the string holds markup, or is still empty if there was no address.
    LM_addShippingAddressFormatTo(shippingAddress, templateData);
    if (!orderFlag(userData, LMInfoIsCDOrder)) {
        QString billingAddress = orderText(userData, LMInfoAddressB);
        LM_addBillingAddressFormatTo(billingAddress, templateData);
        return idLine + typeLines + shippingAddress + billingAddress;
    }
    // A disc order: neither order ID nor billing address.
    const bool pickupOnline = BRPreferences::preferences()->bundleBoolValue(BRBundlePickupIsOnline);
    // With pickup not online, a disc order for pickup shows no order data at all: the type lines
    // and the shipping address built above are dropped.
    if (orderFlag(userData, LMInfoIsPickupOrder) && !pickupOnline)
        return {};
    // Returning the address alone avoids an empty paragraph in front of it.
    if (typeLines.isEmpty())
        return shippingAddress;
    return platform::format(QStringLiteral("<p>%@</p>%@"), typeLines, shippingAddress);
}

void LMInfoWriter::LM_addShippingAddressFormatTo(QString &address, const QString &templateData) const
{
    // The two marker names double as the ids of the generated divs, so an order template must use
    // exactly these names to style the parts.
    wrapOrderAddress(address, templateData, QStringLiteral("shippingAddressTitle"), QStringLiteral("shippingAddressValue"),
                     localized(QStringLiteral("The shipping address for your order is:")));
}

void LMInfoWriter::LM_addBillingAddressFormatTo(QString &address, const QString &templateData) const
{
    // Works like the shipping address but with its own pair of markers, so a template can style
    // one address and leave the other in plain paragraphs.
    wrapOrderAddress(address, templateData, QStringLiteral("billingAddressTitle"), QStringLiteral("billingAddressValue"),
                     localized(QStringLiteral("The billing address for your order is:")));
}

QString LMInfoWriter::sumBlock(const QVariantMap &userData, const QString &templateData)
{
    // An empty block also drops the total and the VAT footer, not just the single amounts.
    if (pricesHidden())
        return {};
    // Unlike the addresses, the sums have no paragraph as fallback: without the markers, label and
    // amount follow each other bare.
    const OrderWrapper none;
    const OrderWrapper title = orderWrapperFor(QStringLiteral("sumTitle"), templateData, none);
    const OrderWrapper value = orderWrapperFor(QStringLiteral("sumValue"), templateData, none);
    QString block;
    // The amount is escaped here, so callers pass raw text; text escaped beforehand would be
    // escaped twice.
    const auto line = [&](const QString &labelKey, const QString &amount) {
        block += title.open + localized(labelKey) + title.close + value.open + htmltext::escapedLines(amount) + value.close;
    };
    // 1. to 6. The sums, each line where there is an amount.
    line(QStringLiteral("Sum Products:"), orderText(userData, LMInfoArticlePriceString));
    if (const QString coupon = orderText(userData, LMInfoCouponPriceString); !coupon.isEmpty())
        line(QStringLiteral("Coupons:"), coupon);
    if (const QString transfer = orderText(userData, LMInfoTransferFeeString); !transfer.isEmpty())
        line(QStringLiteral("Transfer costs:"), transfer);
    // The fee decides whether there is a line at all. A fee of "4.99" with the type "Mail" reads
    // "4.99 (Mail)" under "Shipping type:" when the integrated flag is set, and plain "4.99" under
    // "Shipping costs:" otherwise. Without a fee the type is not shown here either.
    if (const QString fee = orderText(userData, LMInfoShippingFeeString); !fee.isEmpty()) {
        if (orderFlag(userData, LMInfoShowIntegratedShippingType))
            line(QStringLiteral("Shipping type:"),
                 platform::format(QStringLiteral("%@ (%@)"), fee, orderText(userData, LMInfoShippingType)));
        else
            line(QStringLiteral("Shipping costs:"), fee);
    }
    if (const QString fee = orderText(userData, LMInfoPaymentFeeString); !fee.isEmpty()) {
        if (orderFlag(userData, LMInfoShowIntegratedPaymentType))
            line(QStringLiteral("Payment type:"),
                 platform::format(QStringLiteral("%@ (%@)"), fee, orderText(userData, LMInfoPaymentType)));
        else
            line(QStringLiteral("Payment costs:"), fee);
    }
    if (const QString vat = orderText(userData, LMInfoVATSumString); !vat.isEmpty())
        line(QStringLiteral("VAT costs:"), vat);
    // The total, doubly underlined.
    block += QStringLiteral("<hr class=\"sum\" align=\"left\" size=\"1\">");
    // The total is put together by hand because line() would escape the span that draws the double
    // rule. It is written even when its amount is empty.
    block += title.open + localized(QStringLiteral("All Sum:")) + title.close + value.open +
             QStringLiteral("<b><span style=\"border-bottom: 3px double #000;\">") +
             htmltext::escapedLines(orderText(userData, LMInfoSumPriceString)) + QStringLiteral("</span></b>") + value.close;
    block += platform::format(QStringLiteral("<div class=\"sumfooter\">%@</div>"),
                              localized(QStringLiteral("All prices include VAT")));
    return block;
}
