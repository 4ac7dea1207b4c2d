#pragma once

#include "images/LMImageNode.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

// Keys of the image record, the dictionary that stands for one picture everywhere.
inline const QString LMImageRecordImagePathKey = QStringLiteral("ImagePath");
inline const QString LMImageRecordNodeKey = QStringLiteral("node");
inline const QString LMImageRecordCaptionKey = QStringLiteral("Caption");
inline const QString LMImageRecordDateKey = QStringLiteral("Date");
inline const QString LMImageRecordThumbPathKey = QStringLiteral("ThumbPath");
inline const QString LMImageRecordImageKeyKey = QStringLiteral("_ImageKey");
inline const QString LMImageRecordRatingKey = QStringLiteral("Rating");
inline const QString LMImageRecordKeywordsKey = QStringLiteral("Keywords");
inline const QString LMImageRecordKeywordsStringKey = QStringLiteral("KeywordsString");
inline const QString LMImageRecordIcaDataKey = QStringLiteral("icaData");
inline const QString kBRImageViewSuppressQualityWarning = QStringLiteral("kBRImageViewSuppressQualityWarning");

// Notifications of the picture sources, posted on the main thread with the source as object.
inline const QString LMProviderDidRead = QStringLiteral("LMProviderDidRead");
inline const QString LMProviderReadFailed = QStringLiteral("LMProviderReadFailed");
inline const QString LMProviderNotesChanged = QStringLiteral("LMProviderNotesChanged");
inline const QString LMProviderErrorKey = QStringLiteral("error");

// Keys of a change report, the user info of "LMProviderNotesChanged".
inline const QString LMPhotoModelAlbumChanged = QStringLiteral("album changed");
inline const QString LMPhotoModelAlbumNameChanged = QStringLiteral("album name changed");
inline const QString LMPhotoModelPhotoCountChanged = QStringLiteral("photo count changed");
inline const QString LMPhotoModelPhotosChanged = QStringLiteral("photos modified");
inline const QString LMPhotoModelUnkownChanges = QStringLiteral("unkown changes");
inline const QString LMPhotoModelCompareTime = QStringLiteral("compare time");

// A picture source: one shared object offering the pictures of one kind of
// place as a tree of nodes. Made, started, stopped and asked on the main thread.
class LMImageProvider
{
public:
    virtual ~LMImageProvider() = default;

    // {"name": the source's name}.
    virtual QVariantMap attributes() const = 0;
    // Top nodes, each with "sharedRoot" and "provider"; empty when not started.
    virtual QList<LMImageNode::Ptr> nodes() = 0;
    // Reads, starts watching and posts "LMProviderNotesChanged" without a report.
    virtual void start() = 0;
    // Stops watching, drops the data and posts "LMProviderNotesChanged" without a report.
    virtual void stop() = 0;

    // The value a node's "provider" attribute holds, and back.
    static QVariant variantForProvider(LMImageProvider *provider);
    static LMImageProvider *providerFromVariant(const QVariant &value);
};

Q_DECLARE_METATYPE(LMImageProvider *)
