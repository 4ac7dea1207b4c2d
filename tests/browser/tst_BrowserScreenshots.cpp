/*
 * Builds a browser window from sample pictures and saves what it draws as PNG files, once per
 * language. Each test writes its pictures first, sets the preferences, and then joins an
 * LMImageDisplay to a BRImageView as both data source and delegate. Selecting a node in the
 * outline fills the grid. Previews load in the background, so a test waits until they have arrived
 * before it grabs the window. Locale, preferences, provider factory, sort controller and info
 * panel are shared by the whole process, so each run sets up the ones it depends on.
 */
#include <QtTest>

#include "DisplayTestSupport.h"
#include "images/SourceTestSupport.h"

#include "browser/LMImageInfoWindowController.h"
#include "browser/LMImageSortController.h"
#include "browser/LMRatingSearchField.h"
#include "core/LMLocale.h"
#include "images/BRImagePool.h"
#include "images/LMPictureSources.h"
#include "support/TestSupport.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>

#include <exiv2/exiv2.hpp>

using namespace sourcetests;

namespace {
// Grid reloads happen at once here: no timer stands between.
class ScreenshotHost : public FakeHost
{
public:
    // The delay is passed to the base class only; the grid reloads before this returns, so a test
    // can count cells right after a selection or search. Until a test has set grid, the base class
    // alone handles the call.
    void reloadImageViewForNodes(const QList<LMImageNode::Ptr> &nodes, bool withDelay) override
    {
        FakeHost::reloadImageViewForNodes(nodes, withDelay);
        if (grid)
            grid->reloadData();
    }
};
// The pictures of the folder tree: sub-folder, name, when taken.
struct TakenPicture
{
    // Relative to the top folder; an empty string puts the picture in the top folder itself.
    const char *folder;
    const char *name;
    // In the Exif notation, with colons in the date as well, because it is written to the file
    // unchanged.
    const char *taken;
};
// Arrival and Harbour share 14 July 2023, so the six pictures fall on five different days.
const TakenPicture kTakenPictures[] = {
    {"", "Arrival", "2023:07:14 10:12:00"},        {"", "Harbour", "2023:07:14 18:40:00"},
    {"", "Old town", "2023:07:15 11:00:00"},       {"2023/Summer", "Beach", "2023:08:02 09:00:00"},
    {"2023/Summer/Boat trip", "Boat", "2023:08:04 11:00:00"}, {"2024/Spring", "Blossom", "2024:04:02 14:00:00"}};
} // namespace

// The source list, the grid with groups, the search and the panel as the
// customer sees them, in English and German, under build/screenshots.
class tst_BrowserScreenshots : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_dir = QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots"));
        // mkpath on "." creates the directory itself along with any missing parents. If that
        // fails, QtTest runs none of the test functions.
        QVERIFY(m_dir.mkpath(QStringLiteral(".")));
    }

    void browser_data()
    {
        QTest::addColumn<QString>("language");
        // The string goes unchanged to LMLocale, which is why one row is a language name and the
        // other a code. Only "de" is compared against; any other value gets the system region and
        // the "en" suffix.
        QTest::newRow("English") << "English";
        QTest::newRow("German") << "de";
    }

    void browser()
    {
        QFETCH(QString, language);
        // Declared first so that it is destroyed last, after the display and the providers that
        // work with the files in it.
        SourceHome home;
        LMLocale::resetForTests({language});
        // Dates follow the desktop's region, as on a German desktop.
        QLocale::setDefault(language == QLatin1String("de") ? QLocale(QLocale::German, QLocale::Germany) : QLocale::system());
        const QString suffix = language == QLatin1String("de") ? QStringLiteral("de") : QStringLiteral("en");
        const QString folder = home.path() + QStringLiteral("/Holiday");
        QVERIFY(QDir().mkpath(folder));
        FakeProviderA folders;
        auto holiday = folders.node(QStringLiteral("Holiday"));
        QVariantList records;
        const QStringList captions{"Beach", "Harbour", "Beach walk", "Old town", "Market", "Beach at night",
                                   "Lighthouse", "Boats", "Dunes"};
        for (int i = 0; i < captions.size(); ++i) {
            const QString path = folder + QStringLiteral("/IMG_%1.jpg").arg(i + 1);
            QVERIFY(writeScenePicture(path, i * 40));
            records << QVariantMap{{"ImagePath", path},
                                   {"Caption", captions[i]},
                                   {"Date", QDateTime(QDate(2026, 7, 1 + i / 3), QTime(9 + i, 15))},
                                   {"Rating", i % 6}};
        }
        holiday->setRecords(records);
        folders.setNodes({holiday, folders.node(QStringLiteral("Family")), folders.node(QStringLiteral("Work"))});
        FakeProviderB devices;
        devices.setNodes({devices.node(QStringLiteral("CARD"), LMSharedRootDevices)});
        useProviders({{"FakeA", &folders}, {"FakeB", &devices}});
        BRPreferences::preferences()->setValue(true, BRPrefsImageViewDisplaysCaptions);
        BRPreferences::preferences()->setValue(true, BRPrefsImageViewDisplaysDates);
        // The sort controller outlives a single run, so it is handed empty values before a new
        // display uses it.
        LMImageSortController::sharedController()->setImageArrays(std::nullopt, QVariant());

        QWidget window;
        window.resize(980, 620);
        auto *layout = new QHBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        ScreenshotHost host;
        LMImageDisplay display(&host);
        auto *grid = new BRImageView(&window);
        grid->setDataSource(&display);
        grid->setDelegate(&display);
        // Set before the selection below, because a reload requested without a grid would not
        // reach the view.
        host.grid = grid;
        grid->setZoomValue(40);
        display.sourcePane()->setFixedWidth(230);
        layout->addWidget(display.sourcePane());
        layout->addWidget(grid, 1);
        window.show();
        display.awakeFromNib();
        display.outlineView()->selectionModel()->select(display.outlineModel()->indexForNode(holiday.get()),
                                                        QItemSelectionModel::ClearAndSelect);
        display.applyGroupingFromTag(1);
        QCOMPARE(display.numberOfGoupsInImageView(grid), 3u);
        waitForPreviews(grid, window, records.size());
        QVERIFY(window.grab().save(m_dir.filePath("browser-grouped-by-day-" + suffix + ".png")));

        // The search menu, the rating field and a text search.
        display.searchField()->setText(QStringLiteral("beach"));
        // Beach, Beach walk and Beach at night match, so case is ignored. The count is read with
        // no wait in between, which requires the search to take effect within setText.
        QCOMPARE(display.numberOfCellsInImageView(grid), 3u);
        waitForPreviews(grid, window, 3);
        QVERIFY(window.grab().save(m_dir.filePath("browser-search-" + suffix + ".png")));
        QVERIFY(grabMenu(display.searchMenu()).save(m_dir.filePath("browser-search-menu-" + suffix + ".png")));
        LMRatingSearchField rating;
        rating.resize(180, 24);
        rating.setIntValue(3);
        QVERIFY(rating.grab().save(m_dir.filePath("browser-rating-field-" + suffix + ".png")));
        // Tied to the menu's order: the second action must be the one with the grouping submenu.
        QMenu *group = display.browserMenu()->actions().at(1)->menu();
        QVERIFY(grabMenu(group).save(m_dir.filePath("browser-group-menu-" + suffix + ".png")));

        // The picture's context menu and the panel.
        grid->selectCellAtIndex(0);
        // The caller owns the returned menu. The search is still in force, so index 0 is the first
        // match and not the first of all nine pictures.
        std::unique_ptr<QMenu> context(display.imageViewNeedsContextMenuForCellAtIndex(grid, 0));
        QVERIFY(context);
        QVERIFY(grabMenu(context.get()).save(m_dir.filePath("browser-context-menu-" + suffix + ".png")));
        display.showInfo(grid->imageAtIndex(0));
        LMImageInfoWindowController *info = LMImageInfoWindowController::sharedInfo();
        QVERIFY(info->isVisible());
        QVERIFY(info->window()->grab().save(m_dir.filePath("browser-info-" + suffix + ".png")));
        // The panel is a shared object. Closing it lets the visibility check of the next run prove
        // that showInfo opened it.
        info->close();
        // The factory lives on after this function while both providers are locals, so they have
        // to be taken out before they are destroyed.
        LMImageProviderFactory::defaultFactory()->unregisterProviderClass(QStringLiteral("FakeA"));
        LMImageProviderFactory::defaultFactory()->unregisterProviderClass(QStringLiteral("FakeB"));
        LMLocale::resetForTests({QStringLiteral("English")});
        QLocale::setDefault(QLocale::system());
    }

    // The user's own folder of years and events, its pictures grouped by the
    // day they were taken, with a text file and an empty file among them,
    // which keep their places with the broken mark; the panel says why.
    void folderTree_data() { browser_data(); }
    void folderTree()
    {
        QFETCH(QString, language);
        SourceHome home;
        LMLocale::resetForTests({language});
        // Dates follow the desktop's region, as on a German desktop.
        QLocale::setDefault(language == QLatin1String("de") ? QLocale(QLocale::German, QLocale::Germany) : QLocale::system());
        const QString suffix = language == QLatin1String("de") ? QStringLiteral("de") : QStringLiteral("en");
        const QString photos = home.path() + QStringLiteral("/Photos");
        int hue = 0;
        for (const TakenPicture &picture : kTakenPictures) {
            const QString folder = photos + u'/' + QString::fromUtf8(picture.folder);
            QVERIFY(QDir().mkpath(folder));
            const QString path = folder + u'/' + QString::fromUtf8(picture.name) + QStringLiteral(".jpg");
            // The hue rises before each use, so the pictures run from 50 to 300 and can be told
            // apart.
            QVERIFY(writeScenePicture(path, hue += 50));
            auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
            Exiv2::ExifData exif;
            // Grouping by day needs this date, since the files themselves are all written during
            // the test. It has to be in place before the folder is read.
            exif["Exif.Photo.DateTimeOriginal"] = picture.taken;
            image->setExifData(exif);
            image->writeMetadata();
        }
        // A folder without pictures, to have an empty branch in the tree as well.
        QVERIFY(QDir().mkpath(photos + QStringLiteral("/2023/Winter")));
        QVERIFY(testsupport::writeFile(photos + QStringLiteral("/Notes.jpg"), "Shopping list: milk, bread.\n"));
        QVERIFY(testsupport::writeFile(photos + QStringLiteral("/Empty.jpg"), QByteArray()));
        BRPreferences::preferences()->setValue(QStringList{photos}, BRPrefsUserSourceFolders);
        picturesources::registerPictureSources();
        BRPreferences::preferences()->setValue(QVariantList{QVariantMap{{"class", "LMSavedFoldersModel"}, {"enabled", true}}},
                                               BRPrefsAvailableProviders);
        BRPreferences::preferences()->setValue(true, BRPrefsImageViewDisplaysCaptions);
        BRPreferences::preferences()->setValue(true, BRPrefsImageViewDisplaysDates);
        LMImageSortController::sharedController()->setImageArrays(std::nullopt, QVariant());

        QWidget window;
        window.resize(1040, 760);
        auto *layout = new QHBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        ScreenshotHost host;
        LMImageDisplay display(&host);
        auto *grid = new BRImageView(&window);
        grid->setDataSource(&display);
        grid->setDelegate(&display);
        host.grid = grid;
        grid->setZoomValue(25);
        display.sourcePane()->setFixedWidth(230);
        layout->addWidget(display.sourcePane());
        layout->addWidget(grid, 1);
        window.show();
        display.awakeFromNib();
        display.outlineView()->expandAll();
        const LMImageNode::Ptr top = findNodeNamed(display.rootNode(), QStringLiteral("Photos"));
        QVERIFY(top);
        display.outlineView()->selectionModel()->select(display.outlineModel()->indexForNode(top.get()),
                                                        QItemSelectionModel::ClearAndSelect);
        display.applyGroupingFromTag(1);
        // Three days at the harbour, two in summer, one in spring; the two
        // files without a date of their own fall on today.
        QVERIFY(display.numberOfGoupsInImageView(grid) >= 5u);
        // Drawing starts the loading, so the condition grabs the window again on each try until
        // all eight files have either a preview or a failure.
        QTRY_VERIFY_WITH_TIMEOUT(folderTreeDrawn(display, grid, window), 20000);
        QCoreApplication::processEvents();
        QVERIFY(window.grab().save(m_dir.filePath("browser-folder-tree-" + suffix + ".png")));
        // The day of the two files that cannot be shown, at the end.
        grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
        QVERIFY(window.grab().save(m_dir.filePath("browser-folder-tree-broken-" + suffix + ".png")));

        // The panel of the text file named like a picture.
        for (unsigned i = 0; i < display.numberOfCellsInImageView(grid); ++i) {
            const std::shared_ptr<BRImage> image = grid->imageAtIndex(int(i));
            // Found by path, because its index depends on how the days are sorted. If it were not
            // there, the panel would stay closed and the visibility check below would fail.
            if (image && image->path().endsWith(QStringLiteral("Notes.jpg"))) {
                grid->selectCellAtIndex(int(i));
                display.showInfo(image);
            }
        }
        LMImageInfoWindowController *info = LMImageInfoWindowController::sharedInfo();
        QVERIFY(info->isVisible());
        QVERIFY(info->window()->grab().save(m_dir.filePath("browser-info-broken-" + suffix + ".png")));
        info->close();
        LMLocale::resetForTests({QStringLiteral("English")});
        QLocale::setDefault(QLocale::system());
    }

private:
    // The eight cells drawn: six previews and two broken marks.
    static bool folderTreeDrawn(LMImageDisplay &display, BRImageView *grid, QWidget &window)
    {
        window.grab();
        int broken = 0, shown = 0;
        for (unsigned i = 0; i < display.numberOfCellsInImageView(grid); ++i) {
            const std::shared_ptr<BRImage> image = grid->imageAtIndex(int(i));
            // Each bool counts as 0 or 1. Testing the pointer first covers cells that have no
            // image yet.
            broken += image && image->failedToLoad();
            shown += image && (image->hasImage(BRImage::Slot::Mid) || image->hasImage(BRImage::Slot::Big));
        }
        return broken == 2 && shown == 6;
    }

    QImage grabMenu(QMenu *menu)
    {
        // popup returns at once, where exec would block until the menu closes. Handling events
        // then lets the menu be laid out and painted before the grab.
        menu->popup(QPoint(0, 0));
        QCoreApplication::processEvents();
        const QImage image = menu->grab().toImage();
        menu->hide();
        return image;
    }

    void waitForPreviews(BRImageView *grid, QWidget &window, int count)
    {
        window.grab();
        // The lambda is called inside the macro's argument so that it runs anew on each try. A
        // comma outside parentheses in its body would split the macro's arguments. On a timeout
        // the macro leaves only this helper: the test is marked as failed, but its caller carries
        // on.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                // Painting is what makes cells ask for their previews, so without a grab on each
                // try nothing new might be requested.
                window.grab();
                for (int i = 0; i < count; ++i) {
                    const std::shared_ptr<BRImage> image = grid->imageAtIndex(i);
                    // Either size will do, as the zoom decides which of the two a cell asks for.
                    if (!image || (!image->hasImage(BRImage::Slot::Mid) && !image->hasImage(BRImage::Slot::Big)))
                        return false;
                }
                return true;
            }(),
            20000);
        QCoreApplication::processEvents();
    }

    QDir m_dir;
};

// Widgets and grabs need a full QApplication, which this macro creates.
QTEST_MAIN(tst_BrowserScreenshots)
#include "tst_BrowserScreenshots.moc"
