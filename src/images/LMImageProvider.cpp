/*
 * Wraps a provider pointer in a QVariant and unwraps it; values that do not convert give null.
 */
#include "images/LMImageProvider.h"

QVariant LMImageProvider::variantForProvider(LMImageProvider *provider)
{
    return QVariant::fromValue(provider);
}

LMImageProvider *LMImageProvider::providerFromVariant(const QVariant &value)
{
    return value.canConvert<LMImageProvider *>() ? value.value<LMImageProvider *>() : nullptr;
}
