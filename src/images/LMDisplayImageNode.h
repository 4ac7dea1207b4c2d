#pragma once

#include "images/LMDisplayNode.h"
#include "images/LMLazyImageNode.h"

#include <QImage>

// A lazy node that the source list shows, with its title, icon and state.
class LMDisplayImageNode : public LMLazyImageNode, public LMDisplayNode
{
public:
    QList<Ptr> childrenWithoutSeparators() override;
    int childrenCountWithoutSeparators() override;
    QString tooltip() const override;
    bool isRemovable() const override { return false; }
    QVariant regularContents() const override;
    QVariant smallContents() const override;
    void remove() override {}
    bool isExpanded() const override { return m_isExpanded; }
    void setExpanded(bool expanded) override { m_isExpanded = expanded; }
    bool isSelected() const override { return m_isSelected; }
    void setSelected(bool selected) override { m_isSelected = selected; }

    void addChild(const Ptr &node) override;
    void insertChild(const Ptr &node, int index) override;
    void removeChild(const Ptr &node) override;
    void removeAllChildren() override;

    // Sets "AlbumName" and "AlbumNameSmall" in the title form (icon, blank, name).
    void setTitle(const QImage &icon, const QString &name, bool blankAfterIcon = true);
    // The plain text of a node's "AlbumNameSmall".
    static QString smallTitleText(const LMImageNode &node);

private:
    std::optional<QList<Ptr>> m_childrenWithoutSeparators;
    bool m_isExpanded = false;
    bool m_isSelected = false;
};
