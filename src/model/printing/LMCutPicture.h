#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

// Reading a full picture for a print and writing the cut result, for the
// order. Stateless; any thread.
namespace cutpicture {

// The local file the image pool reads the picture at path from: a camera
// picture ("ica" path) has one only once the pool has fetched it. The path
// itself when the pool names none.
QString localFileOfPicture(const QString &path);
// The picture at path, read from its local file (descrambled when stored
// scrambled) and turned as its previews show it (EXIF orientation applied).
// A JPEG is decoded at the smallest DCT scale at which the picture, turned
// landscape, still covers landscapeCover (an invalid size decodes it whole).
// Null when it cannot be read.
QImage loadPicture(const QString &path, const QSize &landscapeCover = QSize());
// The cut picture as the lab receives it: JPEG at compression factor 0.9
// with the EXIF data and colour profile of the picture at originalPath.
QByteArray jpegData(const QImage &image, const QString &originalPath);

} // namespace cutpicture
