/*
 * Applies the changes made to a picture frame, keeping its effect list, zoom and child photos in
 * step. A change first alters the frame's own state, then usually redraws the photos and, after an
 * insertion or replacement, works out the zoom again, and is last repeated on the synchronized
 * frame. Reading is split: the photo and the children come from the end of the synchronized chain,
 * while the effects come from the frame's own list. Effects named in XML and replacement variants
 * are looked up in one inventory shared by all frames, so it has to be registered before such a
 * lookup can find anything.
 */
#include "designer/BRDPictureElement.h"

#include <cmath>
#include <mutex>

#include "designer/BRDPhotoElement.h"
#include "designer/BRServerSideDecoEffect.h"
#include "designer/LMClientEffect.h"
#include "helpers/LMLog.h"
#include "helpers/XMLTree.h"

namespace {

const QString kViewColorKey = QStringLiteral("viewcolor");
const QString kPictureMaskName = QStringLiteral("picture_mask");
const QString kIdKey = QStringLiteral("id");

// Guards the pointer below, not the inventory's contents.
std::mutex s_inventoryMutex;
std::shared_ptr<BRDEffectInventory> s_inventory;

// Null does not count as a zero effect. An effect qualifies either as the shared zero object or by
// its own answer.
bool isZeroEffect(const BREffectPtr &effect)
{
    return effect && (effect == BREffect::zeroEffect() || effect->isZeroEffect());
}

} // namespace

BRDPictureElement::BRDPictureElement()
{
    setType(PictureType);
}

BRDPictureElementPtr BRDPictureElement::create()
{
    return BRDPictureElementPtr(new BRDPictureElement());
}

void BRDPictureElement::setEffectInventory(std::shared_ptr<BRDEffectInventory> inventory)
{
    std::lock_guard lock(s_inventoryMutex);
    s_inventory = std::move(inventory);
}

std::shared_ptr<BRDEffectInventory> BRDPictureElement::effectInventory()
{
    // The caller gets its own reference, so an inventory replaced in the meantime stays alive
    // until the caller is done with it.
    std::lock_guard lock(s_inventoryMutex);
    return s_inventory;
}

BRDElementPtr BRDPictureElement::copy() const
{
    auto result = create();
    result->setAttributes(attributes());
    // Runs before the setters below so that the values copied explicitly have the last word. It
    // may already install the "viewcolor" tint; a copied effect of that name is then skipped by
    // insertEffect.
    result->readAttributes();
    result->setType(type());
    result->setPhotoZoom(photoZoom());
    result->setEdited(isEdited());
    result->setCenter(center());
    result->setSize(size());
    result->BRDElement::setParent(nullptr);
    result->setRotatable(isRotatable());
    result->setAngle(angle());
    result->setHidden(isHidden());
    for (int index = 0; index < m_effects.size(); ++index)
        result->insertEffect(m_effects.at(index)->copy(), index);
    // Children are copied too, so the two frames share no child objects. The base class addChild
    // skips the redraw and the forwarding of this class's override.
    for (const BRDElementPtr &child : children())
        result->BRDElement::addChild(child->copy());
    result->makeFixed(fixState());
    // Linked last and directly. With the link in place earlier, the zoom and the effects set above
    // would have been forwarded into the twin of the original.
    result->m_synchronizedElement = m_synchronizedElement;
    return result;
}

// ---- Synchronized frame

void BRDPictureElement::setSynchronizedElement(const BRDPictureElementPtr &element)
{
    // Forwarding runs along the chain; a chain back to this frame would never end.
    for (const BRDPictureElement *frame = element.get(); frame; frame = frame->m_synchronizedElement.get()) {
        // Example: A already follows B, and B is asked to follow A. The walk visits A, then B, and
        // is refused here with B's old link unchanged. A null element skips the loop and simply
        // ends the synchronization.
        if (frame == this) {
            LMLogError("Refusing to synchronize a picture element with itself");
            return;
        }
    }
    // Only reports the change of twin; the new link still replaces the old one. Setting the same
    // twin again is silent.
    if (m_synchronizedElement && element != m_synchronizedElement)
        LMLogError("Resetting _synchronizedElement");
    m_synchronizedElement = element;
}

void BRDPictureElement::setPhotoZoom(float zoom)
{
    BRDElement::setPhotoZoom(zoom);
    if (m_synchronizedElement)
        m_synchronizedElement->setPhotoZoom(zoom);
}

BRDElementPtr BRDPictureElement::photoElement() const
{
    return m_synchronizedElement ? m_synchronizedElement->photoElement() : BRDElement::photoElement();
}

BRDElementList BRDPictureElement::children() const
{
    // The frame's own children stay stored in the base class while a twin is set; code here that
    // needs them calls BRDElement::children() explicitly.
    return m_synchronizedElement ? m_synchronizedElement->children() : BRDElement::children();
}

// ---- XML and attributes

void BRDPictureElement::setXmlTree(const XMLTreePtr &tree)
{
    BRDElement::setXmlTree(tree);
    const XMLTreePtr mask = tree ? tree->childNamed(kPictureMaskName) : nullptr;
    const std::shared_ptr<BRDEffectInventory> inventory = effectInventory();
    if (mask && inventory) {
        // An unknown id yields null and leaves the effects alone. A mask goes to the front of the
        // list, before effects that are already there.
        if (const BREffectPtr effect = inventory->effectForName(mask->attributeNamed(kIdKey)))
            insertEffect(effect, 0);
    }
    if (m_synchronizedElement)
        m_synchronizedElement->setXmlTree(tree);
}

void BRDPictureElement::addChild(const BRDElementPtr &child)
{
    BRDElement::addChild(child);
    // Needs the child to be in the list already, so that a new photo is drawn with the effects the
    // frame has. The twin then receives the same child object, not a copy.
    refreshChildImages();
    if (m_synchronizedElement)
        m_synchronizedElement->addChild(child);
}

void BRDPictureElement::readAttributes()
{
    BRDElement::readAttributes();
    checkForBuildInEffects();
    if (m_synchronizedElement)
        m_synchronizedElement->readAttributes();
}

void BRDPictureElement::checkForBuildInEffects()
{
    const QString color = attributeForKey(kViewColorKey).toString();
    // The name check keeps repeated calls from stacking tints; a tint already present stays as it
    // is.
    if (color.isEmpty() || hasEffectWithName(MonochromeEffectName))
        return;
    auto tint = std::make_shared<LMClientEffect>();
    tint->setName(MonochromeEffectName);
    tint->setTint({{LMClientEffect::TintColorKey, color}});
    LMLogDebug("install effect: %@", tint->name());
    // Goes straight into the list, so the frame is not marked as edited and nothing is redrawn or
    // forwarded here. With "viewcolor" set, setEffects({A}) leaves Monochrome, A.
    m_effects.prepend(tint);
}

QString BRDPictureElement::additionalInternalXMLContent() const
{
    QString text;
    for (const BREffectPtr &effect : m_effects) {
        const auto deco = std::dynamic_pointer_cast<BRServerSideDecoEffect>(effect);
        if (!deco)
            continue;
        const QString order = deco->xmlStringForPictureElement(*this);
        // Each order is wrapped in its own line breaks, so orders X and Y give "\nX\n\nY\n".
        // Effects of other classes and empty orders add nothing.
        if (!order.isEmpty())
            text += QLatin1Char('\n') + order + QLatin1Char('\n');
    }
    return text;
}

// ---- Effects

void BRDPictureElement::setEffects(const QList<BREffectPtr> &effects)
{
    // The list is taken without the name check of insertEffect, so the caller must not pass two
    // effects of the same name. The twin gets the list as passed and adds a tint according to its
    // own attributes.
    m_effects = effects;
    checkForBuildInEffects();
    scaleForEffects();
    if (m_synchronizedElement)
        m_synchronizedElement->setEffects(effects);
}

bool BRDPictureElement::hasEffectWithName(const QString &name) const
{
    for (const BREffectPtr &effect : m_effects) {
        if (effect->name() == name)
            return true;
    }
    return false;
}

bool BRDPictureElement::hasEffect(const BREffectPtr &effect) const
{
    // Identity does not matter: another effect object with the same name counts as present.
    return effect && hasEffectWithName(effect->name());
}

BREffectPtr BRDPictureElement::effectAtIndex(int index) const
{
    return index >= 0 && index < m_effects.size() ? m_effects.at(index) : nullptr;
}

void BRDPictureElement::insertEffect(const BREffectPtr &effect, int index)
{
    if (!effect)
        return;
    // 1. Insert an effect the frame does not have yet.
    if (!hasEffect(effect)) {
        // The clamp turns an index of -1 into the front and an index of 9 in a list of two into
        // the end.
        m_effects.insert(std::clamp(index, 0, int(m_effects.size())), effect);
        setEdited(true);
        scaleForEffects();
    }
    // 2. Pass it on to the synchronized frame.
    if (m_synchronizedElement)
        m_synchronizedElement->insertEffect(effect, index);
    // 3. An empty effect removes itself again.
    if (isZeroEffect(effect))
        removeEffectAtIndex(index);
}

void BRDPictureElement::removeEffectAtIndex(int index)
{
    if (index < 0 || index >= m_effects.size())
        return;
    m_effects.removeAt(index);
    setEdited(true);
    // Only redraws. Unlike insertion and replacement, removal leaves the photo zoom as it was.
    refreshChildImages();
    if (m_synchronizedElement)
        m_synchronizedElement->removeEffectAtIndex(index);
}

void BRDPictureElement::replaceEffectAtIndex(int index, const BREffectPtr &effect)
{
    if (!effect || index < 0 || index >= m_effects.size())
        return;
    m_effects[index] = effect;
    setEdited(true);
    scaleForEffects();
    if (m_synchronizedElement)
        m_synchronizedElement->replaceEffectAtIndex(index, effect);
    if (isZeroEffect(effect))
        removeEffectAtIndex(index);
}

void BRDPictureElement::refreshChildImages()
{
    // Uses the frame's own children, not the twin's; the twin refreshes its photos when the change
    // is forwarded to it.
    for (const BRDElementPtr &child : BRDElement::children()) {
        if (auto photo = std::dynamic_pointer_cast<BRDPhotoElement>(child))
            photo->updateImageWithEffects();
    }
}

void BRDPictureElement::scaleForEffects()
{
    // 1. Refresh the pictures inside.
    refreshChildImages();
    // 2. A zoomed picture keeps its zoom.
    if (photoZoom() > 1.0f)
        return;
    // 3. Nothing to scale without effects or a picture.
    if (m_effects.isEmpty() || isEmpty())
        return;
    // 4. Find the picture's optimal size.
    const auto photo = std::dynamic_pointer_cast<BRDPhotoElement>(photoElement());
    const QSizeF optimal = photo ? photo->optimalSize() : QSizeF();
    // This width is the divisor of the zoom below. With a minimum width of 60 mm and an optimal
    // width of 80 mm the zoom becomes 0.75.
    if (optimal.width() == 0.0) {
        LMLogError("[[self photoElement] optimalSize] was zero!");
        return;
    }
    // 5. Zoom to the picture's minimum size.
    setPhotoZoom(float(photo->minimumSize().width() / optimal.width()));
}

// ---- Size

bool BRDPictureElement::hasOptimalSize() const
{
    const BRDElementPtr photo = photoElement();
    if (!photo)
        return false;
    // Compares with the photo's current size in whole millimetres: 99.6 and 100.4 both round to
    // 100 and match, while 100.4 and 100.6 do not.
    return std::round(size().width()) == std::round(photo->size().width())
        && std::round(size().height()) == std::round(photo->size().height());
}

QSizeF BRDPictureElement::maximumSize() const
{
    // Only the first effect can narrow the base maximum, and each side is limited separately. A
    // maximum of 500 x 400 with an effect limit of 300 x 0 gives 300 x 400.
    QSizeF maximum = BRDElement::maximumSize();
    if (m_effects.isEmpty())
        return maximum;
    // An effect without limits answers zero.
    const QSizeF limit = m_effects.constFirst()->maxSizeMM();
    if (limit.width() > 0.0)
        maximum.setWidth(std::min(maximum.width(), limit.width()));
    if (limit.height() > 0.0)
        maximum.setHeight(std::min(maximum.height(), limit.height()));
    return maximum;
}

BREffectPtr BRDPictureElement::fittingVariant(const BREffectPtr &effect, QSizeF size) const
{
    // A zero height gives ratio 0 instead of a division by zero. The comparison below is exact, so
    // at 150 x 100 a variant must answer precisely 1.5.
    const double ratio = size.height() != 0.0 ? size.width() / size.height() : 0.0;
    const std::shared_ptr<BRDEffectInventory> inventory = effectInventory();
    const BREffectGroupPtr group = inventory ? inventory->effectGroupForName(effect->groupName()) : nullptr;
    if (!group)
        return nullptr;
    for (const BREffectPtr &variant : group->effects()) {
        // The first match in group order wins, and the effect being replaced is passed over. Null
        // means that no other variant fits, or that the inventory or the group is missing.
        if (variant != effect && variant->effectImageRatioForImageSize(size) == ratio)
            return variant;
    }
    return nullptr;
}

void BRDPictureElement::setSizeByUserManipulation(QSizeF newSize)
{
    // 1. Fit each effect to the new ratio.
    const double ratio = newSize.height() != 0.0 ? newSize.width() / newSize.height() : 0.0;
    for (int index = 0; index < m_effects.size(); ++index) {
        const BREffectPtr effect = m_effects.at(index);
        if (effect->effectImageRatioForImageSize(newSize) == ratio)
            continue;
        // Without a fitting variant the effect stays and the resize still goes ahead; refusing a
        // size is left to allowsUserManipulationToSize.
        if (const BREffectPtr variant = fittingVariant(effect, newSize))
            replaceEffectAtIndex(index, variant);
    }
    // 2. Resize the frame and its synchronized twin.
    BRDElement::setSizeByUserManipulation(newSize);
    if (m_synchronizedElement)
        m_synchronizedElement->setSizeByUserManipulation(newSize);
}

bool BRDPictureElement::allowsUserManipulationToSize(QSizeF newSize, QPointF &newCenter) const
{
    if (!BRDElement::allowsUserManipulationToSize(newSize, newCenter))
        return false;
    // Must be computed just as in setSizeByUserManipulation, because the exact comparisons in both
    // have to agree. Nothing is replaced here; the swap happens when the size is actually set.
    const double ratio = newSize.height() != 0.0 ? newSize.width() / newSize.height() : 0.0;
    for (const BREffectPtr &effect : m_effects) {
        if (effect->effectImageRatioForImageSize(newSize) != ratio)
            return fittingVariant(effect, newSize) != nullptr;
    }
    // Reached when the frame has no effects or all of them already have the new ratio.
    return true;
}

bool BRDPictureElement::isEmpty() const
{
    // A synchronized frame answers for the twin's photo. A frame without a photo and one whose
    // photo has no picture both count as empty, which makes scaleForEffects leave the zoom alone.
    const BRDElementPtr photo = photoElement();
    return !photo || photo->isEmpty();
}
