/*
 * Holds the book file service shared by the program in one atomic pointer, without owning it.
 */
#include "designer/BRBookFileService.h"

#include <atomic>

namespace {
std::atomic<BRBookFileService *> g_service = nullptr;
}

BRBookFileService *BRBookFileService::shared()
{
    return g_service.load();
}

void BRBookFileService::setShared(BRBookFileService *service)
{
    g_service.store(service);
}
