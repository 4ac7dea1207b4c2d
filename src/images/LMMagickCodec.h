#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

// Picture formats of older desktops that Qt has no reader for, decoded by
// GraphicsMagick: QuickDraw pictures ("pict", "pct", "pic") and FlashPix
// ("fpx") where the installed library reads it. Any thread.
namespace magickcodec {

// Whether the library reads pictures with this file extension (any case).
bool readsExtension(const QString &extension);
// The picture's size without decoding its pixels; invalid when it cannot be read.
QSize size(const QByteArray &data, const QString &extension);
// The whole picture; null with errorText set when it cannot be decoded.
QImage decode(const QByteArray &data, const QString &extension, QString *errorText = nullptr);

} // namespace magickcodec
