#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

// What the GraphicsMagick module hands to the images library. GraphicsMagick
// and the codecs it links (some twenty libraries) are loaded only when a
// picture of an older format is first met, never at start-up.
struct LMMagickFunctions
{
    // Raised when a field changes, so that a module of another build is refused.
    static constexpr int Version = 1;
    int version = Version;
    bool (*readsFormat)(const char *format);
    QSize (*size)(const QByteArray &data, const char *format);
    QImage (*decode)(const QByteArray &data, const char *format, QString *errorText);
};

// The module's one entry point, looked up by this name.
#define LUMARO_MAGICK_ENTRY "lumaroMagickFunctions"
