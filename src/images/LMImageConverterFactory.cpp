/*
 * Chooses a converter by the text before "://" in a picture's path, with the camera converter held
 * in one atomic pointer that any thread can read.
 */
#include "images/LMImageConverterFactory.h"

#include "images/BRImage.h"
#include "images/LMFilePathConverter.h"

#include <atomic>

namespace {
const QString kCameraScheme = QStringLiteral("ica");
const QString kSchemeSeparator = QStringLiteral("://");
std::atomic<LMImageConverter *> g_cameraConverter{nullptr};
} // namespace

LMImageConverter *LMImageConverterFactory::converterForImage(const BRImage *image)
{
    const QString path = image ? image->path() : QString();
    const qsizetype schemeEnd = path.indexOf(kSchemeSeparator);
    if (schemeEnd >= 0 && path.left(schemeEnd) == kCameraScheme)
        return g_cameraConverter.load();
    return LMFilePathConverter::converter();
}

void LMImageConverterFactory::setCameraConverter(LMImageConverter *converter)
{
    g_cameraConverter.store(converter);
}
