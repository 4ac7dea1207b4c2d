/*
 * Keeps a design as a tree of elements and carries out what is done to it: copying, filling frames
 * with photos, moving, resizing, turning, sorting and archiving. Children are owned through shared
 * pointers and know their parent through a weak one, so a parent must itself be owned by a shared
 * pointer. Center and size are kept twice: setCenter and setSize write member and attributes,
 * while readAttributes goes from the attributes to the members. setEdited walks down the subtree,
 * posts when a flag changes and then flags the ancestors.
 */
#include "designer/BRDElement.h"

#include <QDataStream>
#include <QDebug>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "designer/BRDArchiver.h"
#include "designer/BRDAttributeValue.h"
#include "designer/BRDPhotoElement.h"
#include "designer/BRDPictureElement.h"
#include "designer/BRDPrintElement.h"
#include "designer/BRDTextElement.h"
#include "designer/BREffect.h"
#include "designer/KeyedArchiveCoder.h"
#include "helpers/XMLTree.h"
#include "helpers/LMLog.h"
#include "platform/NotificationCenter.h"

const QString BRDElement::WasEditedNotification = QStringLiteral("BRDElementWasEditedNotification");
const QString BRDElement::EditedKey = QStringLiteral("Edited");

namespace {

const QString kCenterXKey = QStringLiteral("client_h_center");
const QString kCenterYKey = QStringLiteral("client_v_center");
const QString kSizeWidthKey = QStringLiteral("client_h_size");
const QString kSizeHeightKey = QStringLiteral("client_v_size");
const QString kAngleKey = QStringLiteral("angle");
const QString kFixedKeyElement = QStringLiteral("fixed");
const QString kFixedPositionKey = QStringLiteral("fixed_pos");
const QString kCutAreaTypeKey = QStringLiteral("type");

// The floor for resizing before the aspect ratio and the effects of a picture have their say in
// minimumResizeSize.
const QSizeF kMinimumResizeSize(10.0, 3.0);
const QSizeF kUnlimitedSize(1000000.0, 1000000.0);

// Two names may lead to the same type: reading accepts both, while typeNameForType writes the one
// that stands first in the table.
struct TypeEntry
{
    const char *name;
    int type;
};

// The order in which names are compared.
const TypeEntry kTypeNames[] = {
    {"photobook_def", BRDElement::PhotobookType}, {"product_def", BRDElement::ProductType},
    {"page_def", BRDElement::PageType},           {"print_def", BRDElement::PrintType},
    {"picture_def", BRDElement::PictureType},     {"photo_def", BRDElement::PhotoType},
    {"label_def", BRDElement::LabelType},         {"mask", BRDElement::MaskType},
    {"cut_area", BRDElement::CutAreaType},        {"deco_def", BRDElement::DecoType},
    {"conf", BRDElement::PageType},               {"app_info", BRDElement::AppInfoType},
    {"document_elements", BRDElement::DocumentElementsType},
};

// The remainder keeps the sign of its left operand in C++, so negative angles need the extra turn:
// -90 gives -90 and then 270. The result lies in 0 to 359.
int wrapDegrees(int degrees)
{
    int wrapped = degrees % 360;
    return wrapped < 0 ? wrapped + 360 : wrapped;
}

// True when both sides are 0. Callers take a parent of this size as one without geometry and set
// no limits by it.
bool isZeroSize(QSizeF size)
{
    return size.width() == 0.0 && size.height() == 0.0;
}

// Brings a vector (or a size) to the aspect ratio of size.
QPointF vectorWithRatioOfSize(QPointF vector, QSizeF size, bool changeSign)
{
    // A size without area has no ratio, and dividing by its height could divide by zero.
    if (size.width() <= 0.0 || size.height() <= 0.0)
        return vector;
    const double ratio = size.width() / size.height();
    // The longer component is kept and the other follows from it. For a size of 40 x 20 the ratio
    // is 2, so (10, 3) becomes (10, 5) and (2, 8) becomes (16, 8).
    if (std::abs(vector.x()) >= std::abs(vector.y())) {
        const double y = vector.x() / ratio;
        vector.setY(changeSign ? -y : y);
    } else {
        const double x = vector.y() * ratio;
        vector.setX(changeSign ? -x : x);
    }
    return vector;
}

QString describePoint(QPointF point)
{
    return QStringLiteral("{%1, %2}").arg(point.x()).arg(point.y());
}

QString describeSize(QSizeF size)
{
    return QStringLiteral("{%1, %2}").arg(size.width()).arg(size.height());
}

QString describeRect(const QRectF &rect)
{
    return QStringLiteral("{%1, %2}").arg(describePoint(rect.topLeft()), describeSize(rect.size()));
}

void consoleLog(const QString &line)
{
    qWarning().noquote() << line;
}


// The attributes as QDataStream writes a QVariantMap, read without QVariant's
// own reader: that one builds values of any registered type and reserves as
// many entries as a damaged count claims (gigabytes), before a byte of them
// is read. Here a container grows only by entries actually read, and only the
// kinds attributes hold are accepted.
constexpr int kMaximumValueDepth = 16;

// Declared ahead because values, lists and maps read each other recursively.
bool readAttributeValue(QDataStream &stream, QVariant &value, int depth);

bool readAttributeList(QDataStream &stream, QVariantList &list, int depth)
{
    quint32 count = 0;
    stream >> count;
    for (quint32 i = 0; i < count && stream.status() == QDataStream::Ok; ++i) {
        QVariant value;
        if (!readAttributeValue(stream, value, depth))
            return false;
        list.append(value);
    }
    return stream.status() == QDataStream::Ok;
}

// A failed read of the key needs no check of its own: the stream's status stays bad and
// readAttributeValue refuses on it. A key that comes twice keeps its later value.
bool readAttributeMap(QDataStream &stream, QVariantMap &map, int depth)
{
    quint32 count = 0;
    stream >> count;
    for (quint32 i = 0; i < count && stream.status() == QDataStream::Ok; ++i) {
        QString key;
        QVariant value;
        stream >> key;
        if (!readAttributeValue(stream, value, depth))
            return false;
        map.insert(key, value);
    }
    return stream.status() == QDataStream::Ok;
}

bool readStringList(QDataStream &stream, QStringList &list)
{
    quint32 count = 0;
    stream >> count;
    for (quint32 i = 0; i < count && stream.status() == QDataStream::Ok; ++i) {
        QString text;
        stream >> text;
        list.append(text);
    }
    return stream.status() == QDataStream::Ok;
}

// A value is stored as its type number, a null flag and then its data. The flag is read to move
// the stream on and is not used further. Containers pass depth + 1 to their entries, so a value at
// depth 16 is still read and one at depth 17 ends the reading, which bounds the recursion.
bool readAttributeValue(QDataStream &stream, QVariant &value, int depth)
{
    quint32 typeId = 0;
    qint8 isNull = 0;
    stream >> typeId >> isNull;
    if (stream.status() != QDataStream::Ok || depth > kMaximumValueDepth)
        return false;
    switch (typeId) {
    case QMetaType::UnknownType:
        value = QVariant();
        return true;
    case QMetaType::QVariantMap: {
        QVariantMap map;
        if (!readAttributeMap(stream, map, depth + 1))
            return false;
        value = map;
        return true;
    }
    case QMetaType::QVariantList: {
        QVariantList list;
        if (!readAttributeList(stream, list, depth + 1))
            return false;
        value = list;
        return true;
    }
    case QMetaType::QStringList: {
        QStringList list;
        if (!readStringList(stream, list))
            return false;
        value = list;
        return true;
    }
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::QPointF:
    case QMetaType::QSizeF:
    case QMetaType::QRectF: {
        // Fixed-size values, and texts that QDataStream reads in bounded steps.
        const QMetaType type(static_cast<int>(typeId));
        // The variant is built with its type first, so that load has storage of the right kind to
        // write into.
        QVariant read(type);
        if (!type.load(stream, read.data()) || stream.status() != QDataStream::Ok)
            return false;
        value = read;
        return true;
    }
    default:
        // The length of an unaccepted kind is unknown, so nothing after it could be found again.
        // Marking the stream as corrupt lets callers that look at the status see it too.
        stream.setStatus(QDataStream::ReadCorruptData);
        return false;
    }
}

} // namespace

// The result lies from 0 up to, but not including, a full turn: -90 is read as 270 and gives about
// 4.712.
float degreesToAngleRad(int degrees)
{
    return float(wrapDegrees(degrees) * M_PI / 180.0);
}

// Rounding comes before wrapping, so 359.6 degrees becomes 360 and then 0 rather than 360.
int angleRadToDegrees(float radians)
{
    return wrapDegrees(int(std::lround(double(radians) * 180.0 / M_PI)));
}

// ---- Making and copying

BRDElement::BRDElement() = default;

BRDElement::~BRDElement() = default;

BRDElementPtr BRDElement::create()
{
    return BRDElementPtr(new BRDElement());
}

BRDElementPtr BRDElement::copy() const
{
    BRDElementPtr result = create();
    copyBaseInto(*result);
    return result;
}

// Fills a fresh element from this one. The attributes go first because readAttributes derives
// geometry from them; the exact members then correct whatever the attributes did not give.
void BRDElement::copyBaseInto(BRDElement &target) const
{
    target.setAttributes(m_attributes);
    target.readAttributes();
    target.setType(m_type);
    target.setPhotoZoom(m_photoZoom);
    target.setEdited(m_isEdited);
    // Geometry that the attributes already gave adds no attributes, so a
    // copy writes the same XML as its original.
    if (target.m_center != m_center)
        target.setCenter(m_center);
    if (target.m_size != m_size)
        target.setSize(m_size);
    target.setParent(nullptr);
    target.setRotatable(m_isRotatable);
    // The attribute holds whole degrees, so readAttributes alone would turn 0.5 radians (28.65
    // degrees) into 29 degrees. This restores the exact angle, and it does nothing when the two
    // already agree.
    target.setAngle(m_rotationAngle);
    target.m_hidden = m_hidden;
    // Decorations stand last already, as a rule: then each copy is appended
    // in turn, with no decoration to move, and a large tree copies in one
    // pass. Otherwise adding sorts them, as everywhere.
    const BRDElementList originals = children();
    const bool sorted = std::is_partitioned(originals.cbegin(), originals.cend(),
                                            [](const BRDElementPtr &child) { return child->type() != DecoType; });
    for (const BRDElementPtr &child : originals) {
        if (sorted)
            target.appendChild(child->copy(), true);
        else
            target.addChildByCopy(child->copy(), true);
    }
    // Goes last because makeFixed hands the state down to the children, which must be in place by
    // then.
    target.makeFixed(m_allFixed);
}

// ---- Type names

int BRDElement::typeForTypeName(const QString &name)
{
    for (const TypeEntry &entry : kTypeNames) {
        if (name == QLatin1String(entry.name))
            return entry.type;
    }
    consoleLog(platform::format("WARNING: No typedef found for type name %@", name));
    return 0;
}

// A type missing from the table is logged and gives an empty name.
QString BRDElement::typeNameForType(int type)
{
    for (const TypeEntry &entry : kTypeNames) {
        if (entry.type == type)
            return QString::fromLatin1(entry.name); // "page_def" stands before "conf"
    }
    consoleLog(platform::format("WARNING:No type name found for element %d", type));
    return {};
}

QString BRDElement::typeName() const
{
    return typeNameForType(m_type);
}

void BRDElement::setType(int type)
{
    m_type = type;
}

// ---- Geometry

void BRDElement::setCenter(QPointF center)
{
    // Rounding to float first keeps the member equal to what the attributes and the archive hold,
    // both of which store floats. Without it, comparing a copy with its original could find a
    // difference where there is none. The edited flag is left to the caller.
    m_center = QPointF(float(center.x()), float(center.y()));
    setAttribute(float(m_center.x()), kCenterXKey);
    setAttribute(float(m_center.y()), kCenterYKey);
}

void BRDElement::setSize(QSizeF size)
{
    m_size = QSizeF(float(size.width()), float(size.height()));
    setAttribute(float(m_size.width()), kSizeWidthKey);
    setAttribute(float(m_size.height()), kSizeHeightKey);
}

// The frame before any turning, in the parent's coordinates: a center of (50, 40) and a size of 20
// x 10 give a top-left corner of (40, 35). turnedBoundingBox gives the space taken after turning.
QRectF BRDElement::frame() const
{
    return QRectF(m_center.x() - m_size.width() / 2.0, m_center.y() - m_size.height() / 2.0,
                  m_size.width(), m_size.height());
}

void BRDElement::setAngle(float radians)
{
    // An unchanged angle must leave the attributes as they are, so that a copy gains none.
    if (radians == m_rotationAngle)
        return;
    m_rotationAngle = radians;
    // rotationTransformForRect leaves the stored matrix alone at angle 0, so it is dropped here;
    // otherwise drawingBounds would go on mapping through the last turn.
    if (radians == 0.0f)
        m_rotationTransform.reset();
    // The attribute counts the other way round: 90 degrees is stored as -90, and readAttributes
    // negates it back to 90.
    setAttribute(-angleDegrees(), kAngleKey);
    setEdited(true);
}

int BRDElement::angleDegrees() const
{
    return angleRadToDegrees(m_rotationAngle);
}

// Unlike setAngle this does not write the attribute, which suits readAttributes, whose angle comes
// from there.
void BRDElement::setAngleDegrees(int degrees)
{
    m_rotationAngle = degreesToAngleRad(degrees);
    setEdited(true);
}

// ---- Attributes

QVariant BRDElement::attributeForKey(const QString &key) const
{
    return m_attributes.value(key);
}

void BRDElement::setAttribute(const QVariant &value, const QString &key)
{
    m_attributes.insert(key, value);
}

// Replaces the map alone. Center, size and angle keep their old values until readAttributes is
// called.
void BRDElement::setAttributes(const QVariantMap &attributes)
{
    m_attributes = attributes;
}

// Moves the geometry from the attributes into the members. A center or a size is taken when both
// of its numbers are nonzero; otherwise the member keeps its value and, as setCenter and setSize
// are not called, no zeros are added to the map.
void BRDElement::readAttributes()
{
    const double x = attributevalue::floatValue(attributeForKey(kCenterXKey));
    const double y = attributevalue::floatValue(attributeForKey(kCenterYKey));
    if (x != 0.0 && y != 0.0)
        setCenter(QPointF(x, y));
    const double width = attributevalue::floatValue(attributeForKey(kSizeWidthKey));
    const double height = attributevalue::floatValue(attributeForKey(kSizeHeightKey));
    if (width != 0.0 && height != 0.0)
        setSize(QSizeF(width, height));
    setAngleDegrees(-attributevalue::intValue(attributeForKey(kAngleKey)));
}

// ---- Tree

void BRDElement::setParent(BRDElement *parent)
{
    // The link is weak so that parent and child do not keep each other alive. It is set before
    // setEdited, so that a child whose flag changes passes it on to the ancestors of its new
    // place.
    m_parent = parent ? parent->weak_from_this() : std::weak_ptr<BRDElement>();
    setEdited(true);
}

// Links without setEdited, which would walk the child's whole subtree and might post a
// notification. The overload itself makes the difference, not the value of byCopy.
void BRDElement::setParent(BRDElement *parent, bool byCopy)
{
    Q_UNUSED(byCopy);
    m_parent = parent ? parent->weak_from_this() : std::weak_ptr<BRDElement>();
}

BRDElement *BRDElement::parent() const
{
    // The shared pointer from lock is gone once this returns, so the raw pointer is good for as
    // long as someone else owns the parent.
    return m_parent.lock().get();
}

BRDElementList BRDElement::children() const
{
    // Callers get a list of their own, so they can loop over it while the element's children
    // change. An element without a list gives an empty one.
    return m_children.value_or(BRDElementList());
}

int BRDElement::numberOfChildren() const
{
    return m_children ? int(m_children->size()) : 0;
}

BRDElementPtr BRDElement::childAtIndex(int index) const
{
    if (index < 0 || index >= numberOfChildren()) {
        consoleLog(platform::format("childAtIndex invalid index: %d. Count is %d", index, numberOfChildren()));
        return nullptr;
    }
    return m_children->at(index);
}

void BRDElement::addChild(const BRDElementPtr &child)
{
    setEdited(true);
    addChildByCopy(child, false);
}

// The plain way to add: no sorting, no edited flag. A null child adds nothing but still creates
// the list, and encodeSequential writes an empty list differently from a missing one.
void BRDElement::appendChild(const BRDElementPtr &child, bool byCopy)
{
    if (!m_children)
        m_children.emplace();
    if (child) {
        m_children->append(child);
        child->setParent(this, byCopy);
    }
}

// Does for the whole list in one pass what addChildByCopy does per child, without marking anything
// edited. Both groups keep their inner order.
void BRDElement::moveDecorationsLast()
{
    if (m_children)
        std::stable_partition(m_children->begin(), m_children->end(),
                              [](const BRDElementPtr &child) { return child->type() != DecoType; });
}

// Appends the child and then takes the decorations out and adds them again behind it: [photo,
// decoA, decoB] plus a label ends as [photo, label, decoA, decoB]. Moving decorations marks this
// element edited, even when byCopy is true.
void BRDElement::addChildByCopy(const BRDElementPtr &child, bool byCopy)
{
    appendChild(child, byCopy);
    // A decoration already stands right at the end. This return also ends the recursion, since the
    // loop below adds decorations through addChild, which comes back here.
    if (child && child->type() == DecoType)
        return;
    // Decoration elements stay on top of everything else.
    const BRDElementList decos = childrenWithType(DecoType, false);
    // The decos list above holds the elements alive while they are out of the tree.
    removeAllChildrenWithType(DecoType);
    for (const BRDElementPtr &deco : decos)
        addChild(deco);
}

void BRDElement::insertChild(const BRDElementPtr &child, int index)
{
    if (!child)
        return;
    if (!m_children)
        m_children.emplace();
    // An index below 0 inserts at the front and one beyond the end appends. Decorations are not
    // moved, so the index decides the stacking.
    m_children->insert(std::clamp(index, 0, int(m_children->size())), child);
    child->setParent(this);
}

void BRDElement::removeChildAtIndex(int index)
{
    if (index < 0 || index >= numberOfChildren())
        return;
    // This pointer keeps the child alive until the end of the method. Its parent is cleared before
    // it marks itself edited, so the mark does not climb from there; this element marks itself
    // below.
    const BRDElementPtr child = m_children->at(index);
    child->setParent(nullptr);
    m_children->removeAt(index);
    setEdited(true);
}

void BRDElement::removeAllChildren()
{
    if (m_children)
        m_children->clear();
}

void BRDElement::removeAllChildrenWithType(int type)
{
    // Runs from the end, so that a removal does not shift the children still to be looked at.
    for (int index = numberOfChildren() - 1; index >= 0; --index) {
        if (m_children->at(index)->type() == type)
            removeChildAtIndex(index);
    }
}

// Puts newChild in the very place of oldChild, so the stacking order stays. indexOfElement gives
// NotFound for a null oldChild, so both pointers are covered by the check, and a refused call
// changes nothing.
void BRDElement::replaceChild(const BRDElementPtr &oldChild, const BRDElementPtr &newChild,
                              bool useOldCenterPosition)
{
    const int index = indexOfElement(oldChild.get());
    if (index == NotFound || !newChild) {
        LMLogError("replaceChild: element is not a child of %@", typeName());
        return;
    }
    if (useOldCenterPosition)
        newChild->setCenter(oldChild->center());
    // Gives empty picture frames in the new child their photo elements before it joins the tree.
    newChild->createPhotoElements();
    oldChild->setParent(nullptr);
    newChild->setParent(this);
    (*m_children)[index] = newChild;
    // Linking the new child at most raises the flag of this element on the way up, without a post
    // from it, so listeners of this element are told here, once the list is complete.
    NotificationCenter::defaultCenter()->post(WasEditedNotification, this, {{EditedKey, true}});
}

void BRDElement::setIndexOfChild(const BRDElementPtr &child, int index)
{
    const int current = indexOfElement(child.get());
    if (current == NotFound)
        return;
    // The index counts in the list without the child: in [A, B, C], moving A to 2 leaves [B, C]
    // and gives [B, C, A]. reOrderTextElements then puts labels last, so a child may end at
    // another index than the one asked for.
    m_children->removeAt(current);
    m_children->insert(std::clamp(index, 0, int(m_children->size())), child);
    reOrderTextElements();
}

// Splits the children into labels and others and joins them again, labels last, with the order
// inside both groups kept. Decorations count among the others here.
void BRDElement::reOrderTextElements()
{
    if (!m_children)
        return;
    BRDElementList others;
    BRDElementList labels;
    for (const BRDElementPtr &child : *m_children)
        (child->type() == LabelType ? labels : others).append(child);
    *m_children = others + labels;
}

// Compares addresses, not contents: an equal copy of a child is not found. A null child gives
// NotFound.
int BRDElement::indexOfElement(const BRDElement *child) const
{
    if (!child || !m_children)
        return NotFound;
    for (int index = 0; index < m_children->size(); ++index) {
        if (m_children->at(index).get() == child)
            return index;
    }
    return NotFound;
}

// With deep, a child comes before its own descendants, which gives tree order. The element itself
// is not part of the result.
BRDElementList BRDElement::childrenWithType(int type, bool deep) const
{
    BRDElementList result;
    for (const BRDElementPtr &child : children()) {
        if (child->type() == type)
            result.append(child);
        if (deep)
            result.append(child->childrenWithType(type, true));
    }
    return result;
}

// ---- Photos and frames

BRDElementPtr BRDElement::photoElement() const
{
    // Checks the picture type and that there is exactly one child, but not the type of that child,
    // so callers that need a photo cast the result.
    if (m_type == PictureType && numberOfChildren() == 1)
        return m_children->first();
    return nullptr;
}

QList<BRDPhotoElementPtr> BRDElement::allPhotoElements() const
{
    QList<BRDPhotoElementPtr> result;
    collectPhotos(result);
    return result;
}

// A picture with one child ends the descent on its branch. A photo that stands directly in another
// kind of element, as a background does, is not collected, so distributing or counting photos
// leaves backgrounds out.
void BRDElement::collectPhotos(QList<BRDPhotoElementPtr> &into) const
{
    if (const BRDElementPtr photo = photoElement()) {
        if (auto asPhoto = std::dynamic_pointer_cast<BRDPhotoElement>(photo))
            into.append(asPhoto);
        return;
    }
    for (const BRDElementPtr &child : children())
        into.append(child->allPhotoElements());
}

BRDPhotoElementPtr BRDElement::backgroundPhotoElement() const
{
    for (const BRDElementPtr &child : children()) {
        if (child->type() == PhotoType)
            return std::dynamic_pointer_cast<BRDPhotoElement>(child);
    }
    return nullptr;
}

void BRDElement::createBackgroundPhotoElement()
{
    if (!m_children)
        m_children.emplace();
    BRDPhotoElementPtr photo = BRDPhotoElement::create();
    photo->setBackgroundImage(true);
    // The photo goes in behind as many children as there are cut areas: with two of them at the
    // front it gets index 2 and lies beneath the content that follows.
    const int index = int(childrenWithType(CutAreaType, false).size());
    m_children->insert(index, photo);
    photo->setParent(this);
}

void BRDElement::setBackgroundPhotoElement(const BRDPhotoElementPtr &photo)
{
    // Creating the element first settles its place in the list; a given photo then takes over that
    // place. With a null photo an existing background stays, and a missing one is created.
    if (!backgroundPhotoElement())
        createBackgroundPhotoElement();
    if (!photo)
        return;
    photo->setBackgroundImage(true);
    const int index = indexOfElement(backgroundPhotoElement().get());
    if (index == NotFound)
        return;
    (*m_children)[index] = photo;
    photo->setParent(this);
}

// Gives each picture without children a new photo element, down the whole tree. A picture that
// already has a child is left as it is, so calling this twice adds nothing more.
void BRDElement::createPhotoElements()
{
    if (m_type == PictureType && numberOfChildren() == 0)
        addChild(BRDPhotoElement::create());
    for (const BRDElementPtr &child : children())
        child->createPhotoElements();
}

// Takes the photo out of pictures that hold one, whether or not it shows an image.
// createPhotoElements can put new ones in afterwards. Nothing is marked edited.
void BRDElement::stripPhotoElements()
{
    if (m_type == PictureType && numberOfChildren() == 1 && m_children->first()->type() == PhotoType) {
        m_children->clear();
        return;
    }
    for (const BRDElementPtr &child : children())
        child->stripPhotoElements();
}

void BRDElement::setPhotoElements(QList<BRDPhotoElementPtr> &photos, bool byCopy, bool merge)
{
    distributePhotos(photos, byCopy, merge);
}

// Walks the tree in order, and each picture it meets takes the first photo from the list. With
// three pictures and two photos the third picture keeps what it has; with five photos, two are
// left in the list for the caller.
void BRDElement::distributePhotos(QList<BRDPhotoElementPtr> &photos, bool byCopy, bool merge)
{
    if (photos.isEmpty())
        return;
    if (m_type == PictureType) {
        const BRDPhotoElementPtr photo = photos.first();
        if (numberOfChildren() == 1) {
            const auto current = std::dynamic_pointer_cast<BRDPhotoElement>(m_children->first());
            // The list is emptied before setPhotoZoom below, so that call finds no photo and just
            // stores the zoom. The old photo lives on in current until it is merged.
            m_children->clear();
            if (merge && current) {
                // A photo without frame keeps this frame's zoom rather than a zoom of 0.
                if (const BRDElement *oldFrame = photo->parent())
                    setPhotoZoom(oldFrame->photoZoom());
                const BRDPhotoElementPtr merged = photo->mergeWithOtherPhotoElement(current);
                addChildByCopy(merged, byCopy);
                // fitInParent has to follow addChildByCopy, which sets the parent it fits into.
                merged->fitInParent();
                photos.removeFirst();
                return;
            }
        }
        // Reached for a picture without a single child, without merging, or when the child was not
        // a photo.
        addChildByCopy(photo, byCopy);
        photo->fitInParent();
        photos.removeFirst();
        return;
    }
    for (const BRDElementPtr &child : children()) {
        if (photos.isEmpty())
            break;
        child->distributePhotos(photos, byCopy, merge);
    }
}

// Without photos the answer is false, whereas hasOnlyEmptyPhotoElements then answers true.
bool BRDElement::hasEmptyPhotoElements() const
{
    const QList<BRDPhotoElementPtr> photos = allPhotoElements();
    return std::any_of(photos.begin(), photos.end(), [](const BRDPhotoElementPtr &photo) { return photo->isEmpty(); });
}

bool BRDElement::hasOnlyEmptyPhotoElements() const
{
    const QList<BRDPhotoElementPtr> photos = allPhotoElements();
    return std::all_of(photos.begin(), photos.end(), [](const BRDPhotoElementPtr &photo) { return photo->isEmpty(); });
}

namespace {
// The labels at or below the element, in tree order.
QList<BRDTextElement *> labelsInTree(const BRDElement &element)
{
    QList<BRDTextElement *> labels;
    // childrenWithType leaves out the element it is called on, so a label asked about itself has
    // to be added here.
    if (element.type() == BRDElement::LabelType) {
        if (auto *label = dynamic_cast<BRDTextElement *>(const_cast<BRDElement *>(&element)))
            labels.append(label);
    }
    for (const BRDElementPtr &child : element.childrenWithType(BRDElement::LabelType, true)) {
        if (auto *label = dynamic_cast<BRDTextElement *>(child.get()))
            labels.append(label);
    }
    return labels;
}
} // namespace

bool BRDElement::hasIllegalTextElements() const
{
    const QList<BRDTextElement *> labels = labelsInTree(*this);
    return std::any_of(labels.begin(), labels.end(), [](const BRDTextElement *label) { return label->hasIllegalCharacters(); });
}

QStringList BRDElement::allTextualContents() const
{
    QStringList contents;
    for (const BRDTextElement *label : labelsInTree(*this)) {
        if (!label->contents().isEmpty())
            contents.append(label->contents());
    }
    return contents;
}

// Texts are matched to labels by position, empty labels included. The shorter list sets the end:
// surplus texts are dropped and surplus labels keep their contents.
void BRDElement::setTextualContents(const QStringList &contents)
{
    const QList<BRDTextElement *> labels = labelsInTree(*this);
    for (qsizetype i = 0; i < std::min(labels.size(), contents.size()); ++i)
        labels.at(i)->setContents(contents.at(i));
}

// An element without children counts as empty, since there is nothing in it that is not.
bool BRDElement::isEmpty() const
{
    const BRDElementList list = children();
    return std::all_of(list.begin(), list.end(), [](const BRDElementPtr &child) { return child->isEmpty(); });
}

// Clears the photo of a picture; other elements with content are left as they are here.
void BRDElement::clearContent()
{
    if (isEmpty())
        return;
    if (const BRDElementPtr photo = photoElement())
        photo->clearContent();
}

// The zoom is stored in any case. A photo that has an image is marked edited, and a zoom of
// exactly 1 also fits it into the frame again.
void BRDElement::setPhotoZoom(float zoom)
{
    m_photoZoom = zoom;
    const auto photo = std::dynamic_pointer_cast<BRDPhotoElement>(photoElement());
    if (!photo || photo->imagePath().isEmpty())
        return;
    if (zoom == 1.0f)
        photo->fitInParent();
    photo->setEdited(true);
}

// ---- Cut areas

bool BRDElement::hasCutAreaElements() const
{
    return !childrenWithType(CutAreaType, false).isEmpty();
}

// The one table of cut area names; cutAreaTypeForTagName searches it from 1 to 5, so a new number
// here needs a larger bound there.
QString BRDElement::cutAreaTagNameForType(int type)
{
    switch (type) {
    case 1: return QStringLiteral("cover_front");
    case 2: return QStringLiteral("cover_back");
    case 3: return QStringLiteral("cover_spine");
    case 4: return QStringLiteral("inner_left");
    case 5: return QStringLiteral("inner_right");
    default: return {};
    }
}

int BRDElement::cutAreaTypeForTagName(const QString &name)
{
    for (int type = 1; type <= 5; ++type) {
        if (cutAreaTagNameForType(type) == name)
            return type;
    }
    return 0;
}

// Looks among the direct children and returns the first match. A number without a name is logged,
// while a missing cut area gives null silently.
BRDElementPtr BRDElement::cutAreaElementForType(int type) const
{
    const QString tagName = cutAreaTagNameForType(type);
    if (tagName.isEmpty()) {
        consoleLog(platform::format("BRDElement - cutAreaTagNameForType not found for type %d", type));
        return nullptr;
    }
    for (const BRDElementPtr &child : childrenWithType(CutAreaType, false)) {
        if (child->attributeForKey(kCutAreaTypeKey).toString() == tagName)
            return child;
    }
    return nullptr;
}

// ---- Flags

void BRDElement::setHidden(bool hidden)
{
    m_hidden = hidden;
    for (const BRDElementPtr &child : children())
        child->setHidden(hidden);
}

void BRDElement::setSnapsToImageRect(bool snaps)
{
    m_snapToImageRect = snaps;
    for (const BRDElementPtr &child : children())
        child->setSnapsToImageRect(snaps);
}

namespace {
// Counts calls of setEdited so that tests can measure how much of a tree is walked. Relaxed order
// is enough because nothing else depends on the count.
std::atomic<qint64> g_editedVisits{0};
} // namespace

qint64 BRDElement::editedVisitsForTests()
{
    return g_editedVisits.load(std::memory_order_relaxed);
}

// The children are visited before the comparison, since they may differ from an element whose own
// flag already matches. A call therefore costs a walk over the whole subtree even when nothing
// changes.
void BRDElement::setEdited(bool edited)
{
    g_editedVisits.fetch_add(1, std::memory_order_relaxed);
    for (const BRDElementPtr &child : children())
        child->setEdited(edited);
    // A child that changed in the loop above has already set this flag through
    // propagateUpwardsEdited. The element then leaves here, and the post came from the child.
    if (m_isEdited == edited)
        return;
    m_isEdited = edited;
    // Listeners are called before the ancestors get the flag.
    NotificationCenter::defaultCenter()->post(WasEditedNotification, this, {{EditedKey, edited}});
    propagateUpwardsEdited(edited);
}

// Sets the flags up to the root without posting, so one change does not cause a notification per
// ancestor.
void BRDElement::propagateUpwardsEdited(bool edited)
{
    for (BRDElement *element = this; element; element = element->parent())
        element->m_isEdited = edited;
}

// ---- Permissions

void BRDElement::makeFixed(int state)
{
    // The state decides in allowsChanging: -1 allows changes whatever the attributes say, 1 or
    // more forbids them, and other values leave it to the type and the attribute. Children get the
    // same state.
    m_allFixed = state;
    for (const BRDElementPtr &child : children())
        child->makeFixed(state);
}

bool BRDElement::allowsChanging() const
{
    if (m_allFixed == -1)
        return true;
    if (m_allFixed >= 1)
        return false;
    if (m_type == DecoType)
        return false;
    return attributevalue::intValue(attributeForKey(kFixedKeyElement)) != 1;
}

// The search starts with the element itself, so a print element finds itself. Null means there is
// no print above.
BRDElement *BRDElement::nearestPrintElement() const
{
    for (BRDElement *element = const_cast<BRDElement *>(this); element; element = element->parent()) {
        if (element->type() == PrintType)
            return element;
    }
    return nullptr;
}

// Stricter than allowsChanging: a fixed position forbids removal, and so does a nearest print that
// may not be changed or has a fixed layout. A print does not ask itself a second time.
bool BRDElement::allowsRemoving() const
{
    if (!allowsChanging())
        return false;
    const QString fixedPosition = attributeForKey(kFixedPositionKey).toString();
    if (fixedPosition == QLatin1String("1") || fixedPosition == QLatin1String("True"))
        return false;
    const BRDElement *print = nearestPrintElement();
    if (print && print != this) {
        if (!print->allowsChanging() || BRDPrintElement::hasFixedLayout(*print))
            return false;
    }
    return true;
}

bool BRDElement::allowsManipulation() const
{
    return allowsRemoving();
}

// ---- User manipulation

QRectF BRDElement::turnedBoundingBox(const QRectF &rect) const
{
    // At 90 degrees a 40 x 20 frame around (50, 50), with its corner at (30, 40), gives a 20 x 40
    // box with its corner at (40, 30).
    return coordinateTransform().mapRect(rect);
}

void BRDElement::moveBy(QPointF vector)
{
    const BRDElement *parentElement = parent();
    if (m_type == PageType || m_type == PrintType || !parentElement)
        return;
    // Remembered before the collision test, which may change even a zero vector: an element that
    // stands outside its parent is pushed back in. Such a correction alone does not mark the
    // element edited.
    const bool requested = !vector.isNull();
    collisionTestForRect(frame(), vector, parentElement->size());
    const QPointF newCenter = m_center + vector;
    if (newCenter == m_center)
        return;
    setCenter(newCenter);
    if (requested)
        setEdited(true);
}

// Shortens the vector in place so that the turned box stays inside the parent. A box from 10 to 40
// in a parent 100 wide that is to move by 80 moves by 60. The far edges are checked last, so a box
// larger than the parent lines up with its right and bottom borders.
void BRDElement::collisionTestForRect(const QRectF &rect, QPointF &vector, QSizeF parentSize) const
{
    const QRectF box = turnedBoundingBox(rect);
    if (box.left() + vector.x() < 0.0)
        vector.setX(-box.left());
    if (box.top() + vector.y() < 0.0)
        vector.setY(-box.top());
    if (box.right() + vector.x() > parentSize.width())
        vector.setX(parentSize.width() - box.right());
    if (box.bottom() + vector.y() > parentSize.height())
        vector.setY(parentSize.height() - box.bottom());
}

QSizeF BRDElement::minimumResizeSize(QSizeF minimum, bool freeResizing) const
{
    if (!freeResizing) {
        // Brings the minimum to the element's ratio, width leading: for an element of 20 x 40 the
        // 10 x 3 becomes 10 x 20.
        const QPointF scaled = vectorWithRatioOfSize(QPointF(minimum.width(), minimum.height()), m_size, false);
        minimum = QSizeF(scaled.x(), scaled.y());
    }
    const auto *picture = dynamic_cast<const BRDPictureElement *>(this);
    if (!picture)
        return minimum;
    for (const BREffectPtr &effect : picture->effects()) {
        // Each effect starts from the minimum the one before it left. The height is raised to the
        // effect's minimum, a maximum height of 0 sets no cap, and the width follows from the
        // ratio. With an effect minimum of 20 x 10 and a ratio of 1.5, a height of 10 gives a
        // width of 15; that is too narrow, so it becomes 20 x 13.33.
        const double ratio = effect->effectImageRatioForImageSize(minimum);
        const QSizeF effectMinimum = effect->minSizeMM();
        const QSizeF effectMaximum = effect->maxSizeMM();
        minimum.setHeight(std::max(minimum.height(), effectMinimum.height()));
        if (effectMaximum.height() > 0.0 && effectMaximum.height() < minimum.height())
            minimum.setHeight(effectMaximum.height());
        minimum.setWidth(minimum.height() * ratio);
        if (minimum.width() < effectMinimum.width() && ratio > 0.0) {
            minimum.setWidth(effectMinimum.width());
            minimum.setHeight(effectMinimum.width() / ratio);
        }
    }
    return minimum;
}

// Limits the drag vector of a knob; false for a knob that moves nothing.
bool BRDElement::limitKnobVector(int knob, QPointF &v, QSizeF m, bool advancedMode) const
{
    // A knob's move is limited twice: first so that the element does not shrink below m, then so
    // that the dragged edge stays in the parent, which has the last word. s is the element's size,
    // p the parent's and r the frame. The caller must have made sure there is a parent.
    const QSizeF s = m_size;
    const QSizeF p = parent()->size();
    const QRectF r = frame();
    double dx = v.x();
    double dy = v.y();
    switch (knob) {
    case LowXLowYKnob:
        // Positive moves shrink the element here and negative ones grow it. With a left edge at
        // 20, a width of 50 and a minimum of 10, dx ends between -20 and 40.
        dy = std::min(dy, s.height() - m.height());
        dx = std::min(dx, s.width() - m.width());
        dx = std::max(dx, -r.left());
        dy = std::max(dy, -r.top());
        break;
    case HighXLowYKnob: {
        const QRectF box = turnedBoundingBox(r);
        dy = std::min(dy, s.height() - m.height());
        dx = std::max(dx, m.width() - s.width());
        dx = std::min(dx, p.width() - box.right());
        if (box.top() + dy < 0.0)
            dy = -r.top();
        break;
    }
    case LowXHighYKnob:
        dy = std::max(dy, m.height() - s.height());
        dx = std::min(dx, s.width() - m.width());
        dx = std::max(dx, -r.left());
        dy = std::min(dy, p.height() - r.bottom());
        break;
    case HighXHighYKnob:
        dy = std::max(dy, m.height() - s.height());
        dx = std::max(dx, m.width() - s.width());
        // At the right border the height must not go on growing while the width is held, so
        // outside the advanced mode the downward move stops too.
        if (dx > p.width() - r.right()) {
            dx = p.width() - r.right();
            if (!advancedMode)
                dy = 0.0;
        }
        dy = std::min(dy, p.height() - r.bottom());
        break;
    case LowYKnob:
        // An edge knob moves its own edge; the movement along that edge is dropped.
        dx = 0.0;
        dy = std::min(dy, s.height() - m.height());
        dy = std::max(dy, -r.top());
        break;
    case HighYKnob:
        dx = 0.0;
        dy = std::max(dy, m.height() - s.height());
        dy = std::min(dy, p.height() - r.bottom());
        break;
    case LowXKnob:
        dy = 0.0;
        dx = std::min(dx, s.width() - m.width());
        dx = std::max(dx, -r.left());
        break;
    case HighXKnob:
        dy = 0.0;
        dx = std::max(dx, m.width() - s.width());
        dx = std::min(dx, p.width() - r.right());
        break;
    default:
        return false;
    }
    v = QPointF(dx, dy);
    return true;
}

void BRDElement::resizeByMovingKnob(int knob, QPointF vector, bool advancedMode)
{
    // 1. and 2. Only an element with a parent resizes; edge knobs and the advanced mode resize freely.
    if (!parent())
        return;
    // The range check relies on the four edge knobs lying next to each other in the enumeration,
    // from LowYKnob to HighXKnob.
    const bool freeResizing = advancedMode || (knob >= LowYKnob && knob <= HighXKnob);
    // 3. and 4. Keep the ratio unless free, and find the smallest size.
    if (!freeResizing)
        vector = vectorWithRatioOfSize(vector, m_size, knob == LowXHighYKnob);
    const QSizeF minimum = minimumResizeSize(kMinimumResizeSize, freeResizing);
    // 5. Limit the knob's move and apply it to the edges it drags.
    if (!limitKnobVector(knob, vector, minimum, advancedMode))
        return;
    // Dragging a low edge by a negative amount makes the element larger, so the vector is
    // subtracted for the low edges and added for the high ones.
    const bool movesLowX = knob == LowXLowYKnob || knob == LowXHighYKnob || knob == LowXKnob;
    const bool movesLowY = knob == LowXLowYKnob || knob == HighXLowYKnob || knob == LowYKnob;
    const double width = m_size.width() + (movesLowX ? -vector.x() : vector.x());
    const double height = m_size.height() + (movesLowY ? -vector.y() : vector.y());
    QSizeF newSize(width, height);
    // Half the move goes to the center, which keeps the opposite edge in place: 40 x 20 around
    // (50, 50), dragged by (10, 5) at HighXHighYKnob, becomes 50 x 25 around (55, 52.5), and the
    // left edge stays at 30.
    QPointF newCenter = m_center + vector / 2.0;
    // 6. Keep the aspect ratio unless resizing is free.
    if (!freeResizing && m_size.width() > 0.0 && m_size.height() > 0.0) {
        // The limits above may have capped one direction alone. The longer side then sets the
        // other: with a ratio of 2, 46 x 25 becomes 46 x 23.
        const double ratio = m_size.width() / m_size.height();
        if (newSize.width() > newSize.height())
            newSize.setHeight(newSize.width() / ratio);
        else
            newSize.setWidth(newSize.height() * ratio);
    }
    // 7. Let the element refuse the new size.
    if (!allowsUserManipulationToSize(newSize, newCenter))
        return;
    // 8. Apply only a real change.
    if (newCenter == m_center && newSize == m_size)
        return;
    setCenter(newCenter);
    setSizeByUserManipulation(newSize);
    LMLogDebug("new size %@ new center %@ theVector %@ Minimum Size %@", describeSize(newSize),
               describePoint(newCenter), describePoint(vector), describeSize(minimum));
    if (const auto photo = std::dynamic_pointer_cast<BRDPhotoElement>(photoElement()))
        photo->fitInParent();
    // setCenter and setSize do not mark the element, so this is done once the new geometry is
    // complete.
    setEdited(true);
}

// Checks the unturned rectangle against the parent and may correct the center, which is why it
// comes by reference. Without a parent, or with one of zero size, there is nothing to check
// against.
bool BRDElement::allowsUserManipulationToSize(QSizeF size, QPointF &center) const
{
    const BRDElement *parentElement = parent();
    if (!parentElement || isZeroSize(parentElement->size()))
        return true;
    const QSizeF p = parentElement->size();
    const QRectF own(center.x() - size.width() / 2.0, center.y() - size.height() / 2.0, size.width(),
                     size.height());
    if (own.left() >= 0.0 && own.top() >= 0.0 && own.right() <= p.width() && own.bottom() <= p.height())
        return true;
    consoleLog(platform::format("allowsUserManipulationToSize : ownRect outside: %@", describeRect(own)));
    // Over the left border, an element narrower than its parent is centered across it instead of
    // refused: 60 wide around 25 starts at -5, so in a parent 100 wide the center moves to 50.
    if (own.left() < 0.0 && own.width() < p.width()) {
        center.setX(p.width() / 2.0);
        return true;
    }
    return false;
}

void BRDElement::setSizeByUserManipulation(QSizeF size)
{
    setSize(size);
}

// Finds how far the element can grow around its present center with its ratio kept. The first
// factor fits the size into the parent; the checks below lower it wherever the turned box reaches
// beyond the plain frame.
QSizeF BRDElement::maximumSize() const
{
    const BRDElement *parentElement = parent();
    if (!parentElement || isZeroSize(parentElement->size()))
        return kUnlimitedSize;
    // Without this return the factor would divide by zero.
    if (m_size.width() <= 0.0 || m_size.height() <= 0.0)
        return m_size;
    const QSizeF p = parentElement->size();
    const QPointF c = m_center;
    const QRectF r = frame();
    const QRectF box = turnedBoundingBox(r);
    double factor = std::min(p.width() / m_size.width(), p.height() / m_size.height());
    // In a parent of 100 x 100, 40 x 20 around (50, 70) at 90 degrees reaches down to 90, with 30
    // left to the border from the center and 20 in use. That allows a factor of 1.5, hence 60 x
    // 30. The divisor cannot be 0, since the box reaches beyond the frame and so beyond the
    // center.
    if (box.bottom() > r.bottom()) {
        factor = std::min(factor, (p.height() - c.y()) / (box.bottom() - c.y()));
        LMLogDebug("factor change NSMaxY: min %f, maxy par %f maxy own %f centery %f factor new %f",
                   (p.height() - c.y()) / (box.bottom() - c.y()), p.height(), box.bottom(), c.y(), factor);
    }
    if (box.top() < r.top()) {
        factor = std::min(factor, c.y() / (c.y() - box.top()));
        LMLogDebug("factor change NSMinY: min %f, miny par %f miny own %f centery %f factor new %f",
                   c.y() / (c.y() - box.top()), 0.0, box.top(), c.y(), factor);
    }
    if (box.right() > r.right()) {
        factor = std::min(factor, (p.width() - c.x()) / (box.right() - c.x()));
        LMLogDebug("factor change NSMaxX: min %f, maxx par %f maxx own %f centerx %f factor new %f",
                   (p.width() - c.x()) / (box.right() - c.x()), p.width(), box.right(), c.x(), factor);
    }
    if (box.left() < r.left()) {
        factor = std::min(factor, c.x() / (c.x() - box.left()));
        LMLogDebug("factor change NSMinX: min %f, minx par %f minx own %f centerx %f factor new %f",
                   c.x() / (c.x() - box.left()), 0.0, box.left(), c.x(), factor);
    }
    return m_size * factor;
}

// Takes the larger width and the larger height separately, over the element and its direct
// children: 100 x 50 with a child of 80 x 60 gives 100 x 60. Photos do not count.
QSizeF BRDElement::effectiveSize() const
{
    QSizeF result = m_size;
    for (const BRDElementPtr &child : children()) {
        if (child->type() == PhotoType)
            continue;
        result.setWidth(std::max(result.width(), child->size().width()));
        result.setHeight(std::max(result.height(), child->size().height()));
    }
    return result;
}

float BRDElement::rotationDeltaForPoint(QPointF viewPoint) const
{
    const QRectF d = m_drawingRect;
    const QPointF m = d.center();
    // The second term is the direction from the center to the top-right corner, with y pointing
    // down, so pointing at that corner means no turn. In a square rectangle the corner lies at -45
    // degrees, and a point straight to the right gives 45. The difference is not wrapped to one
    // turn.
    return float(std::atan2(viewPoint.y() - m.y(), viewPoint.x() - m.x()) - std::atan2(-d.height(), d.width()));
}

void BRDElement::rotateForMousePoint(QPointF viewPoint, std::optional<Qt::KeyboardModifiers> modifiers)
{
    float angle = rotationDeltaForPoint(viewPoint);
    // Within 2 degrees of a multiple of 45 the angle snaps: 47 becomes 45, 88 becomes 90 and 50
    // stays. Holding Alt, or passing no modifiers, turns snapping off.
    if (modifiers && !modifiers->testFlag(Qt::AltModifier)) {
        const int degrees = angleRadToDegrees(angle);
        const int rest = degrees % 45;
        if (rest <= 2 || rest >= 43) {
            const int step = rest <= 2 ? degrees / 45 : degrees / 45 + 1;
            // The remainder turns a full circle into 0: 359 degrees gives step 8, hence 360 and
            // then 0.
            angle = degreesToAngleRad((step * 45) % 360);
        }
    }
    if (angle != m_rotationAngle) {
        setAngle(angle);
        setEdited(true);
    }
}

QTransform BRDElement::coordinateTransform() const
{
    QTransform transform;
    // The steps apply to a point from the last to the first: center to the origin, turn, back
    // again. The center therefore stays where it is.
    transform.translate(m_center.x(), m_center.y());
    transform.rotateRadians(m_rotationAngle);
    transform.translate(-m_center.x(), -m_center.y());
    return transform;
}

// Besides returning the matrix this stores it, and drawingBounds uses the one from the latest
// call. At angle 0 there is no matrix and nothing is stored.
std::optional<QTransform> BRDElement::rotationTransformForRect(const QRectF &rect)
{
    if (m_rotationAngle == 0.0f)
        return std::nullopt;
    const QPointF middle = rect.center();
    QTransform transform;
    transform.translate(middle.x(), middle.y());
    transform.rotateRadians(m_rotationAngle);
    transform.translate(-middle.x(), -middle.y());
    m_rotationTransform = transform;
    return transform;
}

QRectF BRDElement::drawingBounds() const
{
    return m_rotationTransform ? m_rotationTransform->mapRect(m_drawingRect) : m_drawingRect;
}

// Note the parameter order: highY comes before lowY. Touching the borders counts as inside.
bool BRDElement::inCutRect(float lowX, float highX, float highY, float lowY) const
{
    QRectF rect = frame();
    const int degrees = angleDegrees();
    if (degrees == 90 || degrees == 270) {
        LMLogDebug("Element is rotated 90 degrees");
        // A quarter turn swaps the sides: 40 x 20 around (50, 50) is tested as 20 x 40. Other
        // angles are logged and tested with the unturned frame.
        const QSizeF turned = m_size.transposed();
        rect = QRectF(m_center.x() - turned.width() / 2.0, m_center.y() - turned.height() / 2.0,
                      turned.width(), turned.height());
    } else if (degrees != 0) {
        LMLogError("Angle not zero and not 90 or 270 not supported in cut areas!");
    }
    return rect.left() >= lowX && rect.right() <= highX && rect.top() >= lowY && rect.bottom() <= highY;
}

// ---- Sorting

int LM_elementSort(const BRDElement *a, const BRDElement *b, const QVariantMap &context)
{
    // Photos are compared by the frames that hold them, because their own position is relative to
    // that frame.
    if (context.value(QStringLiteral("parent")).toBool()) {
        a = a ? a->parent() : nullptr;
        b = b ? b->parent() : nullptr;
    }
    // With an element or a needed parent missing, the two count as equal.
    if (!a || !b)
        return 0;
    // Without byx the order is top to bottom and then left to right; with it, the two are
    // exchanged. Positions are compared exactly, so a small offset in the first direction already
    // decides.
    const bool byX = context.value(QStringLiteral("byx")).toBool();
    const QRectF ra = a->frame();
    const QRectF rb = b->frame();
    const double primaryA = byX ? ra.left() : ra.top();
    const double primaryB = byX ? rb.left() : rb.top();
    if (primaryA != primaryB)
        return primaryA < primaryB ? -1 : 1;
    const double secondaryA = byX ? ra.top() : ra.left();
    const double secondaryB = byX ? rb.top() : rb.left();
    if (secondaryA != secondaryB)
        return secondaryA < secondaryB ? -1 : 1;
    return 0;
}

void BRDElement::sortElements(BRDElementList &elements, bool byX)
{
    const QVariantMap context{{QStringLiteral("byx"), byX}, {QStringLiteral("parent"), false}};
    // A stable sort keeps elements at the same position in the order they came.
    std::stable_sort(elements.begin(), elements.end(), [&](const BRDElementPtr &a, const BRDElementPtr &b) {
        return LM_elementSort(a.get(), b.get(), context) < 0;
    });
}

void BRDElement::sortPhotoElements(QList<BRDPhotoElementPtr> &photos, bool byX)
{
    const QVariantMap context{{QStringLiteral("byx"), byX}, {QStringLiteral("parent"), true}};
    std::stable_sort(photos.begin(), photos.end(), [&](const BRDPhotoElementPtr &a, const BRDPhotoElementPtr &b) {
        return LM_elementSort(a.get(), b.get(), context) < 0;
    });
}

// ---- Description

QString BRDElement::descriptionLine(const QString &indent) const
{
    // The count is read through a weak pointer, so that asking does not raise it.
    return platform::format("\n%@rc:%d p:%d t:%@ %@ %@\n", indent, int(weak_from_this().use_count()),
                            qulonglong(quintptr(parent())), typeName(), describePoint(m_center),
                            describeSize(m_size));
}

QString BRDElement::descriptionWithLevel(int level) const
{
    QString text = descriptionLine(QString(level * 2, QLatin1Char(' ')));
    for (const BRDElementPtr &child : children())
        text += child->descriptionWithLevel(level + 1);
    return text;
}

// ---- XML and archive forms

void BRDElement::setXmlTree(const XMLTreePtr &tree)
{
    // Takes over the attributes alone, and a null tree leaves none. The members change when
    // readAttributes is called.
    setAttributes(tree ? tree->attributes() : QVariantMap());
}

// The order and the integer widths here are the archive format: decodeSequential reads the same
// fields in the same order, so a change must be made in both.
void BRDElement::encodeSequential(QDataStream &stream) const
{
    stream << m_isRotatable << float(m_center.x()) << float(m_center.y()) << float(m_size.width())
           << float(m_size.height()) << m_photoZoom << qint32(m_type) << m_rotationAngle;
    stream << quint8(m_attributes.isEmpty() ? 0 : 1);
    if (!m_attributes.isEmpty())
        stream << m_attributes;
    // A flag of its own keeps a missing list apart from an empty one.
    stream << quint8(m_children ? 1 : 0);
    if (!m_children)
        return;
    stream << quint32(m_children->size());
    for (const BRDElementPtr &child : *m_children)
        BRDArchiver::encodeElement(stream, child);
}

bool BRDElement::decodeSequential(QDataStream &stream)
{
    // The fields go into locals first, so a failed read up to the children flag leaves the element
    // as it was.
    bool rotatable = false;
    float x = 0, y = 0, width = 0, height = 0, zoom = 0, angle = 0;
    qint32 type = 0;
    quint8 hasAttributes = 0;
    stream >> rotatable >> x >> y >> width >> height >> zoom >> type >> angle >> hasAttributes;
    QVariantMap attributes;
    if (hasAttributes && !readAttributeMap(stream, attributes, 0))
        return false;
    quint8 hasChildren = 0;
    stream >> hasChildren;
    if (stream.status() != QDataStream::Ok)
        return false;
    // The members are set directly, as setCenter and setSize would add attributes that were not in
    // the archive.
    m_isRotatable = rotatable;
    m_center = QPointF(x, y);
    m_size = QSizeF(width, height);
    m_photoZoom = zoom;
    m_type = type;
    m_rotationAngle = angle;
    m_attributes = attributes;
    if (!hasChildren)
        return true;
    quint32 count = 0;
    stream >> count;
    BRDElementList children;
    // The list grows by children actually decoded, so a wrong count ends at the first child that
    // fails. The element then has its own fields but takes over none of the children.
    for (quint32 i = 0; i < count; ++i) {
        BRDElementPtr child = BRDArchiver::decodeElement(stream);
        if (!child)
            return false;
        children.append(child);
    }
    m_children = children;
    takeChildrenAsParent();
    return true;
}

void BRDElement::decodeKeyed(const KeyedArchiveCoder &coder)
{
    m_isRotatable = coder.decodeBoolForKey(QStringLiteral("rotatable"));
    m_center = coder.decodePointForKey(QStringLiteral("center"));
    m_size = coder.decodeSizeForKey(QStringLiteral("size"));
    m_photoZoom = coder.decodeFloatForKey(QStringLiteral("photoZoom"));
    m_type = coder.decodeIntForKey(QStringLiteral("type"));
    m_rotationAngle = coder.decodeFloatForKey(QStringLiteral("rotationAngle"));
    const QVariant attributes = coder.decodeObjectForKey(QStringLiteral("attributes"));
    // An entry that is not a map counts as no attributes.
    setAttributes(attributes.typeId() == QMetaType::QVariantMap ? attributes.toMap() : QVariantMap());
    BRDElementList children;
    for (const QVariant &item : coder.decodeObjectForKey(QStringLiteral("children")).toList()) {
        const BRDElementPtr child = item.value<BRDElementPtr>();
        if (!child)
            continue;
        // An element stands under one parent, once. One named again is a
        // damaged archive, and every walk of its tree would multiply.
        if (child->parent()) {
            // Gives up the whole list, not just the repeated child: m_children is not set.
            coder.reportDamage();
            return;
        }
        child->m_parent = weak_from_this(); // taken at once: the list may name it again
        children.append(child);
    }
    m_children = children;
    takeChildrenAsParent();
}

// Links the children already in the list to this element. setParent also marks them edited and
// passes that on to the ancestors.
void BRDElement::takeChildrenAsParent()
{
    for (const BRDElementPtr &child : children())
        child->setParent(this);
}
