#pragma once

#include <QSizeF>
#include <QtGlobal>

// Pixel size and file size of a picture. A file size of 100 together with a
// pixel size means the size came from decoding rather than from metadata.
struct BRImageData
{
    QSizeF pixelSize{0, 0};
    quint32 filesize = 0;

    bool isZero() const { return pixelSize.width() == 0 && pixelSize.height() == 0 && filesize == 0; }
    bool operator==(const BRImageData &other) const = default;
};
