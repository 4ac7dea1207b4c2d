/*
 * Filters the cart's prints items by category, takes the entries a mode asks for and turns them
 * into counts, prices or price strings. The sum adds up the single-item prices, and both string
 * methods share one formatter, so hidden and zero prices come out empty in either. Nothing is
 * cached: each call reads the cart anew. The cart is held by reference and the protocol by plain
 * pointer, so both must outlive this object.
 */
#include "prints/LMPrintsPriceCalculation.h"

#include "core/BRBundleKeys.h"
#include "core/BRPreferences.h"
#include "helpers/LMExtensions.h"
#include "model/cart/BRShoppingCart.h"
#include "model/product/BRProduct.h"
#include "model/protocol/TMSProtocol.h"

LMPrintsPriceCalculation::LMPrintsPriceCalculation(const BRShoppingCart &cart, TMSProtocol *protocol,
                                                   QStringList categories)
    : m_cart(cart), m_protocol(protocol), m_categories(std::move(categories))
{
}

LMPrintEntryList LMPrintsPriceCalculation::entriesForMode(const BRPrintsCartItem &item, int mode)
{
    switch (mode) {
    case Ordered:
        return item.imagesToOrder();
    case NotOrdered:
        return item.notOrderedImages();
    default:
        return item.images();
    }
}

bool LMPrintsPriceCalculation::isScreenItem(const BRPrintsCartItem &item) const
{
    const BRProductPtr format = item.product();
    return format && m_categories.contains(format->categoryName());
}

int LMPrintsPriceCalculation::sumCountPrintsForMode(int mode) const
{
    // Added up in 64 bits and brought into int range only at the end, so large counts do not
    // overflow on the way.
    qint64 count = 0;
    for (const BRPrintsCartItemPtr &item : m_cart.prints())
        if (isScreenItem(*item))
            count += printentries::countPrints(entriesForMode(*item, mode));
    return printentries::clampedCount(count);
}

float LMPrintsPriceCalculation::printsPriceForItem(const BRPrintsCartItemPtr &item, int mode) const
{
    if (!item || !isScreenItem(*item))
        return 0.0f;
    const float prints = m_protocol ? m_protocol->calculatedPriceForPrints(
                                          printentries::toVariantList(entriesForMode(*item, mode)), item->product())
                                    : 0.0f;
    // Prices and offset are both in cents: 250 for the prints and an offset of 50 give 3.0.
    return (prints + item->offset()) / 100.0f;
}

float LMPrintsPriceCalculation::sumPrintsPriceForMode(int mode) const
{
    // One NaN item price makes the whole sum NaN, which priceString then turns into an empty
    // string.
    float sum = 0.0f;
    for (const BRPrintsCartItemPtr &item : m_cart.prints())
        sum += printsPriceForItem(item, mode);
    return sum;
}

QString LMPrintsPriceCalculation::priceString(float price) const
{
    // NaN from a lab without data is no price either.
    if (BRPreferences::preferences()->bundleBoolValue(BRBundleHidePricesInPrints) || !(price > 0.0f))
        return {};
    return extensions::currencyFormatter().stringFromNumber(double(price));
}

QString LMPrintsPriceCalculation::printsPriceStringForItem(const BRPrintsCartItemPtr &item, int mode) const
{
    return priceString(printsPriceForItem(item, mode));
}

QString LMPrintsPriceCalculation::sumPrintsPriceStringForMode(int mode) const
{
    return priceString(sumPrintsPriceForMode(mode));
}
