/*
 * Runs an LMImageDisplay between fake providers and a fake host and checks the outline rows,
 * selection, grid answers, menus and searches that result. A test gives the providers their nodes,
 * calls start(), then changes nodes, reports notes or drives the widgets, and reads the effects
 * from the display or from the lists in m_host. Cell counts are read only after
 * prepareImagesForView(). The sort controller, image pool and preferences are shared by the whole
 * process, so state can pass from one test to the next; init() empties the controller's arrays and
 * cleanup() unregisters the fakes.
 */
#include <QtTest>

#include "DisplayTestSupport.h"
#include "images/SourceTestSupport.h"

#include "browser/BRImageView.h"
#include "browser/LMImageSortController.h"
#include "browser/LMRatingSearchField.h"
#include "images/BRImagePool.h"
#include "browser/LMImageInfoWindowController.h"
#include "helpers/LMLocalizedString.h"

#include <QDBusConnection>
#include <QDesktopServices>
#include <QLineEdit>
#include <QTemporaryDir>

#include "platform/Bundle.h"
#include "platform/PropertyList.h"
#include "support/TestSupport.h"
#include "support/OpenedFiles.h"
#include <QMenu>

using namespace sourcetests;

namespace {
// The desktop's file manager, answering on this test's own thread: a window
// that waited for its answer would wait out the call's time limit.
class FileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // Grows with each call, so a request sent twice would show as an extra entry and fail the
    // comparison.
    QStringList shown;
public slots:
    // Q_SCRIPTABLE is required: the object is registered with ExportScriptableSlots, which leaves
    // out slots without the mark. The second argument is part of the D-Bus signature and is
    // ignored here.
    Q_SCRIPTABLE void ShowItems(const QStringList &uris, const QString &) { shown += uris; }
};

// The caption repeats the path, so a search for "2" finds /b/2.jpg and not /b/1.jpg whichever of
// the two it looks at. The records have no date, rating or keywords.
QVariantList records(const QStringList &paths)
{
    QVariantList list;
    for (const QString &path : paths)
        list << QVariantMap{{LMImageRecordImagePathKey, path}, {LMImageRecordCaptionKey, path}};
    return list;
}
} // namespace

class tst_LMImageDisplay : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SourceHome> m_home;
    std::unique_ptr<FakeProviderA> m_a;
    std::unique_ptr<FakeProviderB> m_b;
    // Held by value because the display gets its address. It is declared before m_display and so
    // outlives it, and init() assigns a new value without moving it.
    FakeHost m_host;
    std::unique_ptr<LMImageDisplay> m_display;
    // Watches the display's outline model, so it has to go before m_display does.
    std::unique_ptr<QAbstractItemModelTester> m_tester;

    // Nodes set before this call are there when the display first reads its sources; a later
    // setNodes() reaches it as a change. The returned pointer is still owned by m_display.
    LMImageDisplay *start(const QList<std::pair<QString, LMImageProvider *>> &providers)
    {
        useProviders(providers);
        m_display = std::make_unique<LMImageDisplay>(&m_host);
        // Attached before awakeFromNib() so that the first rows are watched too. In QtTest mode an
        // inconsistent row signal or index fails the running test, even where the test compares no
        // rows itself.
        m_tester = std::make_unique<QAbstractItemModelTester>(m_display->outlineModel(),
                                                              QAbstractItemModelTester::FailureReportingMode::QtTest);
        m_display->awakeFromNib();
        return m_display.get();
    }
    // Expands the whole outline as a side effect. In the result a child is indented by two spaces
    // and a separator reads "--".
    QStringList rows() const
    {
        m_display->outlineView()->expandAll();
        return outlineRows(m_display->outlineModel());
    }
    // Goes through the view's selection model, as a click would. All nodes are put into one
    // QItemSelection, so the old selection is replaced in a single step and not node by node. The
    // nodes must already be in the model.
    void select(const QList<LMImageNode::Ptr> &nodes)
    {
        QItemSelection selection;
        for (const LMImageNode::Ptr &node : nodes) {
            const QModelIndex index = m_display->outlineModel()->indexForNode(node.get());
            selection.select(index, index);
        }
        m_display->outlineView()->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    }

private slots:
    void init()
    {
        m_home = std::make_unique<SourceHome>();
        m_a = std::make_unique<FakeProviderA>();
        m_b = std::make_unique<FakeProviderB>();
        m_host = FakeHost();
        // The controller is a singleton and would otherwise still hold the pictures of the test
        // before.
        LMImageSortController::sharedController()->setImageArrays(std::nullopt, QVariant());
    }
    // Takes things down in the reverse order of their making: the tester before the model it
    // watches, the display before its providers leave the factory, the home directory last. Both
    // names are unregistered whichever of them the test used. The fakes themselves stay until the
    // next init() replaces them.
    void cleanup()
    {
        m_tester.reset();
        m_display.reset();
        for (const char *name : {"FakeA", "FakeB"})
            LMImageProviderFactory::defaultFactory()->unregisterProviderClass(QString::fromLatin1(name));
        m_home.reset();
    }

    void noSourcesMeansNoRows()
    {
        start({});
        QCOMPARE(m_display->outlineModel()->rowCount(), 0);
        QVERIFY(m_display->selectedNodes().isEmpty());
    }

    // FakeA is first in the list and FakeB last, so the selection ends on Holiday, the first of
    // FakeB's nodes, and not on Library.
    void theSourceThatReadsLastHoldsTheStartSelection()
    {
        const auto library = m_a->node("Library", LMSharedRootLibraries);
        const auto folder = m_b->node("Holiday");
        m_a->setNodes({library});
        m_b->setNodes({folder, m_b->node("Work")});
        start({{"FakeA", m_a.get()}, {"FakeB", m_b.get()}});
        QCOMPARE(m_a->starts, 1);
        QCOMPARE(namesOf(m_display->selectedNodes()), QStringList{"Holiday"});
        // Rows go by the kind of root and not by the order of the providers: FakeB's folders stand
        // above FakeA's library, which gets a separator in front and no container of its own.
        QCOMPARE(rows(), (QStringList{"Folders", "  Holiday", "  Work", "--", "Library"}));
        // The same classes again change nothing.
        m_display->reloadProviders();
        QCOMPARE(m_a->starts, 1);
        // Another list stops the old sources and starts the new ones.
        LogCapture log(LMLog::Warn);
        // The test makes no direct call to the display after this; changing the registered list
        // has to reach it without one.
        useProviders({{"FakeB", m_b.get()}});
        QVERIFY(log.text().contains("providers changed and all's restarted"));
        QCOMPARE(m_a->stops, 1);
        // FakeB is in both lists and is started again all the same: its count goes from 1 to 2.
        QCOMPARE(m_b->starts, 2);
        QCOMPARE(rows(), (QStringList{"Folders", "  Holiday", "  Work"}));
    }

    // Selection mode 2 extends the selection instead of replacing it. Old stays selected when the
    // new folders come in, and the mode still holds when FakeB delivers its first node in a second
    // change.
    void addedFoldersAreSelectedAndLaterSourcesJoin()
    {
        const auto old = m_a->node("Old");
        m_a->setNodes({old});
        start({{"FakeA", m_a.get()}, {"FakeB", m_b.get()}});
        QCOMPARE(namesOf(m_display->selectedNodes()), QStringList{"Old"});
        // The chooser's OK: the two new folders arrive through a change note.
        m_display->setNextNodeSelectionMode(2);
        const auto first = m_a->node("New 1");
        const auto second = m_a->node("New 2");
        // setNodes() takes the full list, so Old is named again and only New 1 and New 2 are
        // additions.
        m_a->setNodes({old, first, second});
        // In the order of the rows.
        QCOMPARE(namesOf(m_display->selectedNodes()), (QStringList{"New 1", "New 2", "Old"}));
        // A volume mounted later joins the selection.
        m_b->setNodes({m_b->node("Card", LMSharedRootDevices)});
        // Card comes first because the names follow the rows, and a device root stands above the
        // folders.
        QCOMPARE(namesOf(m_display->selectedNodes()), (QStringList{"Card", "New 1", "New 2", "Old"}));
    }

    // The note arrives while an album inside the library is selected; the selection has to move up
    // from Trip to Library.
    void albumChangedMakesTheLibraryTheOnlySelection()
    {
        const auto library = m_a->node("Library", LMSharedRootLibraries);
        const auto album = m_a->node("Trip");
        library->addChild(album);
        m_a->setNodes({library});
        start({{"FakeA", m_a.get()}});
        select({album});
        QCOMPARE(namesOf(m_display->selectedNodes()), QStringList{"Trip"});
        m_a->report({{LMPhotoModelAlbumChanged, QVariantList()}});
        QCOMPARE(namesOf(m_display->selectedNodes()), QStringList{"Library"});
        // The count covers the whole test, start and manual selection included, so one abort is
        // the total.
        QCOMPARE(m_host.aborts, 1);
    }

    void masterAlbumSelectsItsLibrary()
    {
        const auto library = m_a->node("Library", LMSharedRootLibraries);
        const auto master = m_a->node("Photos");
        // This attribute marks the album that stands for the whole library.
        master->setAttribute(true, LMNodeMasterKey);
        library->addChild(master);
        library->addChild(m_a->node("Trip"));
        m_a->setNodes({library});
        start({{"FakeA", m_a.get()}});
        m_display->outlineView()->expandAll();
        // Only the master is asked for, yet the selection read back is its parent: the display
        // replaces the one by the other while it handles the change.
        select({master});
        QCOMPARE(namesOf(m_display->selectedNodes()), QStringList{"Library"});
    }

    // The master album holds every picture of the library, so only grouping
    // per album needs the records of the other albums; they are made then.
    void otherAlbumsAreCollectedOnlyWhenGroupedPerAlbum()
    {
        const auto library = m_a->node("Library", LMSharedRootLibraries);
        const auto master = m_a->node("Photos");
        master->setAttribute(true, LMNodeMasterKey);
        master->setRecords(records({"/p/1.jpg", "/p/2.jpg"}));
        const auto trip = m_a->node("Trip");
        // /p/2.jpg is in both albums on purpose: shown once it gives 2 cells in all, shown per
        // album it gives 3.
        trip->setRecords(records({"/p/2.jpg"}));
        library->addChild(master);
        library->addChild(trip);
        m_a->setNodes({library});
        start({{"FakeA", m_a.get()}});
        m_display->outlineView()->expandAll();
        select({master});
        // Start and selection may already have collected from Trip, so counting begins afresh just
        // before the step under test.
        trip->collects = 0;
        m_display->prepareImagesForView(nullptr);
        QCOMPARE(m_display->numberOfCellsInImageView(nullptr), 2u);
        QCOMPARE(trip->collects, 0);
        m_display->applyGroupingFromTag(LMImageSortController::GroupPerNode);
        m_display->prepareImagesForView(nullptr);
        // Two cells from Photos and one from Trip, since a picture is repeated in each group it
        // belongs to.
        QCOMPARE(m_display->numberOfCellsInImageView(nullptr), 3u);
        QVERIFY(trip->collects > 0);
        // Back to one group: the pictures once each again.
        m_display->applyGroupingFromTag(LMImageSortController::GroupAll);
        m_display->prepareImagesForView(nullptr);
        QCOMPARE(m_display->numberOfCellsInImageView(nullptr), 2u);
    }

    void neighbouringFoldersLeaveInOneMerge()
    {
        const auto a = m_a->node("A"), b = m_a->node("B"), c = m_a->node("C");
        m_a->setNodes({a, b, c});
        // FakeB takes part without nodes, so the merge also runs with an empty source.
        start({{"FakeA", m_a.get()}, {"FakeB", m_b.get()}});
        select({b});
        // B and C are adjacent and vanish in one change while B is selected. Besides the rows
        // compared below, the model tester checks that their removal is announced consistently.
        m_a->setNodes({a});
        QCOMPARE(rows(), (QStringList{"Folders", "  A"}));
        // A node that is gone must not linger in the selection. What gets selected in its place is
        // left open here.
        QVERIFY(!m_display->selectedNodes().contains(b));
    }

    void lastFolderTakesItsContainerAndSeparatorAlong()
    {
        const auto library = m_b->node("Library", LMSharedRootLibraries);
        m_b->setNodes({library});
        const auto folder = m_a->node("Only");
        m_a->setNodes({folder});
        start({{"FakeA", m_a.get()}, {"FakeB", m_b.get()}});
        const QStringList before = rows();
        QCOMPARE(before, (QStringList{"Folders", "  Only", "--", "Library"}));
        m_a->setNodes({});
        QCOMPARE(rows(), QStringList{"Library"});
        // The root still has two children although the outline shows one row, so child numbers and
        // row numbers must not be taken for each other.
        QCOMPARE(m_display->rootNode()->childrenCount(), 2);
        // The same node comes back, and its container and the separator have to return to their
        // old places with it.
        m_a->setNodes({folder});
        QCOMPARE(rows(), before);
    }

    // Each change of the selection asks the host for a delayed reload, while a change of the
    // search text asks for one without delay.
    void selectionChangesReloadLaterAndTypingAtOnce()
    {
        const auto a = m_a->node("A"), b = m_a->node("B");
        a->setRecords(records({"/a/1.jpg"}));
        b->setRecords(records({"/b/1.jpg", "/b/2.jpg"}));
        m_a->setNodes({a, b});
        start({{"FakeA", m_a.get()}});
        // Drops the requests made during start, so that the indexes below count from the first
        // select().
        m_host.reloads.clear();
        select({b});
        select({a});
        select({b});
        QCOMPARE(m_host.reloads.size(), 3);
        QVERIFY(m_host.reloads[0].delayed && m_host.reloads[1].delayed && m_host.reloads[2].delayed);
        // A request carries the nodes selected when it was made, so the last one names B.
        QCOMPARE(namesOf(m_host.reloads[2].nodes), QStringList{"B"});
        m_display->prepareImagesForView(nullptr);
        QCOMPARE(m_display->numberOfCellsInImageView(nullptr), 2u);
        m_display->searchField()->setText(QStringLiteral("2"));
        QVERIFY(!m_host.reloads.last().delayed);
        m_display->prepareImagesForView(nullptr);
        // Of B's two pictures only /b/2.jpg has a 2 in its caption and path.
        QCOMPARE(m_display->numberOfCellsInImageView(nullptr), 1u);
        QCOMPARE(m_display->imageViewNeedsImageAtIndex(nullptr, 0).value("ImagePath").toString(), QStringLiteral("/b/2.jpg"));
    }

    void scrollPositionsAreKeptPerGridAndSelection()
    {
        const auto a = m_a->node("A"), b = m_a->node("B");
        m_a->setNodes({a, b});
        start({{"FakeA", m_a.get()}});
        // The grids differ in size so that the size of a returned rectangle tells which grid it
        // was stored for.
        BRImageView small, large;
        small.resize(200, 150);
        large.resize(400, 300);
        // The host names the grid in use. A place is stored for that grid at the moment the
        // selection leaves a node.
        m_host.grid = &small;
        select({a});
        select({b}); // leaves A's place in the small grid
        m_host.grid = &large;
        select({a}); // leaves B's place in the large grid
        // A has been left only in the small grid, so the large one has nothing stored. The answer
        // is then an empty rectangle and not an unset value, which would not equal QRectF().
        QCOMPARE(m_display->imageViewNeedsVisibleRect(&large), QRectF());
        select({b});
        QCOMPARE(m_display->imageViewNeedsVisibleRect(&large)->size(), large.visibleRect().size());
        // B was last left while the large grid was in use and never while the small one was, so
        // the small grid has no place for it.
        QCOMPARE(m_display->imageViewNeedsVisibleRect(&small), QRectF());
        select({a});
        // This is the place stored by the first change from A to B; the later visits in the large
        // grid have not replaced it.
        QCOMPARE(m_display->imageViewNeedsVisibleRect(&small)->size(), small.visibleRect().size());
    }

    void changeNotesHaveTheirEffects()
    {
        const auto a = m_a->node("A");
        a->setRecords(records({"/a/1.jpg", "/a/2.jpg"}));
        m_a->setNodes({a});
        start({{"FakeA", m_a.get()}});
        m_display->prepareImagesForView(nullptr);
        // Put into the pool by hand, so that its absence further down can only come from the note.
        BRImagePool::pool()->addImageAtPath(QStringLiteral("/a/1.jpg"));
        QVERIFY(BRImagePool::pool()->containsImageForPath(QStringLiteral("/a/1.jpg")));
        m_host.reloads.clear();
        // Debug level is needed, as several effects below are recognised only by their log texts.
        LogCapture log(LMLog::Debug);
        m_a->report({{LMPhotoModelPhotosChanged, QVariantList()}});
        QVERIFY(!BRImagePool::pool()->containsImageForPath(QStringLiteral("/a/1.jpg")));
        QCOMPARE(m_host.reloads.size(), 1);
        QVERIFY(m_host.reloads[0].delayed);
        // The arrays are dropped along with the pooled image, so the old pictures cannot be served
        // from there.
        QVERIFY(!LMImageSortController::sharedController()->imageArrays());
        // Compat mode merges again; a failed reading is only logged.
        m_a->report();
        // The test posts the failure itself, with the provider as sender; the text under
        // LMProviderErrorKey has to appear in the log.
        NotificationCenter::defaultCenter()->post(LMProviderReadFailed, static_cast<const LMImageProvider *>(m_a.get()),
                                                  {{LMProviderErrorKey, QStringLiteral("disk gone")}});
        const QString text = log.text();
        QVERIFY(text.contains("photos changed"));
        QVERIFY(text.contains("reloadImageView"));
        QVERIFY(text.contains("Provider A changed but using compat mode"));
        QVERIFY(text.contains("A provider failed to read data: disk gone"));
        // None of the three notes may disturb the selection.
        QCOMPARE(namesOf(m_display->selectedNodes()), QStringList{"A"});
    }

    void gridAnswersOutOfRange()
    {
        const auto a = m_a->node("A");
        a->setRecords(records({"/a/1.jpg", "/a/2.jpg"}));
        m_a->setNodes({a});
        start({{"FakeA", m_a.get()}});
        m_display->prepareImagesForView(nullptr);
        LogCapture log(LMLog::Error);
        // Two pictures have the indexes 0 and 1, so 2 is the first one out of range. The answer is
        // an empty map, and an error is logged.
        QVERIFY(m_display->imageViewNeedsImageAtIndex(nullptr, 2).isEmpty());
        QVERIFY(log.text().contains("imageViewNeeds 2 but NOTFOUND"));
        // Unknown groups count as empty and an unknown cell belongs to group -1, so a grid with
        // outdated numbers gets an answer it can handle.
        QCOMPARE(m_display->numberOfCellsGroupNumber(1, nullptr), 0u);
        QCOMPARE(m_display->numberOfCellsInGroupAtIndex(5, nullptr), 0u);
        QCOMPARE(m_display->groupNumberOfCell(5), -1);
        QCOMPARE(m_display->numberOfGoupsInImageView(nullptr), 1u);
        // The single group is titled with the folder's name and counts both of its pictures.
        const QVariantMap group = m_display->imageViewNeedsGroupAtIndex(nullptr, 1);
        QCOMPARE(group.value("name").toString(), QStringLiteral("A"));
        QCOMPARE(group.value("count").toString(), QStringLiteral("2"));
        QVERIFY(group.value("drawImage").toBool());
    }

    void ratingGroupsAreTitledByTheirTranslation()
    {
        const auto a = m_a->node("A");
        // Built by hand because records() sets no rating.
        a->setRecords({QVariantMap{{"ImagePath", "/a/5.jpg"}, {"Rating", 5}}, QVariantMap{{"ImagePath", "/a/7.jpg"}, {"Rating", 7}}});
        m_a->setNodes({a});
        start({{"FakeA", m_a.get()}});
        LMImageSortController::sharedController()->setGroupCriteria(LMImageSortController::GroupByRating);
        // Hands the folder's pictures over as one group; grouping by rating then splits it into
        // two, one for 7 and one for 5.
        LMImageSortController::sharedController()->setImageArrays(
            LMImageGroups{a->images()}, QVariant());
        QCOMPARE(m_display->numberOfGoupsInImageView(nullptr), 2u);
        // The highest first; a rating without a translation shows its digit.
        QCOMPARE(m_display->imageViewNeedsGroupAtIndex(nullptr, 0).value("name").toString(), QStringLiteral("7"));
        QCOMPARE(m_display->imageViewNeedsGroupAtIndex(nullptr, 1).value("name").toString(),
                 LMLocalizedString(QStringLiteral("Ranking5")));
        // Guards the comparison above: if the key came back untranslated, both sides could agree
        // without a real title.
        QVERIFY(LMLocalizedString(QStringLiteral("Ranking5")) != QLatin1String("Ranking5"));
    }

    void menuItemsAreValidatedAndChecked()
    {
        const auto a = m_a->node("A");
        a->setRecords(records({"/a/1.jpg"}));
        m_a->setNodes({a});
        start({{"FakeA", m_a.get()}});
        // Looks through the submenus only and returns the first action with the translated title,
        // or null. Entries at the top level, such as the photo info item, need the separate loop
        // below.
        auto item = [this](const char *title) -> QAction * {
            for (QMenu *menu : m_display->browserMenu()->findChildren<QMenu *>()) {
                for (QAction *action : menu->actions()) {
                    if (action->text() == LMLocalizedString(QString::fromUtf8(title)))
                        return action;
                }
            }
            return nullptr;
        };
        m_display->applySortingFromTag(10);
        // Tag 10 is No Sorting, and without a sort there is no direction to choose.
        QVERIFY(!m_display->validateMenuItem(item("Ascending")));
        QVERIFY(m_display->validateMenuItem(item("No Sorting")));
        // Validating an item also updates its check mark, so the mark is read after
        // validateMenuItem() has run on the item.
        QVERIFY(item("No Sorting")->isChecked());
        m_display->applySortingFromTag(2);
        QVERIFY(m_display->validateMenuItem(item("Descending")));
        QVERIFY(!item("Descending")->isChecked());
        // Ascending was last validated under tag 10, so its mark may be old. In that case the
        // second half validates it again and then reads the new mark.
        QVERIFY(item("Ascending")->isChecked() || (m_display->validateMenuItem(item("Ascending")) && item("Ascending")->isChecked()));
        // A folder has no ratings: the rating sort is offered but disabled.
        QVERIFY(!m_display->validateMenuItem(item("Keyword")));
        m_display->applyGroupingFromTag(1);
        // Choosing a grouping also stores its tag in the preferences; tag 1 is the Day item
        // checked below.
        QCOMPARE(BRPreferences::preferences()->keyValue(BRPrefsImageViewDrawsGroups).toInt(), 1);
        QVERIFY(m_display->validateMenuItem(item("Day")));
        QVERIFY(item("Day")->isChecked());
        // The photo info item names what it will do.
        QAction *info = nullptr;
        // The action is found once and kept, because validating it changes the very text it is
        // looked up by.
        for (QAction *action : m_display->browserMenu()->actions()) {
            if (action->text() == LMLocalizedString(QStringLiteral("Show Photo Info")))
                info = action;
        }
        QVERIFY(info);
        // An empty record is enough to make the window visible, which is what the item's text
        // depends on.
        LMImageInfoWindowController::sharedInfo()->showWindowWithInfo(QVariantMap());
        m_display->validateMenuItem(info);
        QCOMPARE(info->text(), LMLocalizedString(QStringLiteral("Hide Photo Info")));
        m_display->toggleInformation(nullptr);
        QVERIFY(!LMImageInfoWindowController::sharedInfo()->isVisible());
        m_display->validateMenuItem(info);
        QCOMPARE(info->text(), LMLocalizedString(QStringLiteral("Show Photo Info")));
    }

    void doubleClickHandsTheSelectionOn()
    {
        const auto a = m_a->node("A");
        a->setRecords(records({"/a/1.jpg", "/a/2.jpg", "/a/3.jpg"}));
        m_a->setNodes({a});
        start({{"FakeA", m_a.get()}});
        BRImageView grid;
        // The display serves the grid as data source and as delegate.
        grid.setDataSource(m_display.get());
        grid.setDelegate(m_display.get());
        m_host.grid = &grid;
        grid.resize(500, 400);
        grid.reloadData();
        QVERIFY(grid.selectCellAtIndex(2));
        // Selecting a second cell adds to the selection. Cell 2 is picked before cell 0 to make
        // the order of picking differ from the order in the grid.
        QVERIFY(grid.selectCellAtIndex(0));
        m_display->imageViewDoubleClickedIndex(&grid, 0);
        QCOMPARE(m_host.processed.size(), 1);
        QStringList paths;
        for (const QVariant &image : m_host.processed.first())
            paths << image.toMap().value("ImagePath").toString();
        // The pictures are handed on in the order they were picked: 3.jpg, then 1.jpg.
        QCOMPARE(paths, (QStringList{"/a/3.jpg", "/a/1.jpg"}));
        m_display->imageViewChangedSelection(&grid);
        QCOMPARE(m_host.selectedCounts.last(), 2);
        // The file commands need exactly one picture; the library's only a library picture.
        QAction *reveal = nullptr, *edit = nullptr;
        for (QAction *action : m_display->browserMenu()->actions()) {
            if (action->text() == LMLocalizedString(QStringLiteral("Show Original File")))
                reveal = action;
            if (action->text() == LMLocalizedString(QStringLiteral("Edit in iPhoto")))
                edit = action;
        }
        QVERIFY(reveal && edit);
        // Two pictures are still selected here.
        QVERIFY(!m_display->validateMenuItem(reveal));
        // Needed because selecting adds: without it cell 1 would be the third selected picture.
        grid.unselectAllCells();
        QVERIFY(grid.selectCellAtIndex(1));
        QVERIFY(m_display->validateMenuItem(reveal));
        QVERIFY(!m_display->validateMenuItem(edit));
        // The context menu is the edition's choice.
        std::unique_ptr<QMenu> menu(m_display->imageViewNeedsContextMenuForCellAtIndex(&grid, 1));
        QVERIFY(menu);
        // There are three cells, so index 9 gets no menu. A menu that is returned belongs to the
        // caller, which is why the first one went into a unique_ptr.
        QVERIFY(!m_display->imageViewNeedsContextMenuForCellAtIndex(&grid, 9));
        // The grid is a local object and ends before cleanup() destroys the display, so the host
        // has to let go of it now.
        m_host.grid = nullptr;
    }

    void noContextMenuWhenTheEditionSaysNo()
    {
        QTemporaryDir edition;
        // A minimal edition whose Info.plist turns the context menu off.
        const QVariantMap info{{"CFBundleIdentifier", "org.lumaro.test"},
                               {"CFBundleExecutable", "Lumaro"},
                               {"BRPrefsImageViewHasContextMenu", false}};
        QVERIFY(testsupport::writeFile(edition.path() + "/Edition/Contents/Info.plist", PropertyList::toXml(info)));
        QVERIFY(QDir().mkpath(edition.path() + "/Edition/Contents/Resources"));
        Bundle::setMainBundlePath(edition.path() + "/Edition");
        // The preferences have to be built anew after the bundle path changes, and before start()
        // so that the display works with the new values.
        BRPreferences::resetForTests();
        const auto a = m_a->node("A");
        a->setRecords(records({"/a/1.jpg"}));
        m_a->setNodes({a});
        start({{"FakeA", m_a.get()}});
        m_display->prepareImagesForView(nullptr);
        // Shows that cell 0 exists, so the missing menu below is due to the setting and not to the
        // index.
        QCOMPARE(m_display->numberOfCellsInImageView(nullptr), 1u);
        QVERIFY(!m_display->imageViewNeedsContextMenuForCellAtIndex(nullptr, 0));
        // Goes back to the usual bundle, again followed by a reset, because later tests in this
        // process rely on its preferences.
        Bundle::setMainBundlePath(qEnvironmentVariable("LUMARO_BUNDLE"));
        BRPreferences::resetForTests();
    }

    void starsFilterLiveAndCancelKeepsTheText()
    {
        const auto a = m_a->node("A");
        a->setRecords(records({"/a/1.jpg"}));
        m_a->setNodes({a});
        start({{"FakeA", m_a.get()}});
        m_display->searchField()->setText(QStringLiteral("kept"));
        m_display->prepareImagesForView(nullptr);
        m_display->changeSearchCategory(1);
        LMRatingSearchField *field = m_display->ratingSearchField();
        field->resize(20 + 110 + 20, 22);
        // Read after the resize, so that the mouse positions worked out from them fit the field's
        // present width.
        const double step = field->step();
        const double left = field->starRect().left();
        m_host.reloads.clear();
        QList<int> seen;
        // One pixel inside the left edge is short of the first star and gives 0.
        QTest::mousePress(field, Qt::LeftButton, {}, QPoint(int(left + 1), 11));
        seen << field->intValue();
        for (int mark = 1; mark <= 5; ++mark) {
            // Built by hand to carry the left button as held, which makes the move a drag. The
            // position is 0.2 of a step past the mark: 2.2 steps give 2 stars, 5.2 give 5.
            QMouseEvent move(QEvent::MouseMove, QPointF(left + step * (mark + 0.2), 11), field->mapToGlobal(QPointF(left + step * (mark + 0.2), 11)),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(field, &move);
            seen << field->intValue();
        }
        QTest::mouseRelease(field, Qt::LeftButton, {}, QPoint(int(left + step * 5.2), 11));
        QCOMPARE(seen, (QList<int>{0, 1, 2, 3, 4, 5}));
        // The value rises five times, from 0 to 5, and each rise has to ask for a reload before
        // the button is released.
        QVERIFY(m_host.reloads.size() >= 5);
        QVERIFY(!m_host.reloads.last().delayed);
        m_display->resortAndFilterCurrentSelection();
        // Checked first because QVERIFY leaves the test on failure, so the next line never follows
        // a null predicate.
        QVERIFY(LMImageSortController::sharedController()->predicate());
        QCOMPARE(LMImageSortController::sharedController()->predicate()->description(), QStringLiteral("Rating >= 5"));
        // Cancel: back to the text, which stays.
        QTest::mouseClick(field, Qt::LeftButton, {}, field->cancelButtonRect().center().toPoint());
        QCOMPARE(m_display->searchCategory(), 0);
        QCOMPARE(m_display->searchField()->text(), QStringLiteral("kept"));
    }

    // "Show Original File" asks the desktop's file manager and, where none
    // answers, opens the folder instead.
    void showOriginalFileAsksTheFileManagerWithoutWaiting_data()
    {
        QTest::addColumn<bool>("fileManager");
        QTest::newRow("a file manager") << true;
        QTest::newRow("none") << false;
    }
    void showOriginalFileAsksTheFileManagerWithoutWaiting()
    {
        QFETCH(bool, fileManager);
        const QString name = QStringLiteral("fileManager");
        // A connection of its own makes the file manager a separate peer on the bus, which the
        // display has to reach through the bus.
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
        if (!bus.isConnected())
            QSKIP("needs a session bus (scripts/test provides one)");
        FileManager manager;
        if (fileManager) {
            // The object is registered before the service name, so that a call sent to the name
            // already finds it.
            QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                       QDBusConnection::ExportScriptableSlots));
            QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
        }
        OpenedFiles opened;
        LMImageDisplay *display = start({});
        const QString path = QStringLiteral("/a/1.jpg");
        // Only sends the request. The answer needs the event loop, which runs in the QTRY_COMPARE
        // below.
        display->revealInFinder(BRImagePool::pool()->addImageAtPath(path));
        if (fileManager) {
            QTRY_COMPARE(manager.shown, QStringList{QUrl::fromLocalFile(path).toString()});
            // Gives a mistaken fallback time to show itself before the list of opened URLs is
            // taken as empty.
            QTest::qWait(50);
            QVERIFY(opened.urls.isEmpty());
        } else {
            // With no file manager the folder /a is opened, not the picture itself.
            QTRY_COMPARE(opened.urls, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/a"))});
        }
        // Once bus has gone too, the connection closes and gives up the service name; the row
        // without a file manager depends on that.
        QDBusConnection::disconnectFromBus(name);
    }
    void aFolderOffersNoRatingFeatures()
    {
        const auto a = m_a->node("A");
        a->setRecords(records({"/a/1.jpg"}));
        m_a->setNodes({a});
        start({{"FakeA", m_a.get()}});
        // The sets hold menu tags: 10 is No Sorting, for example, and grouping 1 is Day.
        QCOMPARE(m_display->supportedSortingMethods(), (QSet<int>{10, 11, 22, 1, 2}));
        QCOMPARE(m_display->supportedGroupingMethods(), (QSet<int>{3, 4, 1}));
        QCOMPARE(m_display->supportedDisplayedInfos(), (QSet<int>{1, 2}));
        QCOMPARE(m_display->supportedSearchMethods(), QSet<int>{0});
        // Rating search is dropped for the folder: back to the text, emptied.
        m_display->changeSearchCategory(1);
        m_display->ratingSearchField()->setIntValue(3);
        // Empties the arrays so that the next prepareImagesForView() collects again and looks at
        // what the folder supports.
        LMImageSortController::sharedController()->setImageArrays(std::nullopt, QVariant());
        m_display->prepareImagesForView(nullptr);
        QCOMPARE(m_display->searchCategory(), 0);
        QCOMPARE(m_display->activeSearchField(), static_cast<QWidget *>(m_display->searchField()));
        // Entry 1 is the rating search; it is hidden for a folder and not merely disabled.
        QVERIFY(!m_display->searchMenu()->actions().at(1)->isVisible());
    }
};

// The Q_OBJECT classes are defined in this .cpp, so their moc output has to be included after
// them.
QTEST_MAIN(tst_LMImageDisplay)
#include "tst_LMImageDisplay.moc"
