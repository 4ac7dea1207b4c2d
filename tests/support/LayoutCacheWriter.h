#pragma once

// Writes a package's layout cache in our form (layouts/LMLayoutCache.h) from
// a manager, as the edition's indexer would. The client never writes caches:
// this lives with the tests, the fuzz seeds and the benchmark only.
// Header-only, for targets that link lumaro_layouts.

#include <QDataStream>
#include <QIODevice>

#include "helpers/LMFileCrypter.h"
#include "layouts/LMLayoutCache.h"
#include "layouts/LMResourceManager.h"
#include "layouts/LazyArray.h"

namespace layoutcachewriter {

// The inner, uncompressed content; version stands in the first field.
inline QByteArray plainContent(const LMResourceManager &manager, qint32 version = layoutcache::Version)
{
    QByteArray data;
    QDataStream stream(&data, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_6_0);
    stream << version << quint32(manager.keys().size());
    for (const QString &key : manager.keys()) {
        const LMResourceManager::TypeEntry entry = manager.entryForKey(key);
        stream << key << entry.defaultLayoutIndex << entry.defaultDoubleLayoutIndex;
        const int count = entry.layouts ? entry.layouts->count() : 0;
        stream << quint32(count);
        for (int i = 0; i < count; ++i)
            stream << entry.layouts->archivedItem(i);
        stream << quint32(entry.layoutValues.size());
        for (const QVariant &value : entry.layoutValues) {
            const QVariantMap map = value.toMap();
            const QVariantList photos = map.value(QStringLiteral("photoElementsData")).toList();
            stream << map.value(QStringLiteral("layoutIndex")).toUInt()
                   << map.value(QStringLiteral("photoElementCount")).toInt()
                   << map.value(QStringLiteral("layoutTag")).toInt() << quint32(photos.size());
            for (const QVariant &photo : photos)
                stream << photo.toMap().value(QStringLiteral("quotient")).toFloat()
                       << photo.toMap().value(QStringLiteral("index")).toInt();
        }
    }
    return data;
}

// The file's bytes: zlib-compressed, scrambled with key when one is given.
inline QByteArray fileContent(const LMResourceManager &manager, const QString &key = {},
                              qint32 version = layoutcache::Version)
{
    const QByteArray compressed = cryptography::deflate(plainContent(manager, version));
    return key.isEmpty() ? compressed : LMFileCrypter::defaultEncrypter()->encryptedDataFromData(compressed, key);
}

} // namespace layoutcachewriter
