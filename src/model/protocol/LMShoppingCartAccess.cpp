#include "model/protocol/LMShoppingCartAccess.h"

#include <atomic>

namespace {
std::atomic<LMShoppingCartAccess *> g_shared{nullptr};
} // namespace

LMShoppingCartAccess *LMShoppingCartAccess::shared()
{
    return g_shared.load();
}

void LMShoppingCartAccess::setShared(LMShoppingCartAccess *cart)
{
    g_shared.store(cart);
}
