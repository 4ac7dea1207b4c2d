#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTransform>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>

class BRDElement;
class BRDPhotoElement;
class KeyedArchiveCoder;
class QDataStream;
class XMLTree;

using BRDElementPtr = std::shared_ptr<BRDElement>;
using BRDElementList = QList<BRDElementPtr>;
using BRDPhotoElementPtr = std::shared_ptr<BRDPhotoElement>;
using XMLTreePtr = std::shared_ptr<XMLTree>;

// One node of a design tree: a type code, the raw XML attributes, a centre and
// size in millimetres in the parent's frame, a rotation and ordered children.
// The parent owns its children; a child refers back to its parent without
// owning it. Elements are touched on the main thread, except while a whole
// tree is built or loaded on one worker thread that owns it.
class BRDElement : public std::enable_shared_from_this<BRDElement>
{
public:
    enum Type : qint32 {
        PageType = 1,
        PrintType = 2,
        PictureType = 4,
        PhotoType = 8,
        LabelType = 16,
        MaskType = 32,
        CutAreaType = 64,
        DecoType = 128,
        PhotobookType = 256,
        ProductType = 512,
        AppInfoType = 1024,
        DocumentElementsType = 2048,
    };

    // Resize knobs: the edges a drag moves (0 moves none, 10 is the design view's move knob).
    enum Knob { NoKnob = 0, LowXLowYKnob, HighXLowYKnob, LowXHighYKnob, HighXHighYKnob,
                LowYKnob, HighYKnob, LowXKnob, HighXKnob };

    static constexpr int NotFound = 0x7FFFFFFF;
    static const QString WasEditedNotification; // "BRDElementWasEditedNotification"
    static const QString EditedKey;             // "Edited"

    // A plain element with the defaults (type 1, zoom 1.0, rotatable).
    static BRDElementPtr create();
    virtual ~BRDElement();
    virtual BRDElementPtr copy() const;

    // Type names
    static int typeForTypeName(const QString &name);
    static QString typeNameForType(int type);
    QString typeName() const;
    int type() const { return m_type; }
    virtual void setType(int type);

    // Geometry, in millimetres in the parent's frame; neither setter marks the element edited.
    QPointF center() const { return m_center; }
    void setCenter(QPointF center);
    QSizeF size() const { return m_size; }
    void setSize(QSizeF size);
    QRectF frame() const; // centre minus half the size to centre plus half the size
    QRectF drawingRect() const { return m_drawingRect; }
    void setDrawingRect(const QRectF &rect) { m_drawingRect = rect; }
    float angle() const { return m_rotationAngle; } // radians
    void setAngle(float radians);
    int angleDegrees() const;
    void setAngleDegrees(int degrees);

    // Attributes, kept as the XML gave them.
    QVariant attributeForKey(const QString &key) const;
    void setAttribute(const QVariant &value, const QString &key);
    void setAttributes(const QVariantMap &attributes);
    QVariantMap attributes() const { return m_attributes; }
    bool hasAttributes() const { return !m_attributes.isEmpty(); }
    // Replaces the attributes by those of an XML element node.
    virtual void setXmlTree(const XMLTreePtr &tree);
    // Derives centre, size and angle from the attributes.
    virtual void readAttributes();
    // The kind's own design XML, written inside its element before the children.
    virtual QString additionalInternalXMLContent() const { return {}; }

    // Tree; children are compared by identity.
    BRDElement *parent() const;
    void setParent(BRDElement *parent);
    // The fresh-copy flag lets kinds adapt themselves to a new parent.
    virtual void setParent(BRDElement *parent, bool byCopy);
    virtual BRDElementList children() const;
    bool hasChildrenList() const { return m_children.has_value(); }
    int numberOfChildren() const;
    virtual BRDElementPtr childAtIndex(int index) const;
    virtual void addChild(const BRDElementPtr &child);
    void insertChild(const BRDElementPtr &child, int index);
    void removeChildAtIndex(int index);
    void removeAllChildren();
    void removeAllChildrenWithType(int type);
    void replaceChild(const BRDElementPtr &oldChild, const BRDElementPtr &newChild,
                      bool useOldCenterPosition = true);
    void setIndexOfChild(const BRDElementPtr &child, int index);
    int indexOfElement(const BRDElement *child) const;
    virtual BRDElementList childrenWithType(int type, bool deep) const;
    // For a reader building a tree: appends the child as addChild does, but
    // marks nothing edited and leaves decorations where they are, so that
    // reading stays linear in the children; the reader puts the decorations
    // last once all are read (moveDecorationsLast), and answers a copy.
    void appendReadChild(const BRDElementPtr &child) { appendChild(child, false); }
    // Decorations after every other child, each group in its order: where
    // adding children one by one with addChild leaves them.
    void moveDecorationsLast();

    // Photos, frames and labels
    virtual BRDElementPtr photoElement() const;
    virtual QList<BRDPhotoElementPtr> allPhotoElements() const;
    BRDPhotoElementPtr backgroundPhotoElement() const;
    void createBackgroundPhotoElement();
    void setBackgroundPhotoElement(const BRDPhotoElementPtr &photo);
    void createPhotoElements();
    void stripPhotoElements();
    // Distributes photos into the frames in tree order; the list is consumed from the front.
    void setPhotoElements(QList<BRDPhotoElementPtr> &photos, bool byCopy, bool merge = false);
    bool hasEmptyPhotoElements() const;
    bool hasOnlyEmptyPhotoElements() const;
    // Some label at or below holds characters its font cannot show.
    bool hasIllegalTextElements() const;
    // The contents of the labels at or below, in tree order; empty labels are skipped.
    QStringList allTextualContents() const;
    // Gives the labels in tree order the texts in order, up to the shorter list.
    void setTextualContents(const QStringList &contents);
    virtual bool isEmpty() const;
    virtual void clearContent();
    float photoZoom() const { return m_photoZoom; }
    virtual void setPhotoZoom(float zoom);

    // Cut areas
    bool hasCutAreaElements() const;
    static QString cutAreaTagNameForType(int type);
    static int cutAreaTypeForTagName(const QString &name);
    BRDElementPtr cutAreaElementForType(int type) const;

    // Flags
    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected) { m_selected = selected; }
    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden); // the whole subtree
    bool snapsToImageRect() const { return m_snapToImageRect; }
    void setSnapsToImageRect(bool snaps); // the whole subtree
    bool isRotatable() const { return m_isRotatable; }
    void setRotatable(bool rotatable) { m_isRotatable = rotatable; }
    bool isEdited() const { return m_isEdited; }
    // Marks the subtree and the ancestors; posts the notification when the element's own flag changes.
    void setEdited(bool edited);
    void propagateUpwardsEdited(bool edited);
    // How many elements setEdited has visited in this run, on any thread:
    // tests read the work of reading trees of two sizes from it.
    static qint64 editedVisitsForTests();

    // Permissions: 1 all fixed, -1 all free, 0 decided by the attributes.
    int fixState() const { return m_allFixed; }
    void makeFixed(int state);
    bool allowsChanging() const;
    bool allowsRemoving() const;
    bool allowsManipulation() const;

    // User manipulation
    virtual void moveBy(QPointF vector);
    void collisionTestForRect(const QRectF &rect, QPointF &vector, QSizeF parentSize) const;
    void resizeByMovingKnob(int knob, QPointF vector, bool advancedMode);
    virtual bool allowsUserManipulationToSize(QSizeF size, QPointF &center) const;
    virtual void setSizeByUserManipulation(QSizeF size);
    virtual QSizeF maximumSize() const;
    QSizeF effectiveSize() const;
    // modifiers: the keyboard state of the mouse event, nothing when there is no event.
    void rotateForMousePoint(QPointF viewPoint, std::optional<Qt::KeyboardModifiers> modifiers);
    float rotationDeltaForPoint(QPointF viewPoint) const;
    QTransform coordinateTransform() const;
    std::optional<QTransform> rotationTransformForRect(const QRectF &rect);
    std::optional<QTransform> currentRotationTransform() const { return m_rotationTransform; }
    QRectF drawingBounds() const;
    bool inCutRect(float lowX, float highX, float highY, float lowY) const;

    // Position sort; byX picks the primary axis.
    static void sortElements(BRDElementList &elements, bool byX);
    static void sortPhotoElements(QList<BRDPhotoElementPtr> &photos, bool byX);

    QString description() const { return descriptionWithLevel(0); }
    virtual QString descriptionWithLevel(int level) const;

    // Archive forms. The sequential form is our own binary layout; the keyed
    // form is read from keyed archives of old books.
    virtual QString archiveClassName() const { return QStringLiteral("BRDElement"); }
    virtual void encodeSequential(QDataStream &stream) const;
    virtual bool decodeSequential(QDataStream &stream);
    virtual void decodeKeyed(const KeyedArchiveCoder &coder);

protected:
    BRDElement();
    // Step 2 to 5 of copying, into a fresh element of the caller's kind.
    void copyBaseInto(BRDElement &target) const;
    void addChildByCopy(const BRDElementPtr &child, bool byCopy);
    void appendChild(const BRDElementPtr &child, bool byCopy);
    void setChildrenList(const BRDElementList &children) { m_children = children; }
    void dropChildrenList() { m_children.reset(); }
    virtual QString descriptionLine(const QString &indent) const;

private:
    void distributePhotos(QList<BRDPhotoElementPtr> &photos, bool byCopy, bool merge);
    void reOrderTextElements();
    void takeChildrenAsParent();
    void collectPhotos(QList<BRDPhotoElementPtr> &into) const;
    BRDElement *nearestPrintElement() const;
    QRectF turnedBoundingBox(const QRectF &rect) const;
    QSizeF minimumResizeSize(QSizeF minimum, bool freeResizing) const;
    bool limitKnobVector(int knob, QPointF &vector, QSizeF minimum, bool advancedMode) const;

    QPointF m_center;
    QSizeF m_size{0.0, 0.0};
    QRectF m_drawingRect;
    std::optional<BRDElementList> m_children;
    std::weak_ptr<BRDElement> m_parent; // not owned
    qint32 m_type = PageType;
    bool m_selected = false;
    float m_photoZoom = 1.0f;
    qint32 m_allFixed = 0;
    bool m_isEdited = false;
    QVariantMap m_attributes;
    std::optional<QTransform> m_rotationTransform;
    bool m_snapToImageRect = false;
    bool m_isRotatable = true;
    float m_rotationAngle = 0.0f;
    bool m_hidden = false;
};

// Whole degrees brought into 0 to 359, in radians.
float degreesToAngleRad(int degrees);
// Radians in whole degrees, rounded and brought into 0 to 359.
int angleRadToDegrees(float radians);

// The comparison of the position sort: "byx" picks the axis, "parent" compares the parents.
int LM_elementSort(const BRDElement *a, const BRDElement *b, const QVariantMap &context);

Q_DECLARE_METATYPE(BRDElementPtr)
