/*
 * Drives the source list pane with fake providers and checks that the outline, the two pop-ups and
 * the search fields stay in step as the pane changes height or moves between browsing and the
 * editors. Three modes follow from the height: 0 for one pop-up, 1 for two, 2 for the outline. A
 * test usually calls start() to build the tree, display and window, then toEditors(), and then
 * drags the divider, chooses from a pop-up or selects in the outline. What it caused is read from
 * the outline selection, the selected nodes and the reloads recorded by the host.
 */
#include <QtTest>

#include "DisplayTestSupport.h"
#include "images/SourceTestSupport.h"

#include "browser/LMImageNodeCell.h"
#include "browser/LMImageSortController.h"
#include "browser/LMRatingSearchField.h"
#include "chrome/LMChromeImages.h"
#include "chrome/LMPopUpButton.h"
#include "chrome/LMSplitView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>

using namespace sourcetests;

namespace {
// A saved folder or a volume: the list offers to close or eject it.
class RemovableNode : public FakeNode
{
public:
    using FakeNode::FakeNode;
    bool isRemovable() const override { return true; }
    // Only counts and leaves the node in the tree, so a test can go on clicking the same rows and
    // still tell how often removal was asked for.
    void remove() override { ++removals; }
    int removals = 0;
};

// The items of a pop-up as the customer reads them: separators as "--",
// each level indented by two blanks.
QStringList popUpItems(const QComboBox *popup)
{
    // Reads the model directly, since separators and levels are item data and not part of the
    // text. Qt marks a combo box separator by its accessible description; the level sits one role
    // above Qt::UserRole. An item without a level counts as 0, and level 2 gives four blanks, as
    // in "    Rome".
    QStringList items;
    for (int i = 0; i < popup->count(); ++i) {
        const QModelIndex index = popup->model()->index(i, 0);
        if (index.data(Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator")) {
            items << QStringLiteral("--");
            continue;
        }
        const int level = index.data(Qt::UserRole + 1).toInt();
        items << QString(level * 2, u' ') + popup->itemText(i);
    }
    return items;
}

// Stands in for a customer's choice. The text is matched without the indentation that popUpItems()
// adds, and the first match wins. When nothing matches, QVERIFY2 leaves only this helper, so the
// calling test runs on with its failure recorded.
void choose(QComboBox *popup, const QString &text)
{
    int index = -1;
    for (int i = 0; i < popup->count() && index < 0; ++i)
        if (popup->itemText(i) == text)
            index = i;
    QVERIFY2(index >= 0, qPrintable(text));
    popup->setCurrentIndex(index);
    // Setting the index from code does not emit activated(), which Qt keeps for choices by the
    // user, so it is sent by hand.
    emit popup->activated(index);
}

// Presses on the top edge of the divider in the middle of its width and moves to the height given
// in the split view's coordinates. As the grip is at the top edge, a drag to 120 asks for a top
// pane 120 high; negative or very large heights are passed on for the split view to limit.
void dragDivider(LMSplitView *split, int to)
{
    const QPoint from(split->width() / 2, split->dividerRect(0).y());
    const QPoint target(from.x(), to);
    QTest::mousePress(split, Qt::LeftButton, {}, from);
    // Built by hand so that the left button counts as held during the move. The button that caused
    // the event is NoButton, as for any Qt mouse move.
    QMouseEvent move(QEvent::MouseMove, QPointF(target), split->mapToGlobal(QPointF(target)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(split, &move);
    QTest::mouseRelease(split, Qt::LeftButton, {}, target);
}
} // namespace

// The source list beside the editors: the pane height picks the outline or
// the pop-ups, the pop-ups follow the outline and back, the search moves
// along, and the list's rows with their close and eject buttons.
class tst_LMImageDisplayPane : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SourceHome> m_home;
    std::unique_ptr<FakeProviderA> m_a;
    std::unique_ptr<FakeProviderB> m_b;
    // The display is given the address of this host, so the object stays in place for the whole
    // run and init() only assigns a new value to it, at a time when no display exists.
    FakeHost m_host;
    std::unique_ptr<QWidget> m_window;
    // Belongs to m_window through its layout, so the pointer is valid only from start() to
    // cleanup().
    QWidget *m_browsing = nullptr;
    std::unique_ptr<LMImageDisplay> m_display;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    LMImageNode::Ptr m_library, m_events, m_trips, m_paris, m_holiday;
    // Kept under their own type, because the tests read the removal counters, which the base node
    // lacks.
    std::shared_ptr<RemovableNode> m_folder, m_card;

    // A library with a master album, events and a folder of albums; two
    // saved folders and a memory card. The main window's source area on
    // the left, the pane beside the editors on the right.
    void start()
    {
        m_library = m_a->node(QStringLiteral("Library"), LMSharedRootLibraries);
        const auto master = m_a->node(QStringLiteral("Photos"));
        master->setAttribute(true, LMNodeMasterKey);
        m_events = m_a->node(QStringLiteral("Events"));
        // The container and its single events both carry the event mark. The outline holds Summer
        // and Winter, but the pop-up tests expect Events without them.
        m_events->setAttribute(true, LMNodeIsIPhotoEventKey);
        for (const char *name : {"Summer", "Winter"}) {
            const auto event = m_a->node(QString::fromLatin1(name));
            event->setAttribute(true, LMNodeIsIPhotoEventKey);
            m_events->addChild(event);
        }
        m_trips = m_a->node(QStringLiteral("Trips"));
        m_paris = m_a->node(QStringLiteral("Paris"));
        m_trips->addChild(m_a->node(QStringLiteral("Rome")));
        m_trips->addChild(m_paris);
        // The list needs one element type, so the master album is converted to the base pointer
        // before it joins the other two.
        for (const LMImageNode::Ptr &album : {LMImageNode::Ptr(master), m_events, m_trips})
            m_library->addChild(album);
        m_a->setNodes({m_library});
        m_holiday = m_b->node(QStringLiteral("Holiday"));
        m_folder = std::make_shared<RemovableNode>(QStringLiteral("Work"), LMSharedRootFolders, m_b.get());
        m_card = std::make_shared<RemovableNode>(QStringLiteral("Card"), LMSharedRootDevices, m_b.get());
        m_card->setType(LMImageNode::Device);
        m_b->setNodes({m_holiday, m_folder, m_card});
        // The providers are in use before the display is built, so that it finds their nodes when
        // it wakes.
        useProviders({{QStringLiteral("FakeA"), m_a.get()}, {QStringLiteral("FakeB"), m_b.get()}});

        m_display = std::make_unique<LMImageDisplay>(&m_host);
        // Watches the outline model during the whole test and turns any breach of Qt's model rules
        // into a test failure, also in tests that look at something else.
        m_tester = std::make_unique<QAbstractItemModelTester>(m_display->outlineModel(),
                                                              QAbstractItemModelTester::FailureReportingMode::QtTest);
        m_window = std::make_unique<QWidget>();
        m_window->resize(520, 600);
        auto *layout = new QHBoxLayout(m_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        m_browsing = new QWidget;
        layout->addWidget(m_browsing, 1);
        // The layout makes the split view a child of the window, beside the browsing area with
        // equal stretch. Each half is therefore narrower than the window, while the split view
        // gets its full height.
        layout->addWidget(m_display->splitView(), 1);
        auto *grids = new QLabel(QStringLiteral("Pictures of the editors"));
        grids->setAlignment(Qt::AlignCenter);
        // The cast relies on the bottom pane having a box layout; the stretch argument exists only
        // there and lets the label fill the pane.
        static_cast<QBoxLayout *>(m_display->designerBottomPane()->layout())->addWidget(grids, 1);
        m_display->awakeFromNib();
        m_display->displayOutlineViewInView(m_browsing);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    // A null view stands for the place beside the editors; passing m_browsing brings the list back
    // to the main window.
    void toEditors()
    {
        m_display->displayOutlineViewInView(nullptr);
    }
    QWidget *topPane() const { return m_display->splitView()->firstSubview(); }
    // Expands the tree first, so that the row has a place on screen: visualRect() gives nothing
    // useful for a row below a collapsed parent. The selection is made through the selection
    // model, which works even while the outline is hidden behind the pop-ups.
    void selectInOutline(const LMImageNode::Ptr &node)
    {
        m_display->outlineView()->expandAll();
        const QModelIndex index = m_display->outlineModel()->indexForNode(node.get());
        QVERIFY(index.isValid());
        m_display->outlineView()->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    }
    // Gives null both for no selection and for several rows, so a comparison with one node also
    // proves that nothing else is selected.
    LMImageNode *outlineSelection() const
    {
        const QModelIndexList rows = m_display->outlineView()->selectionModel()->selectedRows();
        return rows.size() == 1 ? m_display->outlineModel()->nodeForIndex(rows.first()) : nullptr;
    }
    QString current(const QComboBox *popup) const { return popup->currentText(); }
    // Saves a picture of the widget in a screenshots directory beside the program's own and
    // returns its path. The directory is made when needed, and a picture of the same name is
    // replaced.
    QString grab(QWidget *widget, const QString &name) const
    {
        const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
        QDir().mkpath(dir);
        const QString path = dir + u'/' + name + QStringLiteral(".png");
        widget->grab().save(path);
        return path;
    }

private slots:
    void init()
    {
        m_home = std::make_unique<SourceHome>();
        // The chrome images and the sort controller are shared by the whole process, so what the
        // previous test left in them is dropped here.
        LMChromeImages::clearCache();
        LMImageSortController::sharedController()->setImageArrays(std::nullopt, QVariant());
        m_host = FakeHost();
        m_a = std::make_unique<FakeProviderA>();
        m_b = std::make_unique<FakeProviderB>();
    }
    void cleanup()
    {
        // The model tester goes first, as it watches a model of the display. The window takes its
        // child widgets along next, and the providers are unregistered only when no display uses
        // them any more.
        m_tester.reset();
        m_window.reset();
        m_display.reset();
        unregisterProviders();
        m_home.reset();
    }

    // The limits belong to the lower mode: 36 is still one pop-up and 64 still two, while 37 and
    // 65 are the first heights of the next mode.
    void modeFollowsThePaneHeight_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("mode");
        QTest::newRow("one pop-up up to 36") << 36 << 0;
        QTest::newRow("two pop-ups above 36") << 37 << 1;
        QTest::newRow("two pop-ups up to 64") << 64 << 1;
        QTest::newRow("the outline above 64") << 65 << 2;
    }
    void modeFollowsThePaneHeight()
    {
        QFETCH(int, height);
        QFETCH(int, mode);
        QCOMPARE(LMImageDisplay::displayModeForPaneHeight(height), mode);
    }

    // Dragging snaps more widely than the mode limits suggest: heights from 65 to 95 would count
    // as the outline, but a drag that ends there falls back to 64 and two pop-ups. From 96 on the
    // height stays as dragged. A height of -1 in the table means the maximum, which the test works
    // out from the split view.
    void draggedDividerSnaps_data()
    {
        QTest::addColumn<int>("dragTo");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("mode");
        QTest::newRow("50 snaps to two pop-ups") << 50 << 64 << 1;
        QTest::newRow("30 snaps to one pop-up") << 30 << 36 << 0;
        QTest::newRow("36 is one pop-up") << 36 << 36 << 0;
        QTest::newRow("37 snaps to two pop-ups") << 37 << 64 << 1;
        QTest::newRow("95 snaps to two pop-ups") << 95 << 64 << 1;
        QTest::newRow("96 stays with the outline") << 96 << 96 << 2;
        QTest::newRow("120 stays with the outline") << 120 << 120 << 2;
        QTest::newRow("above the pane stops at the minimum") << -40 << 36 << 0;
        QTest::newRow("far down stops at the maximum") << 2000 << -1 << 2;
    }
    void draggedDividerSnaps()
    {
        QFETCH(int, dragTo);
        QFETCH(int, height);
        QFETCH(int, mode);
        start();
        toEditors();
        LMSplitView *split = m_display->splitView();
        QCOMPARE(topPane()->height(), 64);
        QCOMPARE(m_display->displayMode(), 1);
        // The outline first, so that every row starts elsewhere than it ends.
        dragDivider(split, 200);
        QCOMPARE(m_display->displayMode(), 2);
        dragDivider(split, dragTo);
        // The top pane may take the height without the divider, divided by 1.6815 and cut to a
        // whole number. For a split view 600 high this is at most 356, so the drags to 96, 120 and
        // 200 stay below it and only 2000 is held back.
        const int maximum = int((split->height() - split->dividerThickness()) / 1.6815);
        QCOMPARE(topPane()->height(), height < 0 ? maximum : height);
        QCOMPARE(m_display->displayMode(), mode);
        // The lower pane must start right below the divider and fill the rest, so that no gap or
        // overlap is left after a snap.
        QCOMPARE(split->lastSubview()->y(), topPane()->height() + split->dividerThickness());
        QCOMPARE(split->lastSubview()->height(), split->height() - topPane()->height() - split->dividerThickness());
    }

    void resizingKeepsThePaneOfItsMode()
    {
        start();
        toEditors();
        LMSplitView *split = m_display->splitView();
        // A height of 300 fits while the split view is 600 high. At 400 the maximum is at most
        // 237, so the shrinking window has to push the divider up.
        dragDivider(split, 300);
        QCOMPARE(topPane()->height(), 300);
        // A lower pane beside the editors shrinks the outline to its maximum.
        m_window->resize(520, 400);
        // The new size reaches the split view through the event loop, so the test waits for it
        // before it reads the pane.
        QTRY_COMPARE(split->height(), 400);
        QCOMPARE(topPane()->height(), int((400 - split->dividerThickness()) / 1.6815));
        dragDivider(split, 50);
        m_window->resize(520, 700);
        QTRY_COMPARE(split->height(), 700);
        // The pop-up modes have a fixed height: the drag to 50 snapped to 64, and the growth to
        // 700 goes to the lower pane alone.
        QCOMPARE(topPane()->height(), 64);
    }

    void theOutlineMovesOntoTheBarOnlyBesideTheEditors()
    {
        start();
        QTreeView *outline = m_display->outlineView();
        // Looked up while the outline is still in the main window; the bar is found by object
        // name, as the split view shares that window.
        QWidget *bar = outline->window()->findChild<QWidget *>(QStringLiteral("sourceBar"));
        QVERIFY(bar);
        // While browsing, mode changes leave the list in the main window.
        m_display->setDisplayMode(2);
        m_display->setDisplayMode(0);
        QVERIFY(m_browsing->isAncestorOf(outline));
        QVERIFY(outline->isVisible());
        // The mode 0 set while browsing takes effect now, so one pop-up shows and the second stays
        // hidden.
        toEditors();
        QVERIFY(m_display->primaryPopupButton()->isVisible());
        QVERIFY(!m_display->secondaryPopupButton()->isVisible());
        m_display->setDisplayMode(2);
        QCOMPARE(outline->parentWidget(), bar);
        QVERIFY(outline->isVisible());
        QVERIFY(!m_display->primaryPopupButton()->isVisible());
        m_display->setDisplayMode(1);
        QVERIFY(!bar->isAncestorOf(outline));
        QVERIFY(m_display->primaryPopupButton()->isVisible());
        QVERIFY(m_display->secondaryPopupButton()->isVisible());
        // Back to browsing: the list returns above the search fields.
        m_display->displayOutlineViewInView(m_browsing);
        QVERIFY(m_browsing->isAncestorOf(outline));
        QVERIFY(outline->isVisible());
        // The outline's y is relative to its parent, so the search field is mapped into the source
        // pane before the two are compared; mapTo() needs that pane to be an ancestor of the
        // field.
        QVERIFY(outline->y() < m_display->searchField()->mapTo(m_display->sourcePane(), QPoint()).y());
    }

    void twoPopUpsListTheTopLevelAndTheChosenSubtree()
    {
        start();
        toEditors();
        QCOMPARE(m_display->displayMode(), 1);
        LMPopUpButton *primary = m_display->primaryPopupButton();
        LMPopUpButton *secondary = m_display->secondaryPopupButton();
        // The entries come out as Devices, Folders, Library, although the first provider hands
        // over the library before the second one adds the others.
        QCOMPARE(popUpItems(primary), (QStringList{"Devices", "Folders", "Library"}));
        // The bar's layout of two pop-ups.
        QCOMPARE(primary->x(), 20);
        QCOMPARE(primary->width(), topPane()->width() - 40);
        // The primary above the secondary, 10 points from the bar's edges.
        QCOMPARE(primary->y(), 10);
        // The lower edge of the second pop-up lies at 54 in the bar of 64.
        QCOMPARE(secondary->y() + secondary->height(), 64 - 10);

        choose(primary, QStringLiteral("Library"));
        // "All" stands for the chosen top-level entry itself, which is why the outline then has
        // the library selected. Below it come the albums, with those in Trips one level deeper.
        QCOMPARE(popUpItems(secondary), (QStringList{"All", "Photos", "Events", "Trips", "  Rome", "  Paris"}));
        QCOMPARE(current(secondary), QStringLiteral("All"));
        QCOMPARE(outlineSelection(), m_library.get());
        QCOMPARE(namesOf(m_display->selectedNodes()), QStringList{"Library"});

        choose(secondary, QStringLiteral("Paris"));
        QCOMPARE(outlineSelection(), m_paris.get());
        QCOMPARE(current(primary), QStringLiteral("Library"));
        QCOMPARE(current(secondary), QStringLiteral("Paris"));
        QCOMPARE(namesOf(m_display->selectedNodes()), QStringList{"Paris"});
        // A choice from a pop-up asks the host for a delayed reload, unlike typing in a search
        // field, which asks for an immediate one.
        QCOMPARE(m_host.reloads.last().delayed, true);

        choose(primary, QStringLiteral("Folders"));
        // Holiday was made without naming a root and still lands in Folders beside Work; the card
        // is missing because it belongs to Devices.
        QCOMPARE(popUpItems(secondary), (QStringList{"All", "Holiday", "Work"}));
        QCOMPARE(namesOf(m_display->selectedNodes()), QStringList{"Folders"});
    }

    void onePopUpHoldsTheWholeTree()
    {
        start();
        toEditors();
        // The drag to 30 snaps to 36, the height that the layout check below uses.
        dragDivider(m_display->splitView(), 30);
        QCOMPARE(m_display->displayMode(), 0);
        LMPopUpButton *primary = m_display->primaryPopupButton();
        QVERIFY(!m_display->secondaryPopupButton()->isVisible());
        // Separators between the top-level blocks; the events without their events.
        QCOMPARE(popUpItems(primary), (QStringList{"Devices", "  Card", "--", "Folders", "  Holiday", "  Work", "--",
                                                   "Library", "  Photos", "  Events", "  Trips", "    Rome", "    Paris"}));
        // Centres the pop-up in 36 points, counted from the bottom and rounded up. With a height
        // of 22 this is (36 - 23) * 0.5 - 1 = 5.5, rounded to 6, so y is 36 - 6 - 22 = 8.
        const int fromBottom = int(std::ceil((36 - (primary->height() + 1)) * 0.5 - 1));
        QCOMPARE(primary->y(), 36 - fromBottom - primary->height());
        // The separators cannot be chosen.
        const auto *model = qobject_cast<const QStandardItemModel *>(primary->model());
        QVERIFY(model);
        // Row 2 is the first separator, after Devices and Card. Without the enabled flag the combo
        // box offers no way to pick it.
        QVERIFY(!(model->flags(model->index(2, 0)) & Qt::ItemIsEnabled));

        choose(primary, QStringLiteral("Paris"));
        QCOMPARE(outlineSelection(), m_paris.get());
        selectInOutline(m_holiday);
        QCOMPARE(current(primary), QStringLiteral("Holiday"));
    }

    void theOutlineMovesThePopUps()
    {
        start();
        toEditors();
        LMPopUpButton *primary = m_display->primaryPopupButton();
        LMPopUpButton *secondary = m_display->secondaryPopupButton();
        // Selecting a nested album must set both pop-ups: the first to its top-level entry, the
        // second to the album itself. A top-level entry selected later shows as "All" in the
        // second.
        selectInOutline(m_paris);
        QCOMPARE(current(primary), QStringLiteral("Library"));
        QCOMPARE(current(secondary), QStringLiteral("Paris"));
        selectInOutline(m_holiday);
        QCOMPARE(current(primary), QStringLiteral("Folders"));
        QCOMPARE(current(secondary), QStringLiteral("Holiday"));
        selectInOutline(m_library);
        QCOMPARE(current(primary), QStringLiteral("Library"));
        QCOMPARE(current(secondary), QStringLiteral("All"));
        // A source that comes later is in the pop-up at once.
        m_b->setNodes({m_holiday, m_folder, m_card, m_b->node(QStringLiteral("Camera"), LMSharedRootDevices)});
        m_display->setDisplayMode(0);
        // The two blanks show that the camera was added one level below Devices, and not as a
        // top-level entry.
        QVERIFY(popUpItems(primary).contains(QStringLiteral("  Camera")));
    }

    void searchMovesWithTheList_data()
    {
        QTest::addColumn<int>("category");
        QTest::newRow("text") << 0;
        QTest::newRow("rating") << 1;
    }
    void searchMovesWithTheList()
    {
        QFETCH(int, category);
        start();
        // Both fields are filled whatever the category is, to show that the inactive one moves
        // along as well.
        m_display->searchField()->setText(QStringLiteral("sea"));
        m_display->ratingSearchField()->setIntValue(3);
        m_display->changeSearchCategory(category);
        toEditors();
        QCOMPARE(m_display->designerSearchField()->text(), QStringLiteral("sea"));
        QCOMPARE(m_display->designerRatingSearchField()->intValue(), 3);
        // The cast gives both branches of the conditional the same pointer type, since the two
        // fields are of different classes.
        QCOMPARE(m_display->activeSearchField(),
                 category ? static_cast<QWidget *>(m_display->designerRatingSearchField())
                          : m_display->designerSearchField());
        // Typing beside the editors filters at once.
        const int reloads = int(m_host.reloads.size());
        // The rating branch sends valueChanged itself after setting the value, while setting the
        // text is enough in the other branch. Either way exactly one more reload must arrive, so a
        // second signal for the same change would fail the test.
        if (category) {
            m_display->designerRatingSearchField()->setIntValue(4);
            emit m_display->designerRatingSearchField()->valueChanged(4);
        } else
            m_display->designerSearchField()->setText(QStringLiteral("sky"));
        QCOMPARE(int(m_host.reloads.size()), reloads + 1);
        QCOMPARE(m_host.reloads.last().delayed, false);

        m_display->displayOutlineViewInView(m_browsing);
        // Only the field of the active category was edited beside the editors. It brings back its
        // new value, and the other returns with what it had at the start.
        QCOMPARE(m_display->searchField()->text(), category ? QStringLiteral("sea") : QStringLiteral("sky"));
        QCOMPARE(m_display->ratingSearchField()->intValue(), category ? 4 : 3);
        QCOMPARE(m_display->searchCategory(), category);
        QCOMPARE(m_display->activeSearchField(),
                 category ? static_cast<QWidget *>(m_display->ratingSearchField()) : m_display->searchField());
    }

    void closeButtonOnlyOnTheSelectedRemovableRow()
    {
        start();
        QTreeView *outline = m_display->outlineView();
        outline->expandAll();
        LMImageNodeCell *cell = m_display->nodeCell();
        QCOMPARE(outline->itemDelegate(), cell);
        QCOMPARE(LMImageNodeCell::buttonImageNameForNode(*m_card), QStringLiteral("src_eject"));
        QCOMPARE(LMImageNodeCell::buttonImageNameForNode(*m_folder), QStringLiteral("src_close_folder"));
        // Rebuilds the frame a row is drawn in: from the row's left edge to the right edge of the
        // viewport, so an indented row at x 20 in a viewport 260 wide is 240 wide. The cell then
        // places its button in that frame, also for rows that show none.
        auto buttonCentre = [&](const LMImageNode::Ptr &node) {
            const QRect row = outline->visualRect(m_display->outlineModel()->indexForNode(node.get()));
            const QRectF frame(row.x(), row.y(), outline->viewport()->width() - row.x(), row.height());
            return cell->buttonFrameForCellFrame(frame).center().toPoint();
        };
        // An unselected removable row: the click selects it and removes nothing.
        QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, buttonCentre(m_card));
        QCOMPARE(outlineSelection(), m_card.get());
        QCOMPARE(m_card->removals, 0);
        // Its button now shows; a click on it ejects the card.
        const QImage shown = outline->viewport()->grab().toImage();
        const QPoint centre = buttonCentre(m_card);
        QCOMPARE(shown.pixelColor(centre.x() - 5, centre.y()), QColor(0x7d, 0x7d, 0x7d));
        // The same spot as the first click, but the row is selected now, so this click goes to the
        // button and the counter rises from 0 to 1.
        QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, centre);
        QCOMPARE(m_card->removals, 1);
        // A selected source that cannot be removed shows the selection there.
        selectInOutline(m_holiday);
        const QImage plain = outline->viewport()->grab().toImage();
        const QPoint there = buttonCentre(m_holiday);
        // The pixel at x 1 of the same row shows the bare selection colour; an equal colour where
        // the button would be means that none was drawn.
        QCOMPARE(plain.pixelColor(there.x() - 5, there.y()), plain.pixelColor(1, there.y()));
        QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, there);
        QCOMPARE(m_folder->removals, 0);
        QCOMPARE(m_card->removals, 1);
        selectInOutline(m_folder);
        grab(outline, QStringLiteral("source_list_removable_row"));
    }

    void separatorRowsAreGreyLinesThatCannotBeSelected()
    {
        start();
        QTreeView *outline = m_display->outlineView();
        LMSourceListModel *model = m_display->outlineModel();
        QModelIndex separator;
        // Looks through the top level only and stops at the first separator.
        for (int row = 0; row < model->rowCount() && !separator.isValid(); ++row)
            if (model->nodeForIndex(model->index(row, 0))->nodeType() == LMImageNode::Separator)
                separator = model->index(row, 0);
        QVERIFY(separator.isValid());
        QCOMPARE(model->flags(separator), Qt::NoItemFlags);
        selectInOutline(m_holiday);
        const QRect row = outline->visualRect(separator);
        QCOMPARE(row.height(), 8);
        QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, row.center());
        // The click on the separator must leave the former selection alone, neither moving nor
        // clearing it.
        QCOMPARE(outlineSelection(), m_holiday.get());
        const QImage image = outline->viewport()->grab().toImage();
        // The line runs through the middle of the row, 4 points below its top for the height of 8,
        // and is sampled halfway across.
        const QColor line = image.pixelColor(outline->viewport()->width() / 2, row.y() + row.height() / 2);
        QCOMPARE(line, QColor(0xa0, 0xa0, 0xa0));
    }

    void screenshotsOfThePaneModes()
    {
        start();
        toEditors();
        selectInOutline(m_paris);
        LMSplitView *split = m_display->splitView();
        const std::pair<int, const char *> modes[] = {{30, "pane_mode_0_one_popup"},
                                                     {50, "pane_mode_1_two_popups"},
                                                     {220, "pane_mode_2_outline"}};
        // The dragged heights 30 and 50 snap to 36 and 64 but stay within their modes, so the mode
        // may be worked out from the height before snapping. A height from 65 to 95 would not do
        // here: it counts as mode 2 and snaps to mode 1.
        for (const auto &[height, name] : modes) {
            dragDivider(split, height);
            QCOMPARE(m_display->displayMode(), LMImageDisplay::displayModeForPaneHeight(height));
            QVERIFY(QFileInfo::exists(grab(split, QString::fromLatin1(name))));
        }
        // The one pop-up open: the tree indented, the blocks apart.
        dragDivider(split, 30);
        LMPopUpButton *primary = m_display->primaryPopupButton();
        primary->showPopup();
        // The open list lives in a window of its own, so that window is grabbed instead of the
        // split view.
        QWidget *list = primary->view()->window();
        QTRY_VERIFY(list->isVisible());
        QVERIFY(QFileInfo::exists(grab(list, QStringLiteral("pane_mode_0_popup_open"))));
        primary->hidePopup();
    }
};

QTEST_MAIN(tst_LMImageDisplayPane)
#include "tst_LMImageDisplayPane.moc"
