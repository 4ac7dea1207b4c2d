/*
 * Keeps a filtered copy of the child list and writes the node's two titles as attributes. The copy
 * is built on first request and dropped by each override that changes the children; the tooltip
 * and contents getters read back what setTitle() stored.
 */
#include "images/LMDisplayImageNode.h"

#include "images/ImageSizeExtensions.h"
#include "images/LMStyledTitle.h"


namespace {
constexpr qreal kTitlePointSize = 11;
constexpr qreal kSmallControlPointSize = 10;
} // namespace

QList<LMImageNode::Ptr> LMDisplayImageNode::childrenWithoutSeparators()
{
    // An unset optional means not built yet, so an empty result is kept too and not worked out
    // again.
    if (!m_childrenWithoutSeparators) {
        QList<Ptr> list;
        for (const Ptr &child : children()) {
            // Children A, separator, B, A give A, B: the first occurrence sets the position.
            if (child->nodeType() != Separator && !list.contains(child))
                list.append(child);
        }
        m_childrenWithoutSeparators = list;
    }
    return *m_childrenWithoutSeparators;
}

int LMDisplayImageNode::childrenCountWithoutSeparators()
{
    return int(childrenWithoutSeparators().size());
}

QString LMDisplayImageNode::tooltip() const
{
    return attributeForKey(LMNodeAlbumNameKey).value<LMStyledTitle>().plainText();
}

QVariant LMDisplayImageNode::regularContents() const
{
    return attributeForKey(LMNodeAlbumNameKey);
}

QVariant LMDisplayImageNode::smallContents() const
{
    return attributeForKey(LMNodeAlbumNameSmallKey);
}

void LMDisplayImageNode::addChild(const Ptr &node)
{
    LMLazyImageNode::addChild(node);
    // Dropped after the base call, so that a list built while that call runs cannot survive with
    // the old children.
    m_childrenWithoutSeparators.reset();
}

void LMDisplayImageNode::insertChild(const Ptr &node, int index)
{
    LMLazyImageNode::insertChild(node, index);
    m_childrenWithoutSeparators.reset();
}

void LMDisplayImageNode::removeChild(const Ptr &node)
{
    LMLazyImageNode::removeChild(node);
    m_childrenWithoutSeparators.reset();
}

void LMDisplayImageNode::removeAllChildren()
{
    LMLazyImageNode::removeAllChildren();
    m_childrenWithoutSeparators.reset();
}

void LMDisplayImageNode::setTitle(const QImage &icon, const QString &name, bool blankAfterIcon)
{
    LMStyledTitle title{icon, name, blankAfterIcon, kTitlePointSize, 4};
    setAttribute(QVariant::fromValue(title), LMNodeAlbumNameKey);
    LMStyledTitle small{imagesize::smallCellImage(icon), name, blankAfterIcon, kSmallControlPointSize, 4};
    setAttribute(QVariant::fromValue(small), LMNodeAlbumNameSmallKey);
}

QString LMDisplayImageNode::smallTitleText(const LMImageNode &node)
{
    const QVariant small = node.attributeForKey(LMNodeAlbumNameSmallKey);
    // The attribute may hold something other than a styled title, such as a plain string; a
    // missing one gives an empty text.
    if (small.canConvert<LMStyledTitle>())
        return small.value<LMStyledTitle>().plainText();
    return small.toString();
}
