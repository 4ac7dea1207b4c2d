#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

// Photoshop pictures ("psd" files): the flattened composite that Photoshop
// stores after the layers, which is the picture as the customer sees it.
// Neither Qt nor the packaged GraphicsMagick reads the format. Grey, indexed,
// RGB and CMYK composites of 8 or 16 bits a channel, raw or run-length
// encoded. Any thread.
namespace psdcodec {

// Whether data begins like a Photoshop file of the first version.
bool isPSD(const QByteArray &data);
// The stored picture size; invalid when the header cannot be read.
QSize size(const QByteArray &data);
// The composite; null with errorText set when it cannot be decoded.
QImage decode(const QByteArray &data, QString *errorText = nullptr);

} // namespace psdcodec
