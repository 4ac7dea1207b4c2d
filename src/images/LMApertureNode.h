#pragma once

#include "images/LMDisplayImageNode.h"

#include <QVariantMap>

class LMApertureModel;

// An album, project, folder or container of the Aperture library tree. Two
// nodes stand for the same album when their "AlbumId" values are equal. Main thread.
class LMApertureNode : public LMDisplayImageNode
{
public:
    static inline const QString ParentIdKey = QStringLiteral("ParentId");
    static inline const QString IsIPhotoEventKey = QStringLiteral("isIPhotoEvent");

    // model is not owned; it outlives its nodes.
    explicit LMApertureNode(LMApertureModel *model);

    // The icon name of the node's "Album Type".
    QString iconName() const;
    // Sets the two titles from the node's plain "AlbumName".
    void prepareForDisplay();
    bool needsToCollectImages() const override { return false; }
    QVariantList collectImages() override;
    bool isEqual(const LMImageNode &node) const;
    void setAttributesFromDictionary(const QVariantMap &dictionary);
    std::optional<QVariantMap> keyImage() override;
    // The plain name, also after the titles were set.
    QString plainName() const;

    // The image record of a library record: a copy with "Date" and "node". Empty
    // for a record of another media type.
    QVariantMap imageRecord(const QVariantMap &record);

private:
    LMApertureModel *m_model;
};
