#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

// Keys of the info dictionary that pictures, grid cells and print cells hand
// to the photo information panel. A producer puts a key only when it has a value.
inline const QString LMInfoCaptionKey = QStringLiteral("Caption");
inline const QString LMInfoRatingKey = QStringLiteral("Rating");
inline const QString LMInfoKeywordsKey = QStringLiteral("Keywords");
inline const QString LMInfoExifKey = QStringLiteral("Exif");
inline const QString LMInfoMetaKey = QStringLiteral("Meta");
// An LMPrintPtr: the picture as laid on a print format.
inline const QString LMInfoPrintKey = QStringLiteral("Print");
inline const QString LMInfoImagePathKey = QStringLiteral("ImagePath");
inline const QString LMInfoCutKey = QStringLiteral("Cut");

// What the panel shows of an object: its info dictionary, or nothing.
class LMInfo
{
public:
    virtual ~LMInfo() = default;
    virtual std::optional<QVariantMap> userInfoForObject() const = 0;
};
