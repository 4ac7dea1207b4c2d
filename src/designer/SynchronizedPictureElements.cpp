/*
 * Links picture frames in pairs by a tag attribute found on the frames below an element.
 * Connecting collects masters and followers separately, in the order childrenWithType delivers
 * them, and links entries of equal index, so the first master gets the first follower; 2 masters
 * and 3 followers link nothing. Disconnecting ignores the tags and goes by the link itself. The
 * links live in the frames, and nothing is kept here between calls.
 */
#include "designer/SynchronizedPictureElements.h"

#include "designer/BRDPictureElement.h"
#include "helpers/LMLog.h"

namespace {

const QString kTagKeySynchronizedPictureElements = QStringLiteral("tag");
const QString kMasterTag = QStringLiteral("512");
const QString kFollowerTag = QStringLiteral("256");

QList<BRDPictureElementPtr> framesWithTag(const BRDElement &element, const QString &tag)
{
    QList<BRDPictureElementPtr> result;
    for (const BRDElementPtr &child : element.childrenWithType(BRDElement::PictureType, true)) {
        auto frame = std::dynamic_pointer_cast<BRDPictureElement>(child);
        if (frame && frame->attributeForKey(kTagKeySynchronizedPictureElements).toString() == tag)
            result.append(frame);
    }
    return result;
}

} // namespace

namespace synchronizedpictureelements {

// A false answer leaves links from an earlier call in place, since nothing is cleared first.
bool enableSynchronizedPictureElements(BRDElement &element)
{
    // 1. Find the master frames.
    const QList<BRDPictureElementPtr> masters = framesWithTag(element, kMasterTag);
    if (masters.isEmpty())
        return false;
    // 2. Find the follower frames.
    LMLogDebug("Found synchronized picture def: %@", masters.size());
    // The order of both lists decides the pairs, so both must come from the same walk.
    const QList<BRDPictureElementPtr> followers = framesWithTag(element, kFollowerTag);
    if (followers.isEmpty())
        return false;
    LMLogDebug("Found picture def to synchronized: %@", followers.size());
    // 3. They must pair up.
    if (masters.size() != followers.size())
        return false;
    // 4. Connect each master with its follower.
    for (qsizetype index = 0; index < masters.size(); ++index) {
        LMLogDebug("Connection element %@ with %@", masters.at(index)->typeName(), followers.at(index)->typeName());
        masters.at(index)->setSynchronizedElement(followers.at(index));
    }
    return true;
}

void disableSynchronizedPictureElements(BRDElement &element)
{
    QList<BRDPictureElementPtr> connected;
    for (const BRDElementPtr &child : element.childrenWithType(BRDElement::PictureType, true)) {
        auto frame = std::dynamic_pointer_cast<BRDPictureElement>(child);
        if (frame && frame->synchronizedElement())
            connected.append(frame);
    }
    if (!connected.isEmpty())
        LMLogDebug("Found synchronized picture def: %@", connected.size());
    // The list shares ownership of the frames, so they stay alive while their links are dropped.
    for (const BRDPictureElementPtr &frame : connected)
        frame->setSynchronizedElement(nullptr);
}

} // namespace synchronizedpictureelements
