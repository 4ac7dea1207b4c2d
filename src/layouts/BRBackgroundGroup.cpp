/*
 * Builds an ordered list of backgrounds from the children of a group element and lets callers edit
 * it by index. Loading appends through the same insertBackground that callers use, so file order
 * is kept.
 */
#include "layouts/BRBackgroundGroup.h"

#include "helpers/LMLog.h"
#include "helpers/XMLTree.h"
#include "platform/Error.h"

namespace {
const QString kGroupElementName = QStringLiteral("group");
const QString kGroupBackgroundElementName = QStringLiteral("background");
} // namespace

std::shared_ptr<BRBackgroundGroup> BRBackgroundGroup::initWithInventoryXML(const std::shared_ptr<XMLTree> &element,
                                                                           Error *error)
{
    auto group = std::make_shared<BRBackgroundGroup>();
    if (!element)
        return nullptr;
    if (element->name() != kGroupElementName) {
        LMLogError("Tried to init background group with xml element named %@", element->name());
        return group;
    }
    for (const XMLTreePtr &child : element->children()) {
        // Text, comments and elements of other names are passed over without failing the group.
        if (child->type() != XMLTree::Element || child->name() != kGroupBackgroundElementName)
            continue;
        const BRBackgroundPtr background = BRBackground::initWithInventoryXML(child, error);
        if (!background) {
            LMLogError("Error while creating background group: %@", child->xml());
            return nullptr;
        }
        group->insertBackground(background, group->countOfBackgrounds());
    }
    return group;
}

void BRBackgroundGroup::insertBackground(const BRBackgroundPtr &background, int index)
{
    // Clamped, so an insertion always takes place: with three backgrounds, index 9 becomes 3 and
    // appends, and -1 becomes 0.
    m_backgrounds.insert(qBound(0, index, countOfBackgrounds()), background);
}

void BRBackgroundGroup::removeBackgroundAtIndex(int index)
{
    // Unlike insertion, an index out of range changes nothing here; clamping would remove a
    // background the caller did not name.
    if (index >= 0 && index < countOfBackgrounds())
        m_backgrounds.removeAt(index);
}

void BRBackgroundGroup::replaceBackgroundAtIndex(int index, const BRBackgroundPtr &background)
{
    // The count stays the same, and an index equal to it is ignored rather than appended.
    if (index >= 0 && index < countOfBackgrounds())
        m_backgrounds.replace(index, background);
}
