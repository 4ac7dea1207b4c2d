#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <optional>

// Attribute keys of source nodes.
inline const QString LMNodeAlbumNameKey = QStringLiteral("AlbumName");
inline const QString LMNodeAlbumNameSmallKey = QStringLiteral("AlbumNameSmall");
inline const QString LMNodeAlbumPathKey = QStringLiteral("AlbumPath");
inline const QString LMNodeAlbumIdKey = QStringLiteral("AlbumId");
inline const QString LMNodeAlbumTypeKey = QStringLiteral("Album Type");
inline const QString LMNodeMasterKey = QStringLiteral("Master");
inline const QString LMNodeKeyPhotoKey = QStringLiteral("KeyPhotoKey");
inline const QString LMNodeIsIPhotoEventKey = QStringLiteral("isIPhotoEvent");
inline const QString LMNodeParentIdKey = QStringLiteral("ParentId");
inline const QString LMNodePathKey = QStringLiteral("path");
inline const QString LMNodeIsReadableKey = QStringLiteral("isReadable");
inline const QString LMNodeIsRemovableKey = QStringLiteral("isRemovable");
inline const QString LMNodeProviderKey = QStringLiteral("provider");
inline const QString LMNodeSharedRootKey = QStringLiteral("sharedRoot");
inline const QString LMNodeDeviceKey = QStringLiteral("device");
inline const QString LMNodePropertiesKey = QStringLiteral("properties");

// Groups ("sharedRoot") under which the source list shows top nodes.
inline const QString LMSharedRootLibraries = QStringLiteral("libraries");
inline const QString LMSharedRootFolders = QStringLiteral("folders");
inline const QString LMSharedRootShares = QStringLiteral("shares");
inline const QString LMSharedRootDevices = QStringLiteral("devices");

// A node of a picture source's tree: string-keyed attributes, ordered
// children that it owns, a non-owning parent link and a type. Main thread only.
class LMImageNode : public std::enable_shared_from_this<LMImageNode>
{
public:
    enum Type { Ordinary = 0, Separator = 1, SourceRoot = 2, Device = 3 };
    using Ptr = std::shared_ptr<LMImageNode>;

    LMImageNode() = default;
    // Children that outlive their parent lose the link to it.
    virtual ~LMImageNode();

    QVariant attributeForKey(const QString &key) const;
    void setAttribute(const QVariant &value, const QString &key);
    LMImageNode *parent() const { return m_parent; }
    virtual int nodeType() const { return m_type; }

    virtual Ptr childWithValue(const QVariant &value, const QString &key);
    // -1 when the node is no child.
    virtual int indexOfChild(const Ptr &node);
    // Null for an index out of range.
    virtual Ptr childAtIndex(int index);
    virtual int childrenCount();
    virtual const QList<Ptr> &children();
    QString descriptionWithLevel(int level) const;
    QString description() const { return descriptionWithLevel(0); }

    void setParent(LMImageNode *parent) { m_parent = parent; }
    void setType(int type) { m_type = type; }
    // Appends unless the node is already a child.
    virtual void addChild(const Ptr &node);
    // No duplicate test.
    virtual void insertChild(const Ptr &node, int index);
    virtual void removeChild(const Ptr &node);
    virtual void removeAllChildren();

    // The node's image records.
    virtual QVariantList images();
    // Whether the node has any image record. Kinds that can tell without
    // making every record answer cheaply: a source list asks it of every album.
    virtual bool hasImages() { return !images().isEmpty(); }
    const QVariantMap &attributes() const { return m_attributes; }
    // The first image record, or nothing.
    virtual std::optional<QVariantMap> keyImage();

    // An image record's "node" entry refers to its node without keeping it alive.
    static QVariant variantForNode(const Ptr &node);
    static Ptr nodeFromVariant(const QVariant &value);

protected:
    QList<Ptr> m_children;

private:
    QVariantMap m_attributes;
    LMImageNode *m_parent = nullptr;
    int m_type = Ordinary;
};

Q_DECLARE_METATYPE(std::weak_ptr<LMImageNode>)
