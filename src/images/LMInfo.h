#pragma once

#include <optional>
#include <vector>

#include <QString>
#include <QVariantMap>

// The keys of an info dictionary: the facts of one picture that the photo
// information panel shows. A producer puts a key only when it has a value.
inline const QString LMInfoCaptionKey = QStringLiteral("Caption");
inline const QString LMInfoRatingKey = QStringLiteral("Rating");
inline const QString LMInfoKeywordsKey = QStringLiteral("Keywords");
inline const QString LMInfoExifKey = QStringLiteral("Exif");
inline const QString LMInfoMetaKey = QStringLiteral("Meta");
inline const QString LMInfoPrintKey = QStringLiteral("Print");
inline const QString LMInfoImagePathKey = QStringLiteral("ImagePath");
inline const QString LMInfoCutKey = QStringLiteral("Cut");
// Why the picture cannot be shown: LMInfoUnreadable or LMInfoTooLarge.
inline const QString LMInfoLoadProblemKey = QStringLiteral("LoadProblem");
inline const QString LMInfoUnreadable = QStringLiteral("unreadable");
inline const QString LMInfoTooLarge = QStringLiteral("tooLarge");

// Something that can hand its facts to the information panel: a grid cell,
// a print cell, a picture.
class LMInfo
{
public:
    virtual ~LMInfo() = default;

    // None for a picture without a local file.
    virtual std::optional<QVariantMap> userInfoForObject() = 0;
};

// A view whose pictures the information panel shows: the grids and the
// design view. The objects answered live until the view's next change of
// its pictures; main thread only.
class LMInfoDataSource
{
public:
    virtual ~LMInfoDataSource() = default;

    // Null when there is none at the index.
    virtual LMInfo *infoObjectAtIndex(int index) = 0;
    // Never holds nulls.
    virtual std::vector<LMInfo *> allObjects() = 0;
    // In selection order; the panel shows the first.
    virtual std::vector<LMInfo *> selectedObjects() = 0;
};
