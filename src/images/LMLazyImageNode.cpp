/*
 * Puts a preparing step in front of the base class's child accessors, so children are made when
 * first asked for. Image records are kept separately and collected in images().
 */
#include "images/LMLazyImageNode.h"

void LMLazyImageNode::prepareChildrenOnce()
{
    // The flag is set only after prepareChildren() returns, so an override that calls these
    // accessors on its own node would recurse.
    if (m_childrenPrepared)
        return;
    prepareChildren();
    m_childrenPrepared = true;
}

LMImageNode::Ptr LMLazyImageNode::childWithValue(const QVariant &value, const QString &key)
{
    prepareChildrenOnce();
    return LMImageNode::childWithValue(value, key);
}

int LMLazyImageNode::indexOfChild(const Ptr &node)
{
    prepareChildrenOnce();
    return LMImageNode::indexOfChild(node);
}

LMImageNode::Ptr LMLazyImageNode::childAtIndex(int index)
{
    prepareChildrenOnce();
    return LMImageNode::childAtIndex(index);
}

int LMLazyImageNode::childrenCount()
{
    prepareChildrenOnce();
    return LMImageNode::childrenCount();
}

const QList<LMImageNode::Ptr> &LMLazyImageNode::children()
{
    prepareChildrenOnce();
    return LMImageNode::children();
}

QVariantList LMLazyImageNode::images()
{
    if (m_images && !needsToCollectImages())
        return *m_images;
    // Reached on each call while needsToCollectImages() is true, even with a list held.
    m_images.reset();
    m_images = collectImages();
    return *m_images;
}

void LMLazyImageNode::resetImages()
{
    m_images.reset();
}
