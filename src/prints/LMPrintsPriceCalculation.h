#pragma once

#include <QString>
#include <QStringList>

#include "model/cart/BRPrintsCartItem.h"

class BRShoppingCart;
class TMSProtocol;

// The counts and prices of the prints a prints screen shows: over the cart's
// prints items whose format belongs to one of the screen's categories, the
// ordered entries (mode 0), the entries not ordered yet (mode 1) or all of
// them (any other mode). The lab prices prints in cents; every value here is
// in currency units. Main thread only.
class LMPrintsPriceCalculation
{
public:
    enum Mode { Ordered = 0, NotOrdered = 1, AllEntries = 2 };

    // categories: the screen's category identifiers. protocol may be null (no prices).
    LMPrintsPriceCalculation(const BRShoppingCart &cart, TMSProtocol *protocol, QStringList categories);

    // The entries of the item a mode takes.
    static LMPrintEntryList entriesForMode(const BRPrintsCartItem &item, int mode);
    // Whether the item's format belongs to one of the screen's categories.
    bool isScreenItem(const BRPrintsCartItem &item) const;

    int sumCountPrintsForMode(int mode) const;
    // The lab's price of the item's mode entries plus its offset; 0 for an
    // item outside the screen's categories.
    float printsPriceForItem(const BRPrintsCartItemPtr &item, int mode) const;
    float sumPrintsPriceForMode(int mode) const;
    // Empty when the edition hides the prices of prints ("noPricesPrints")
    // or the price is not above 0; else the price in the currency format.
    QString printsPriceStringForItem(const BRPrintsCartItemPtr &item, int mode) const;
    QString sumPrintsPriceStringForMode(int mode) const;

private:
    QString priceString(float price) const;

    const BRShoppingCart &m_cart;
    TMSProtocol *m_protocol;
    QStringList m_categories;
};
