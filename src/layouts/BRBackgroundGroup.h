#pragma once

#include "layouts/BRBackground.h"

#include <QList>

class Error;
class XMLTree;

// A group of the background inventory: its backgrounds in file order, as a
// to-many property. Main thread only.
class BRBackgroundGroup
{
public:
    // An element not named "group" gives an empty group (logged); nullptr
    // when one of its backgrounds cannot be made.
    static std::shared_ptr<BRBackgroundGroup> initWithInventoryXML(const std::shared_ptr<XMLTree> &element,
                                                                   Error *error);

    QList<BRBackgroundPtr> backgrounds() const { return m_backgrounds; }
    int countOfBackgrounds() const { return int(m_backgrounds.size()); }
    BRBackgroundPtr backgroundAtIndex(int index) const { return m_backgrounds.value(index); }
    // The backgrounds in [location, location + length) that exist.
    QList<BRBackgroundPtr> getBackgrounds(int location, int length) const { return m_backgrounds.mid(location, length); }
    void insertBackground(const BRBackgroundPtr &background, int index);
    void removeBackgroundAtIndex(int index);
    void replaceBackgroundAtIndex(int index, const BRBackgroundPtr &background);

private:
    QList<BRBackgroundPtr> m_backgrounds;
};

using BRBackgroundGroupPtr = std::shared_ptr<BRBackgroundGroup>;
