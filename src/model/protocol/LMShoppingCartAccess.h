#pragma once

#include <memory>

class BRProduct;
using BRProductPtr = std::shared_ptr<BRProduct>;

// What the catalogue model and the protocol controller need of the shared
// shopping cart, which sits above them. The cart registers itself when it is
// created; until then the cart counts as empty and takes no print objects.
// Main thread.
class LMShoppingCartAccess
{
public:
    virtual ~LMShoppingCartAccess() = default;

    // Null until a cart registered.
    static LMShoppingCartAccess *shared();
    // Not owned; null unregisters.
    static void setShared(LMShoppingCartAccess *cart);

    virtual bool isEmpty() const = 0;
    // Creates one prints item per print format of a prints group.
    virtual void addPrintObject(const BRProductPtr &printsGroup) = 0;
};
