/*
 * Drives a whole image browser against picture sources built in a temporary home and checks what
 * the outline, the shared sort stage and the folder chooser make of them. Each test first writes
 * its folders and files, and the two that load sources also set preferences and register providers
 * before awakeFromNib() makes the display read them. After that a source is picked through the
 * outline's selection model, and prepareImagesForView() has to run before cells are counted or
 * sorted captions are read. Preferences, the provider factory and the shared sort controller
 * belong to the process, so their state outlives a single display.
 */
#include <QtTest>

#include "DisplayTestSupport.h"
#include "images/FakeCameraBackend.h"
#include "images/ImageTestSupport.h"
#include "images/SourceTestSupport.h"

#include "browser/LMImageSortController.h"
#include "images/LMCameraDetection.h"
#include "images/LMCameraNode.h"
#include "images/LMPictureSources.h"
#include "images/LMSavedFoldersModel.h"
#include "images/LMiPhotoNode.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QImage>

using namespace sourcetests;

namespace {
// Saves a small picture of one colour, 64 by 48, with the format named outright instead of taken
// from the suffix. The result of the save is passed on, so callers can stop at once when the file
// could not be written.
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
    // Follows four kinds of source from disk or fake service to outline nodes, then to the
    // selection and the cell count. The set-up comes before the display, because the sources are
    // looked up when it wakes.
    void realSourcesReachTheGrid()
    {
        SourceHome home;
        // The folder of our own pictures.
        const QString folder = home.path() + QStringLiteral("/Holiday");
        QVERIFY(QDir().mkpath(folder));
        // Hues 0, 90 and 180 give three different colours; the names run from Beach 1 to Beach 3.
        // The count of 3 cells further down rests on this loop.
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
        // The name given here is the one the outline node is later searched by.
        FakeCameraBackend::Device camera{77, QStringLiteral("Fake Camera"), {}};
        camera.pictures.append({771, QStringLiteral("IMG_1.JPG"), "t", "f"});
        backend.setDevices({camera});
        // Takes the backend by address, so the backend is declared first and is destroyed after
        // it.
        LMCameraDetection cameras(&backend);

        picturesources::registerPictureSources();
        // The edition's camera entry would start the real camera service: ours stands in.
        LMImageProviderFactory::defaultFactory()->unregisterProviderClass(QStringLiteral("LMCameraDetection"));
        // The lambda hands out the local object by reference instead of making a new one, so this
        // entry must leave the factory before the function returns. The separate name keeps it
        // apart from the edition's own entry.
        LMImageProviderFactory::defaultFactory()->registerProviderClass(QStringLiteral("TestCameras"),
                                                                        {[&cameras] { return &cameras; }, {}});
        QVariantList entries;
        // The library stands first in the list, so finding it selected later cannot come from its
        // place at the end of the list.
        for (const char *name : {"LMiPhotoModel", "LMSavedFoldersModel", "LMMountedDevices", "TestCameras"})
            entries << QVariantMap{{"class", QString::fromLatin1(name)}, {"enabled", true}};
        BRPreferences::preferences()->setValue(entries, BRPrefsAvailableProviders);

        FakeHost host;
        {
            // Lives in its own block so that the display is gone before the mount paths are reset
            // and the camera provider is taken out of the factory.
            LMImageDisplay display(&host);
            // Watches the outline model through the changes that follow and reports a broken model
            // rule as a test failure, including rows added when the library arrives late.
            QAbstractItemModelTester tester(display.outlineModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
            display.awakeFromNib();
            // The library is read off the main thread and fills in once read.
            QTRY_VERIFY_WITH_TIMEOUT(findNodeNamed(display.rootNode(), QStringLiteral("Trips")), 10000);
            const LMImageNode::Ptr root = display.rootNode();
            const LMImageNode::Ptr holiday = findNodeNamed(root, QStringLiteral("Holiday"));
            QVERIFY(holiday);
            QVERIFY(findNodeNamed(root, QStringLiteral("Fake Camera")));
            QVERIFY(findNodeNamed(root, QStringLiteral("CARD")));
            QVERIFY(findNodeNamed(root, QStringLiteral("Trips")));
            // The source that read last holds the selection: the library, read off the main thread.
            QCOMPARE(namesOf(display.selectedNodes()), QStringList{"iPhoto"});
            const QModelIndex camera = display.outlineModel()->indexForNode(findNodeNamed(root, QStringLiteral("Fake Camera")).get());
            QVERIFY(camera.isValid());
            // ClearAndSelect replaces the library's selection, so first() on the selected nodes
            // below is the camera and not a leftover.
            display.outlineView()->selectionModel()->select(camera, QItemSelectionModel::ClearAndSelect);
            QVERIFY(dynamic_cast<LMCameraNode *>(display.selectedNodes().first().get()));
            QVERIFY(!display.supportedSortingMethods().contains(LMImageSortController::SortDate));

            // An album of the library offers rating features, the folder none.
            const QModelIndex friends = display.outlineModel()->indexForNode(findNodeNamed(root, QStringLiteral("Friends")).get());
            QVERIFY(friends.isValid());
            display.outlineView()->selectionModel()->select(friends, QItemSelectionModel::ClearAndSelect);
            QVERIFY(dynamic_cast<LMiPhotoNode *>(display.selectedNodes().first().get()));
            // The same value is checked to be absent once the folder is selected, so the list has
            // to follow the selected node and not the set of sources present.
            QVERIFY(display.supportedSearchMethods().contains(1));
            QVERIFY(display.supportedSortingMethods().contains(LMImageSortController::SortRating));

            display.outlineView()->selectionModel()->select(display.outlineModel()->indexForNode(holiday.get()),
                                                            QItemSelectionModel::ClearAndSelect);
            QCOMPARE(namesOf(display.selectedNodes()), QStringList{"Holiday"});
            QVERIFY(!display.supportedSearchMethods().contains(1));
            // The cells are counted only after this call, here 3 for the three Beach pictures.
            display.prepareImagesForView(nullptr);
            QCOMPARE(display.numberOfCellsInImageView(nullptr), 3u);

            // A picture written into the folder reaches the grid.
            host.reloads.clear();
            // The list of reloads was emptied just above, so an entry that turns up now was caused
            // after the first count. The wait lets the event loop run, which a notice of a changed
            // folder needs in order to arrive.
            QVERIFY(writeJpeg(folder + QStringLiteral("/Beach 4.jpg"), Qt::red));
            QTRY_VERIFY_WITH_TIMEOUT(!host.reloads.isEmpty(), 10000);
            QVERIFY(host.reloads.last().delayed);
            // The reload only tells the host; the cells are collected again here, and 3 + 1 gives
            // 4.
            display.prepareImagesForView(nullptr);
            QCOMPARE(display.numberOfCellsInImageView(nullptr), 4u);
        }
        devicetype::setSystemPathsForTests({}, {});
        // The factory is shared with the tests that run after this one, and the registered lambda
        // refers to a local object that ends with this function.
        LMImageProviderFactory::defaultFactory()->unregisterProviderClass(QStringLiteral("TestCameras"));
    }

    // A folder not yet sorted by the user shows its pictures by the day they
    // were taken, oldest first; a sort the user chooses is kept for the next.
    void newSourceIsSortedByDateOldestFirst()
    {
        SourceHome home;
        const QString trip = home.path() + QStringLiteral("/Trip");
        const QString other = home.path() + QStringLiteral("/Other");
        QVERIFY(QDir().mkpath(trip) && QDir().mkpath(other));
        // The dates run against the names: a is from 2021, b from 2019 and c from 2020. Oldest
        // first is therefore b, c, a, which neither the order of names nor the order of writing
        // would give.
        QVERIFY(imagetests::writeJPEGTaken(trip + QStringLiteral("/a.jpg"), "2021:06:01 09:00:00"));
        QVERIFY(imagetests::writeJPEGTaken(trip + QStringLiteral("/b.jpg"), "2019:06:01 09:00:00"));
        QVERIFY(imagetests::writeJPEGTaken(trip + QStringLiteral("/c.jpg"), "2020:06:01 09:00:00"));
        QVERIFY(imagetests::writeJPEGTaken(other + QStringLiteral("/z.jpg"), "2020:06:01 09:00:00"));
        BRPreferences::preferences()->setValue(QStringList{trip, other}, BRPrefsUserSourceFolders);
        picturesources::registerPictureSources();
        BRPreferences::preferences()->setValue(QVariantList{QVariantMap{{"class", "LMSavedFoldersModel"}, {"enabled", true}}},
                                               BRPrefsAvailableProviders);
        FakeHost host;
        LMImageDisplay display(&host);
        display.awakeFromNib();
        // Selects a node by name as a user would, then collects its pictures, so the sort stage
        // holds that folder's records when the lambda returns.
        const auto select = [&](const QString &name) {
            const LMImageNode::Ptr node = findNodeNamed(display.rootNode(), name);
            QVERIFY(node);
            display.outlineView()->selectionModel()->select(display.outlineModel()->indexForNode(node.get()),
                                                            QItemSelectionModel::ClearAndSelect);
            display.prepareImagesForView(nullptr);
        };
        select(QStringLiteral("Trip"));
        // The display works on this shared controller, so reading it here shows the settings the
        // selection has brought about.
        LMImageSortController *stage = LMImageSortController::sharedController();
        QCOMPARE(stage->sortCriteria(), LMImageSortController::SortDate);
        QCOMPARE(stage->sortOrder(), LMImageSortController::Ascending);
        QStringList captions;
        // Joins the groups into one list, so the comparison depends on the overall order and not
        // on where groups are split.
        for (const QVariantList &group : stage->finalImageArrays())
            for (const QVariant &record : group)
                captions << record.toMap().value(LMImageRecordCaptionKey).toString();
        QCOMPARE(captions, (QStringList{"b", "c", "a"}));
        // Changes the sort while Trip is selected. Other has not been selected before, so finding
        // the caption sort there shows that the choice was carried over.
        display.applySortingFromTag(LMImageSortController::SortCaption);
        select(QStringLiteral("Other"));
        QCOMPARE(stage->sortCriteria(), LMImageSortController::SortCaption);
    }

    // The folder chooser opens where the desktop keeps pictures.
    void folderChooserStartsInThePicturesFolder()
    {
        SourceHome home;
        const QString pictures = home.path() + QStringLiteral("/Bilder");
        QVERIFY(QDir().mkpath(pictures));
        // The folder is named Bilder and not Pictures, so the path can only match if this file is
        // read. It writes $HOME, which has to resolve to the temporary home for the comparison to
        // hold.
        QVERIFY(testsupport::writeFile(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/user-dirs.dirs"),
                                       "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"));
        // A chooser that simply opened in the current directory would now land in the temporary
        // directory and fail the comparison.
        QDir::setCurrent(QDir::tempPath());
        FakeHost host;
        LMImageDisplay display(&host);
        // Has to return while the chooser is still open, since the lines below look for it among
        // the top-level widgets.
        display.openFolder();
        QFileDialog *dialog = nullptr;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *found = qobject_cast<QFileDialog *>(widget))
                dialog = found;
        QVERIFY(dialog);
        QCOMPARE(dialog->directory().absolutePath(), pictures);
        // Closes the chooser without picking a folder.
        dialog->reject();
    }
};

// Widgets need a full QApplication, which this main creates. The moc output is included below
// because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(tst_LMImageDisplaySources)
#include "tst_LMImageDisplaySources.moc"
