#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// JPEG 2000 pictures ("jp2", "jpx", "jpf" files and bare "j2k" code streams)
// through libopenjp2, which Qt 6 has no reader for. Any thread.
namespace jpeg2000codec {

// Whether data begins like a JP2 file or a JPEG 2000 code stream.
bool isJpeg2000(const QByteArray &data);
// The size the header gives, from data that need hold no more than the
// headers (the picture data may be cut off); invalid when unusable.
QSize size(const QByteArray &data);
// The whole picture, 8 bits a channel; null with errorText set when it can't be decoded.
QImage decode(const QByteArray &data, QString *errorText = nullptr);

} // namespace jpeg2000codec
