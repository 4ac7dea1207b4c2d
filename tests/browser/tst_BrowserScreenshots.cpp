#include <QtTest>

#include "DisplayTestSupport.h"
#include "images/SourceTestSupport.h"

#include "browser/LMImageInfoWindowController.h"
#include "browser/LMImageSortController.h"
#include "browser/LMRatingSearchField.h"
#include "core/LMLocale.h"
#include "images/BRImagePool.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>

using namespace sourcetests;

namespace {
// Grid reloads happen at once here: no timer stands between.
class ScreenshotHost : public FakeHost
{
public:
    void reloadImageViewForNodes(const QList<LMImageNode::Ptr> &nodes, bool withDelay) override
    {
        FakeHost::reloadImageViewForNodes(nodes, withDelay);
        if (grid)
            grid->reloadData();
    }
};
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
        QVERIFY(m_dir.mkpath(QStringLiteral(".")));
    }

    void browser_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << "English";
        QTest::newRow("German") << "de";
    }

    void browser()
    {
        QFETCH(QString, language);
        SourceHome home;
        LMLocale::resetForTests({language});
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
        QCOMPARE(display.numberOfCellsInImageView(grid), 3u);
        waitForPreviews(grid, window, 3);
        QVERIFY(window.grab().save(m_dir.filePath("browser-search-" + suffix + ".png")));
        QVERIFY(grabMenu(display.searchMenu()).save(m_dir.filePath("browser-search-menu-" + suffix + ".png")));
        LMRatingSearchField rating;
        rating.resize(180, 24);
        rating.setIntValue(3);
        QVERIFY(rating.grab().save(m_dir.filePath("browser-rating-field-" + suffix + ".png")));
        QMenu *group = display.browserMenu()->actions().at(1)->menu();
        QVERIFY(grabMenu(group).save(m_dir.filePath("browser-group-menu-" + suffix + ".png")));

        // The picture's context menu and the panel.
        grid->selectCellAtIndex(0);
        std::unique_ptr<QMenu> context(display.imageViewNeedsContextMenuForCellAtIndex(grid, 0));
        QVERIFY(context);
        QVERIFY(grabMenu(context.get()).save(m_dir.filePath("browser-context-menu-" + suffix + ".png")));
        display.showInfo(grid->imageAtIndex(0));
        LMImageInfoWindowController *info = LMImageInfoWindowController::sharedInfo();
        QVERIFY(info->isVisible());
        QVERIFY(info->window()->grab().save(m_dir.filePath("browser-info-" + suffix + ".png")));
        info->close();
        LMImageProviderFactory::defaultFactory()->unregisterProviderClass(QStringLiteral("FakeA"));
        LMImageProviderFactory::defaultFactory()->unregisterProviderClass(QStringLiteral("FakeB"));
        LMLocale::resetForTests({QStringLiteral("English")});
    }

private:
    QImage grabMenu(QMenu *menu)
    {
        menu->popup(QPoint(0, 0));
        QCoreApplication::processEvents();
        const QImage image = menu->grab().toImage();
        menu->hide();
        return image;
    }

    void waitForPreviews(BRImageView *grid, QWidget &window, int count)
    {
        window.grab();
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                window.grab();
                for (int i = 0; i < count; ++i) {
                    const std::shared_ptr<BRImage> image = grid->imageAtIndex(i);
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

QTEST_MAIN(tst_BrowserScreenshots)
#include "tst_BrowserScreenshots.moc"
