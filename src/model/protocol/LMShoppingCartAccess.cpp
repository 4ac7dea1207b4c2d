/*
 * Keeps the current cart in one atomic pointer; a later setShared() replaces the earlier cart
 * without deleting it.
 */
#include "model/protocol/LMShoppingCartAccess.h"

#include <atomic>

namespace {
std::atomic<LMShoppingCartAccess *> g_sharedShoppingCartAccess{nullptr};
} // namespace

LMShoppingCartAccess *LMShoppingCartAccess::shared()
{
    return g_sharedShoppingCartAccess.load();
}

void LMShoppingCartAccess::setShared(LMShoppingCartAccess *cart)
{
    g_sharedShoppingCartAccess.store(cart);
}
