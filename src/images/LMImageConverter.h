#pragma once

#include "images/BRImageData.h"
#include "images/LMImageRepResult.h"

#include <QString>

class BRImage;

// Turns one kind of picture path into bitmaps, a local file and its sizes.
// Implementations are shared instances that live for the run and are called
// from loader worker threads and from the image objects' callers.
class LMImageConverter
{
public:
    virtual ~LMImageConverter() = default;

    // size is the longer side in pixels.
    virtual bool canLoadImage(const BRImage &image, int size) = 0;
    // size is the longer side in pixels; runs on loader worker threads.
    virtual LMImageRepResult imageRepForImage(BRImage &image, int size) = 0;
    // A local file holding the picture's full data; empty when not (yet) known.
    virtual QString localPathForImage(const BRImage &image) = 0;
    virtual BRImageData dataForImage(const BRImage &image) = 0;
};
