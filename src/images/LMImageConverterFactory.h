#pragma once

class BRImage;
class LMImageConverter;

// Picks the converter that fits a picture path.
class LMImageConverterFactory
{
public:
    // The camera converter for "ica://" paths (none until one is registered),
    // the picture file converter for every other path. Any thread.
    static LMImageConverter *converterForImage(const BRImage *image);

    // The camera subsystem registers its shared converter at start-up. Not owned.
    static void setCameraConverter(LMImageConverter *converter);
};
