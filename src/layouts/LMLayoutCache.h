#pragma once

#include <QtGlobal>

// Our form of a package's layout cache "Layouts.pbx", from the outside in:
// the file plain or scrambled with the general key; a zlib or gzip stream;
// then a QDataStream (Qt 6.0 form, big-endian) of plain data, no class names:
//   qint32 version (1200)
//   quint32 number of keys, then per key:
//     QString key
//     quint32 default layout index, quint32 default double layout index (0x7FFFFFFF: none)
//     quint32 number of layouts, each a QByteArray: the sequential archive of one layout
//     quint32 number of layout values, each:
//       quint32 layoutIndex, qint32 photoElementCount, qint32 layoutTag,
//       quint32 number of photo entries, each: float quotient, qint32 index
// The client only reads caches; the writer lives with the tests.
namespace layoutcache {

constexpr qint32 Version = 1200;
// Inflated content beyond this is refused as damaged.
constexpr qsizetype MaximumInflatedSize = qsizetype(256) * 1024 * 1024;

} // namespace layoutcache
