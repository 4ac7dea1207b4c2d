/*
 * Keeps the application's registered delegate in one process-wide pointer, null until setShared is
 * called, and supplies the answers of operations a subclass leaves alone.
 */
#include "documents/BRBookManagerDelegate.h"

#include <atomic>

namespace {
// Atomic, as loading threads may read it during registration; only the pointer is protected, so
// the delegate must outlive its users.
std::atomic<BRBookManagerDelegate *> g_delegate = nullptr;
}

BRBookManagerDelegate *BRBookManagerDelegate::shared()
{
    return g_delegate.load();
}

void BRBookManagerDelegate::setShared(BRBookManagerDelegate *delegate)
{
    g_delegate.store(delegate);
}

bool BRBookManagerDelegate::fontIsAvailableForTextElement(const QString &, double)
{
    return true;
}

std::optional<QMap<QString, QFont>> BRBookManagerDelegate::fontsForUnavailablePhotobookFontNames(const QStringList &)
{
    return std::nullopt;
}

bool BRBookManagerDelegate::proceedToLoadPrintReadyPhotobook()
{
    return true;
}
