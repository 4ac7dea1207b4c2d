#pragma once

#include "images/LMDisplayImageNode.h"

#include <QVariantMap>

#include <memory>

class LMiPhotoModel;

// An album, event or container of the iPhoto library tree. Its records come
// from its source's current property list. Main thread.
class LMiPhotoNode : public LMDisplayImageNode
{
public:
    static inline const QString IsIPhotoEventKey = QStringLiteral("isIPhotoEvent");
    static inline const QString AlbumPathKey = QStringLiteral("AlbumPath");
    static inline const QString AlbumIdKey = QStringLiteral("AlbumId");
    static inline const QString RollIdKey = QStringLiteral("RollID");
    static inline const QString RollNameKey = QStringLiteral("RollName");

    // model is not owned; it outlives its nodes.
    LMiPhotoNode(LMiPhotoModel *model, const QVariantMap &entry);

    // The icon name of an album or roll entry ("album", "event", ...).
    static QString iconForAttributes(const QVariantMap &entry);
    // Whether the entry is an event (a roll without an album id).
    static bool isEventEntry(const QVariantMap &entry);

    void updateFromIPhotoAttributes(const QVariantMap &entry);
    bool needsToCollectImages() const override { return false; }
    QVariantList collectImages() override;
    bool hasImages() override;
    bool isIPhotoEvent() const;
    std::optional<QVariantMap> keyImage() override;

    // The image record of one picture of the library. Empty unless an "Image".
    QVariantMap imageRecord(const QString &key, const QVariantMap &record, const QVariantMap &keywords);
    QVariantMap imageRecord(const QString &key, const QVariantMap &record, const QVariantMap &keywords,
                            const QVariant &nodeValue);

private:
    LMiPhotoModel *m_model;
};
