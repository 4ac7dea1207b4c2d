#pragma once

#include "images/LMImageNode.h"

// What the source list needs of a node it shows.
class LMDisplayNode
{
public:
    virtual ~LMDisplayNode() = default;

    // The children that are no separators, in order, without duplicates.
    virtual QList<LMImageNode::Ptr> childrenWithoutSeparators() = 0;
    virtual int childrenCountWithoutSeparators() = 0;
    virtual QString tooltip() const = 0;
    // Whether the list offers to close or eject the node.
    virtual bool isRemovable() const = 0;
    virtual QVariant regularContents() const = 0;
    virtual QVariant smallContents() const = 0;
    // Removes the node's source from the list of sources.
    virtual void remove() = 0;
    virtual bool isExpanded() const = 0;
    virtual void setExpanded(bool expanded) = 0;
    virtual bool isSelected() const = 0;
    virtual void setSelected(bool selected) = 0;
};
