#pragma once

#include <QVariantList>

// Receives the capture sheet's kept shots when the user presses OK.
class LMCaptureDelegate
{
public:
    virtual ~LMCaptureDelegate() = default;
    // Shot records: "ImagePath", "Caption", "kBRImageViewSuppressQualityWarning".
    virtual void addCapturedImages(const QVariantList &records) = 0;
};
