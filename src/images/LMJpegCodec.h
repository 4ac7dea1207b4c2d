#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

// JPEG decoding scaled down inside the decoder, and JPEG encoding, over
// libjpeg-turbo. Stateless; safe from any thread.
namespace jpegcodec {

// Pixel size from the JPEG header; an invalid size when data is no JPEG.
QSize headerSize(const QByteArray &data);

// The scale factor the decoder can apply that gives the smallest picture
// still covering target in both dimensions (full size when none does).
QSize scaledDecodeSize(const QSize &full, const QSize &target);

// Decodes data at scaledDecodeSize(full, target) and, when that differs from
// target, scales smoothly to exactly target. An invalid target decodes at full
// size. A null image when the decoder fails (broken data, unsupported colour
// model such as CMYK); error text in *errorText when given.
QImage decodeScaled(const QByteArray &data, const QSize &target, QString *errorText = nullptr);

// Encodes image at quality 1..100; an empty array on failure.
QByteArray encode(const QImage &image, int quality, QString *errorText = nullptr);

} // namespace jpegcodec
