#pragma once

#include "images/LMDisplayImageNode.h"

#include <memory>

// The container the image browser makes for one group of sources
// ("folders", "shares", "devices"); it keeps its nodes sorted by title.
class LMSortedContainerNode : public LMDisplayImageNode
{
public:
    static std::shared_ptr<LMSortedContainerNode> nodeWithName(const QString &name);
    explicit LMSortedContainerNode(const QString &name);

    // The group's icon, 16 × 16.
    static QImage iconForName(const QString &name);

    // Sorted insertion: ascending titles, a new node before equal titles and
    // before a separator that precedes its place.
    void addChild(const Ptr &node) override;
};
