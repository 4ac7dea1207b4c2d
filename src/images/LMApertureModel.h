#pragma once

#include "images/LMApertureNode.h"
#include "images/LMLibraryModel.h"

#include <QHash>
#include <QList>

// The Aperture library source: reads "ApertureData.xml" of the library folder
// into a tree of albums placed by their parent ids, with the projects
// gathered under one container, and reports the library's changes. Main
// thread, except where said.
class LMApertureModel : public LMLibraryModel
{
    Q_OBJECT
public:
    static inline const QString ClassName = QStringLiteral("LMApertureModel");
    static inline const QString ProjectListKey = QStringLiteral("Project List");

    static LMApertureModel *provider();
    static LMApertureModel *sharedModel() { return provider(); }
    // Tests make their own instances; the shared one lives for the run.
    LMApertureModel();
    ~LMApertureModel() override;

    // The folder "Aperture Library.aplibrary" in the home folder's "Pictures", found once.
    QString libraryPath();
    QString albumPath() const override;
    QString libraryFolder() const override { return const_cast<LMApertureModel *>(this)->libraryPath(); }
    static QVariantList albumListFromDictionary(const QVariantMap &plist);

    void initData(const std::optional<QVariantMap> &plist) override;
    void initApertureData(const std::optional<QVariantMap> &plist) { initData(plist); }

    QVariantMap attributes() const override;
    QList<LMImageNode::Ptr> nodes() override;

    // The version rule, then the tree; null without a root.
    std::shared_ptr<LMApertureNode> createDictionaryFromPList(const QVariantMap &plist);
    std::shared_ptr<LMApertureNode> parseOneDatabaseWithPList(const QVariantMap &plist);
    std::shared_ptr<LMApertureNode> nodeForAid(qlonglong albumId);
    void resetCachedNodes() override;

protected:
    void reportWillBePosted(const QVariantMap &report) override;
    bool logsRereadFailure() const override { return false; }

private:
    struct Parsed
    {
        QList<std::shared_ptr<LMApertureNode>> flat;
        std::shared_ptr<LMApertureNode> root;
        std::shared_ptr<LMApertureNode> projects;
        std::shared_ptr<LMApertureNode> events;
    };
    void reorderParsedNodes(const Parsed &parsed);

    QString m_libraryPath;
    QHash<qlonglong, std::shared_ptr<LMApertureNode>> m_nodeCache;
    // Copies of the projects shown under the projects container, by album id.
    QHash<qlonglong, std::shared_ptr<LMApertureNode>> m_projectCopies;
};
