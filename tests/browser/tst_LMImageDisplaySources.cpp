#include <QtTest>

#include "DisplayTestSupport.h"
#include "images/FakeCameraBackend.h"
#include "images/SourceTestSupport.h"

#include "browser/LMImageSortController.h"
#include "images/LMCameraDetection.h"
#include "images/LMCameraNode.h"
#include "images/LMPictureSources.h"
#include "images/LMSavedFoldersModel.h"
#include "images/LMiPhotoNode.h"

#include <QDir>
#include <QImage>

using namespace sourcetests;

namespace {
bool writeJpeg(const QString &path, const QColor &colour)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(colour);
    return image.save(path, "JPG");
}
} // namespace

// The browser with the program's own picture sources: a saved folder, the
// fixture photo library, a camera of the fake camera service and a volume of
// a fixture mount table.
class tst_LMImageDisplaySources : public QObject
{
    Q_OBJECT

private slots:
    void realSourcesReachTheGrid()
    {
        SourceHome home;
        // The folder of our own pictures.
        const QString folder = home.path() + QStringLiteral("/Holiday");
        QVERIFY(QDir().mkpath(folder));
        for (int i = 0; i < 3; ++i)
            QVERIFY(writeJpeg(folder + QStringLiteral("/Beach %1.jpg").arg(i + 1), QColor::fromHsv(i * 90, 200, 220)));
        BRPreferences::preferences()->setValue(QStringList{folder}, BRPrefsUserSourceFolders);
        // The photo library.
        const QString library = home.path() + QStringLiteral("/Pictures/iPhoto Library");
        QVERIFY(QDir().mkpath(library));
        QVERIFY(QFile::copy(testsupport::fixturePath(QStringLiteral("sources/iphoto/AlbumData.xml")),
                            library + QStringLiteral("/AlbumData.xml")));
        // A volume.
        const QString card = home.path() + QStringLiteral("/CARD");
        QVERIFY(QDir().mkpath(card));
        QVERIFY(useMountTable(home.path(), {{card, "vfat", "/dev/sdb1"}}));
        // A camera.
        FakeCameraBackend backend;
        FakeCameraBackend::Device camera{77, QStringLiteral("Fake Camera"), {}};
        camera.pictures.append({771, QStringLiteral("IMG_1.JPG"), "t", "f"});
        backend.setDevices({camera});
        LMCameraDetection cameras(&backend);

        picturesources::registerPictureSources();
        // The edition's camera entry would start the real camera service: ours stands in.
        LMImageProviderFactory::defaultFactory()->unregisterProviderClass(QStringLiteral("LMCameraDetection"));
        LMImageProviderFactory::defaultFactory()->registerProviderClass(QStringLiteral("TestCameras"),
                                                                        {[&cameras] { return &cameras; }, {}});
        QVariantList entries;
        for (const char *name : {"LMiPhotoModel", "LMSavedFoldersModel", "LMMountedDevices", "TestCameras"})
            entries << QVariantMap{{"class", QString::fromLatin1(name)}, {"enabled", true}};
        BRPreferences::preferences()->setValue(entries, BRPrefsAvailableProviders);

        FakeHost host;
        {
            LMImageDisplay display(&host);
            QAbstractItemModelTester tester(display.outlineModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
            display.awakeFromNib();
            const LMImageNode::Ptr root = display.rootNode();
            const LMImageNode::Ptr holiday = findNodeNamed(root, QStringLiteral("Holiday"));
            QVERIFY(holiday);
            QVERIFY(findNodeNamed(root, QStringLiteral("Fake Camera")));
            QVERIFY(findNodeNamed(root, QStringLiteral("CARD")));
            QVERIFY(findNodeNamed(root, QStringLiteral("Trips")));
            // The source that read last holds the selection.
            QCOMPARE(namesOf(display.selectedNodes()), QStringList{"Fake Camera"});
            QVERIFY(dynamic_cast<LMCameraNode *>(display.selectedNodes().first().get()));
            QVERIFY(!display.supportedSortingMethods().contains(LMImageSortController::SortDate));

            // An album of the library offers rating features, the folder none.
            const QModelIndex friends = display.outlineModel()->indexForNode(findNodeNamed(root, QStringLiteral("Friends")).get());
            QVERIFY(friends.isValid());
            display.outlineView()->selectionModel()->select(friends, QItemSelectionModel::ClearAndSelect);
            QVERIFY(dynamic_cast<LMiPhotoNode *>(display.selectedNodes().first().get()));
            QVERIFY(display.supportedSearchMethods().contains(1));
            QVERIFY(display.supportedSortingMethods().contains(LMImageSortController::SortRating));

            display.outlineView()->selectionModel()->select(display.outlineModel()->indexForNode(holiday.get()),
                                                            QItemSelectionModel::ClearAndSelect);
            QCOMPARE(namesOf(display.selectedNodes()), QStringList{"Holiday"});
            QVERIFY(!display.supportedSearchMethods().contains(1));
            display.prepareImagesForView(nullptr);
            QCOMPARE(display.numberOfCellsInImageView(nullptr), 3u);

            // A picture written into the folder reaches the grid.
            host.reloads.clear();
            QVERIFY(writeJpeg(folder + QStringLiteral("/Beach 4.jpg"), Qt::red));
            QTRY_VERIFY_WITH_TIMEOUT(!host.reloads.isEmpty(), 10000);
            QVERIFY(host.reloads.last().delayed);
            display.prepareImagesForView(nullptr);
            QCOMPARE(display.numberOfCellsInImageView(nullptr), 4u);
        }
        devicetype::setSystemPathsForTests({}, {});
        LMImageProviderFactory::defaultFactory()->unregisterProviderClass(QStringLiteral("TestCameras"));
    }
};

QTEST_MAIN(tst_LMImageDisplaySources)
#include "tst_LMImageDisplaySources.moc"
