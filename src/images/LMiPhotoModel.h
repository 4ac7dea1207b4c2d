#pragma once

#include "images/LMLibraryModel.h"
#include "images/LMiPhotoNode.h"

#include <QHash>
#include <QList>

#include <memory>

class BRImage;
class LMDisplayImageNode;
class LMiPhotoLibraryIndex;

// The iPhoto library source: reads "AlbumData.xml" of the library folder into
// a tree of events, albums and separators under the root titled "iPhoto",
// and reports the library's changes. Main thread, except where said.
class LMiPhotoModel : public LMLibraryModel
{
    Q_OBJECT
public:
    static inline const QString ClassName = QStringLiteral("LMiPhotoModel");
    static inline const QString ListOfRollsKey = QStringLiteral("List of Rolls");
    static inline const QString ListOfKeywordsKey = QStringLiteral("List of Keywords");

    static LMiPhotoModel *provider();
    static LMiPhotoModel *sharedModel() { return provider(); }
    // Tests make their own instances; the shared one lives for the run.
    LMiPhotoModel();
    ~LMiPhotoModel() override;

    // The library folder, found once and kept: the folder "iPhoto Library" in
    // the home folder's "Pictures", else the user setting "BRPrefsIPhotoLibraryPath".
    QString libraryPath();
    QString albumPath() const override;
    QString libraryFolder() const override { return const_cast<LMiPhotoModel *>(this)->libraryPath(); }
    static QVariantMap photoDictionary(const QVariantMap &plist);
    static QVariantList albumListFromDictionary(const QVariantMap &plist);
    static QVariantMap keywordsFromDictionary(const QVariantMap &plist);
    QVariantMap keywords() const;
    // A picture path of the library moved into the library folder found here.
    QString validatedImagePath(const QString &path) const;
    bool isImageInLibrary(const BRImage &image) const;

    void initData(const std::optional<QVariantMap> &plist) override;
    void initIPhotoData(const std::optional<QVariantMap> &plist) { initData(plist); }

    QVariantMap attributes() const override;
    QList<LMImageNode::Ptr> nodes() override;

    // The tree builder: the root (the same node on every build) with its children.
    std::shared_ptr<LMiPhotoNode> createDictionaryFromPList(const QVariantMap &plist);
    std::shared_ptr<LMiPhotoNode> cachedNodeWithIPhotoAttributes(const QVariantMap &entry);
    void resetCachedNodes() override;
    std::shared_ptr<LMiPhotoNode> appNode();
    std::shared_ptr<LMiPhotoNode> eventNode();
    // The lookups of the current property list for image records, made on
    // first use after each read; null without a property list.
    LMiPhotoLibraryIndex *libraryIndex();

private:
    LMDisplayImageNode *separator(int index);
    void placeNode(const std::shared_ptr<LMiPhotoNode> &node, const QVariantMap &entry, bool &eventsAdded);

    QString m_libraryPath;
    bool m_relocated = false;
    QHash<QString, std::shared_ptr<LMiPhotoNode>> m_nodeCache;
    std::shared_ptr<LMiPhotoNode> m_appNode;
    std::shared_ptr<LMiPhotoNode> m_eventNode;
    QList<std::shared_ptr<LMDisplayImageNode>> m_separators;
    QList<bool> m_separatorUsed;
    std::unique_ptr<LMiPhotoLibraryIndex> m_libraryIndex;
    quint64 m_libraryIndexGeneration = 0;
};
