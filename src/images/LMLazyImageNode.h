#pragma once

#include "images/LMImageNode.h"

// A node that prepares its children on first use and collects its image
// records on request, keeping them unless it needs to collect every time.
class LMLazyImageNode : public LMImageNode
{
public:
    // Makes the children; kinds that build them on demand override it.
    virtual void prepareChildren() {}

    Ptr childWithValue(const QVariant &value, const QString &key) override;
    int indexOfChild(const Ptr &node) override;
    Ptr childAtIndex(int index) override;
    int childrenCount() override;
    const QList<Ptr> &children() override;

    // Whether every request collects the records anew (true here).
    virtual bool needsToCollectImages() const { return true; }
    // A fresh list of image records; empty here.
    virtual QVariantList collectImages() { return {}; }
    QVariantList images() override;
    void resetImages();
    // Whether a picture of the node that cannot be loaded stays among its
    // records (shown as broken) instead of being dropped.
    virtual bool keepsUnreadablePictures() const { return false; }

private:
    void prepareChildrenOnce();

    bool m_childrenPrepared = false;
    std::optional<QVariantList> m_images;
};
