/*
 * Drives an LMStylesController through real widgets and checks what its tabs offer and what
 * applying a cell does to a book. StylesEdition swaps in a temporary bundle, StylesWindow builds
 * book, view, strip and controller on top of it, and StylesTestView records the selected side.
 * Tests then call layoutsViewApplySelectionOf with a list name, a cell index and a mode, or click
 * the strip, and read the result back from the book's pages. Bundle and singletons are shared by
 * the process, so an edition must be set up before the drawer and the singletons reset between
 * tests.
 */
#include <QtTest>

#include <QMenu>
#include <QScrollArea>

#include "chrome/LMButtonsController.h"
#include "core/BRPreferences.h"
#include "core/LMLocale.h"
#include "designer/BookFixtures.h"
#include "designview/BRDView.h"
#include "helpers/LMLog.h"
#include "layouts/DecoInventoryController.h"
#include "layouts/LMResourceManager.h"
#include "layouts/LMStylesController.h"
#include "layouts/LMStylesDesignView.h"
#include "model/product/BRProduct.h"
#include "platform/Bundle.h"
#include "platform/PropertyList.h"

using namespace bookfixtures;

namespace {

// Two page layouts (a single side 200 × 100 with two frames, a double side
// 300 × 210 with three) and a cover layout, as a package's layout files.
const QByteArray kStylesPageLayouts = R"(<?xml version="1.0" encoding="UTF-8"?><pb_layouts>
<print_def client_h_center="100" client_h_size="200" client_v_center="50" client_v_size="100" test_mark="single">
<picture_def client_h_center="50" client_h_size="80" client_v_center="50" client_v_size="80"/>
<picture_def client_h_center="150" client_h_size="80" client_v_center="50" client_v_size="80"/></print_def>
<print_def client_h_center="150" client_h_size="300" client_v_center="105" client_v_size="210" tag="4" test_mark="double">
<picture_def client_h_center="50" client_h_size="80" client_v_center="100" client_v_size="80"/>
<picture_def client_h_center="150" client_h_size="80" client_v_center="100" client_v_size="80"/>
<picture_def client_h_center="250" client_h_size="80" client_v_center="100" client_v_size="80"/></print_def>
</pb_layouts>)";
const QByteArray kStylesCoverLayouts = R"(<?xml version="1.0" encoding="UTF-8"?><pb_cover_layouts>
<print_def client_h_center="155" client_h_size="310" client_v_center="105" client_v_size="210" tag="4" test_mark="cover">
<picture_def client_h_center="230" client_h_size="100" client_v_center="105" client_v_size="150"/></print_def>
</pb_cover_layouts>)";

// An edition of its own, without decorations, with the backgrounds file when given.
class StylesEdition
{
public:
    // The files are written before the bundle path is switched, and the singletons are reset last,
    // so whatever they load next comes from the new edition. Resetting earlier could let them
    // cache the old one.
    explicit StylesEdition(const QByteArray &backgrounds = {})
    {
        const QVariantMap info{{"CFBundleIdentifier", "org.lumaro.test"}, {"CFBundleExecutable", "Lumaro"}};
        testsupport::writeFile(m_dir.path() + QStringLiteral("/Edition/Contents/Info.plist"), PropertyList::toXml(info));
        QDir().mkpath(resources() + QStringLiteral("/English.lproj"));
        // isNull, not isEmpty: the default argument leaves the file out, while an empty but
        // non-null array would still write one.
        if (!backgrounds.isNull())
            testsupport::writeFile(resources() + QStringLiteral("/photobook_backgrounds.xml"), backgrounds);
        m_oldBundle = Bundle::main().bundlePath();
        Bundle::setMainBundlePath(m_dir.path() + QStringLiteral("/Edition"));
        resetAll();
    }
    // The path is restored before the reset, so nothing reloaded afterwards points into the
    // temporary folder. Members are destroyed after this body, so m_dir still exists while the
    // singletons are reset.
    ~StylesEdition()
    {
        Bundle::setMainBundlePath(m_oldBundle);
        resetAll();
    }
    QString resources() const { return m_dir.path() + QStringLiteral("/Edition/Contents/Resources"); }

    static void resetAll()
    {
        BRPreferences::resetForTests();
        LMLocale::resetForTests();
        DecoInventoryController::resetForTests();
        LMStylesController::resetForTests();
    }

private:
    TemporaryHome m_home;
    QTemporaryDir m_dir;
    QString m_oldBundle;
};

// A design view that answers the drawer as the product editor's will.
class StylesTestView : public BRDView, public LMStylesDesignView
{
public:
    BRDView *designView() override { return this; }
    BRDPrintElementPtr selectedPrintDef() const override { return printDef; }
    // The cast gives null for an element that is no print side, so selecting one of those clears
    // printDef instead of keeping the former side.
    void selectPrintDef(const BRDElementPtr &side) override { printDef = std::dynamic_pointer_cast<BRDPrintElement>(side); }
    void selectElementInDef(const BRDElementPtr &side) override
    {
        // The first picture or label in child order wins. A side with neither leaves the view's
        // selection as it was.
        for (const BRDElementPtr &child : side->children()) {
            if (child->type() == BRDElement::PictureType || child->type() == BRDElement::LabelType) {
                selectElement(child);
                return;
            }
        }
    }
    BRDPrintElementPtr printDef;
};

// Page 0 is the cover with one side; the pages after it have two. In the flat lists of
// marksOfPages, side s of page p, from page 1 on, is therefore entry 2p - 1 + s: page 2, side 1 is
// entry 4.
BRDPrintElementPtr stylesSide(const BRBookPtr &book, int page, int side)
{
    return as<BRDPrintElement>(book->photoBookElement()->childAtIndex(page)->childAtIndex(side));
}

// The drawer of a book's editor beside its design view, in one window.
struct StylesWindow
{
    // The order matters: the layout files exist before the resource manager compiles them, the
    // book has its manager before the controller sees it, and the view is set before product, book
    // and design arrive.
    explicit StylesWindow(bool withBook = true)
    {
        QDir().mkpath(m_package.path());
        testsupport::writeFile(m_package.filePath(QStringLiteral("Layouts.pbl")), kStylesPageLayouts);
        testsupport::writeFile(m_package.filePath(QStringLiteral("CoverLayouts.pbl")), kStylesCoverLayouts);
        book = plainBook(4);
        book->setResourceManager(LMResourceManager::managerByCompilingResourcesAtPath(m_package.path()));
        product = BRProduct::create();
        product->setAttribute(BRProduct::IDKey, QStringLiteral("Album"));
        window.resize(600, 480);
        view = new StylesTestView;
        view->setParent(&window);
        view->setGeometry(0, 0, 600, 300);
        view->setRootElement(book->photoBookElement()->childAtIndex(1));
        area = new QScrollArea(&window);
        area->setGeometry(0, 330, 600, 130);
        area->setFrameShape(QFrame::NoFrame);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // setWidget gives the strip to the scroll area, which belongs to the window, so the raw
        // pointers here need no delete.
        area->setWidget(strip);
        controller.setDesignView(view);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            qWarning("the drawer's window was not shown");
        controller.setProduct(product);
        if (withBook)
            controller.setBook(book);
        selectPage(1);
    }

    // Tells the controller alone which page is open; the view's root element is not set here, so
    // applyModes sets both. The index counts from 0 and pageNumber from 1, so the cover is index 0
    // and number 1.
    void selectPage(int index)
    {
        const BRDElementPtr page = book->photoBookElement()->childAtIndex(index);
        controller.setDesign({QVariantMap{{QStringLiteral("pageDef"), QVariant::fromValue(page)},
                                          {QStringLiteral("pageNumber"), index + 1}}});
    }
    // Finds the tab by name because its position depends on the edition: layouts is first without
    // decorations and second with them. An unknown name leaves the selection unchanged.
    void chooseTab(const QString &name)
    {
        const QVariantList arranged = tabs.arrangedObjects();
        for (int index = 0; index < arranged.size(); ++index) {
            if (arranged.at(index).toMap().value(QStringLiteral("name")) == name)
                tabs.setSelectionIndexes({index});
        }
    }
    QStringList tabNames() const
    {
        QStringList names;
        for (const QVariant &button : tabs.arrangedObjects())
            names.append(button.toMap().value(QStringLiteral("name")).toString());
        return names;
    }

    // Destruction runs from the bottom up: the controller goes first, then the tabs, then the
    // window with view and strip, and the book and package folder last, so nothing the controller
    // was given here dies before it.
    QTemporaryDir m_package;
    BRBookPtr book;
    BRProductPtr product;
    QWidget window;
    StylesTestView *view = nullptr;
    QScrollArea *area = nullptr;
    LMImageList *strip = new LMImageList;
    LMButtonsController tabs;
    LMStylesController controller{&tabs, strip};
};

// Lists the marks in book order, the cover first. A side without a mark becomes "-", which keeps
// its place in the list, so plainBook(4) gives seven entries.
QStringList marksOfPages(const BRBookPtr &book)
{
    QStringList marks;
    for (const BRDElementPtr &page : book->photoBookElement()->children()) {
        for (const BRDElementPtr &side : page->childrenWithType(BRDElement::PrintType, false))
            marks.append(markOf(side).isEmpty() ? QStringLiteral("-") : markOf(side));
    }
    return marks;
}

} // namespace

class tst_LMStylesController : public QObject
{
    Q_OBJECT

private slots:
    // Set once before the first test, since refusedRequests reads its evidence from the log's
    // console output.
    void initTestCase() { LMLog::sharedLogger()->setLogLevel(LMLog::Trace); }
    // Runs after each test function and data row. Tests on the demo edition create no
    // StylesEdition, so no destructor would reset the singletons for them.
    void cleanup() { StylesEdition::resetAll(); }

    void tabsWithoutDecorationsAndBackgrounds();
    void tabTable();
    void layoutThumbnails();
    void effectThumbnailsOncePerRun();
    void hasStyles_data();
    void hasStyles();
    void applyModes_data();
    void applyModes();
    void coverLayoutIgnoresTheMode();
    void effectOnFrameOnly();
    void newElements_data();
    void newElements();
    void refusedRequests_data();
    void refusedRequests();
    void stripDoubleClickAndMenu();
};

void tst_LMStylesController::tabsWithoutDecorationsAndBackgrounds()
{
    // Declared before the drawer, so the edition is in place when the controller loads its lists
    // and is removed after the controller is gone.
    StylesEdition edition;
    StylesWindow drawer;
    QCOMPARE(drawer.tabNames(), (QStringList{"layouts", "backgrounds", "elements"}));
    // White is offered even without a backgrounds file. It takes index 0, which is why applyModes
    // finds its own Blue at index 1.
    QCOMPARE(drawer.controller.backgroundPaths(), QStringList{"{Data}\\Images\\PBCvrBkg\\White.bmp"});
    QCOMPARE(drawer.controller.backgrounds().size(), 1);
    QVERIFY(drawer.controller.effects().isEmpty());
    // The drawer opens on its first tab.
    QCOMPARE(drawer.controller.listName(), QStringLiteral("layouts"));
    QCOMPARE(drawer.strip->images().size(), 2);
}

void tst_LMStylesController::tabTable()
{
    // The demo edition has decorations and backgrounds.
    StylesEdition::resetAll();
    StylesWindow drawer;
    const QVariantList buttons = drawer.controller.buttonList();
    QCOMPARE(buttons.size(), 4);
    // hideLabelKey stands for the presence of the key, not its value: backgrounds is the one tab
    // whose map lacks hideLabel.
    struct Expected { const char *name, *image, *placement, *size; bool hideLabelKey; };
    const Expected expected[] = {
        {"effects", "tab_layouts", "left_most", "{width=87;height=17}", true},
        {"layouts", "tab_layouts", "left", "{width=87;height=17}", true},
        {"backgrounds", "tab_backgrounds", "right", "{width=120;height=17}", false},
        {"elements", "tab_backgrounds", "right_most", "{width=120;height=17}", true},
    };
    for (int index = 0; index < 4; ++index) {
        const QVariantMap button = buttons.at(index).toMap();
        const Expected &row = expected[index];
        QCOMPARE(button.value("name").toString(), QString::fromLatin1(row.name));
        QCOMPARE(button.value("imageName").toString(), QString::fromLatin1(row.image));
        QCOMPARE(button.value("placement").toString(), QString::fromLatin1(row.placement));
        QCOMPARE(button.value("size").toString(), QString::fromLatin1(row.size));
        QCOMPARE(button.value("gapWidth").toDouble(), -6.0);
        QCOMPARE(button.value("offsetPoint").toString(), QStringLiteral("{x=1;y=2}"));
        QCOMPARE(button.contains("hideLabel"), row.hideLabelKey);
        QCOMPARE(button.value("enabled").toBool(), true);
        // A translated title, never the list's raw name.
        QVERIFY(!button.value("title").toString().isEmpty());
        QVERIFY(button.value("title").toString() != button.value("name").toString());
        QCOMPARE(button.value("tooltip"), button.value("title"));
    }
}

void tst_LMStylesController::layoutThumbnails()
{
    StylesEdition edition;
    StylesWindow drawer;
    QCOMPARE(drawer.controller.layouts().size(), 2);
    // Thumbnails are 80 high and keep the layout's proportions: 200 × 100 becomes 160 × 80.
    QCOMPARE(drawer.controller.layouts().at(0).size(), QSize(160, 80));
    QCOMPARE(drawer.controller.layouts().at(1).height(), 80);
    // 80 * 300 / 210 is 114 in integer arithmetic, from 114.29, so one pixel of rounding either
    // way is accepted.
    QVERIFY(qAbs(drawer.controller.layouts().at(1).width() - 80 * 300 / 210) <= 1);
    // On the cover the tab shows the cover layouts.
    drawer.selectPage(0);
    QCOMPARE(drawer.controller.layouts().size(), 1);
    QVERIFY(qAbs(drawer.controller.layouts().at(0).width() - 80 * 310 / 210) <= 1);
}

void tst_LMStylesController::effectThumbnailsOncePerRun()
{
    StylesEdition::resetAll();
    // The counter is compared with its value here and not with 1, as earlier tests in the same
    // process may have built thumbnails already.
    const int before = LMStylesController::effectThumbnailBuildsForTests();
    StylesWindow first;
    StylesWindow second;
    // The first drawer builds the thumbnails and the second reuses them, so two controllers add
    // one build.
    QCOMPARE(LMStylesController::effectThumbnailBuildsForTests(), before + 1);
    QVERIFY(!first.controller.effects().isEmpty());
    QCOMPARE(second.controller.effects().size(), first.controller.effects().size());
}

// The rule behind the rows: a product is required, together with either a book or collage mode.
// Neither half is enough alone.
void tst_LMStylesController::hasStyles_data()
{
    QTest::addColumn<bool>("product");
    QTest::addColumn<bool>("book");
    QTest::addColumn<bool>("collage");
    QTest::addColumn<bool>("styles");
    QTest::newRow("product and book") << true << true << false << true;
    QTest::newRow("product in collage mode") << true << false << true << true;
    QTest::newRow("product alone") << true << false << false << false;
    QTest::newRow("collage mode without product") << false << false << true << false;
}

void tst_LMStylesController::hasStyles()
{
    QFETCH(bool, product);
    QFETCH(bool, book);
    QFETCH(bool, collage);
    QFETCH(bool, styles);
    StylesEdition edition;
    LMButtonsController tabs;
    LMStylesController controller(&tabs, nullptr);
    const BRBookPtr theBook = plainBook(2);
    const BRProductPtr theProduct = BRProduct::create();
    QSignalSpy announced(&controller, &LMStylesController::hasStylesChanged);
    controller.setUseCollageMode(collage);
    if (product)
        controller.setProduct(theProduct);
    if (book)
        controller.setBook(theBook);
    QCOMPARE(controller.hasStyles(), styles);
    QCOMPARE(controller.buttonList().isEmpty(), !styles);
    // One signal is expected in each row, including those where hasStyles ends false, and although
    // up to three setters ran before it.
    QCOMPARE(announced.count(), 1);
    // Everything gone: the lists are dropped.
    controller.setProduct(nullptr);
    controller.setBook(nullptr);
    controller.setUseCollageMode(false);
    QVERIFY(!controller.hasStyles());
    QVERIFY(controller.newElements().isEmpty());
    QVERIFY(controller.backgroundPaths().isEmpty());
}

// Each row gives the marks or backgrounds expected over seven sides: the cover, then two for each
// of pages 1 to 3. An empty list means applyModes does not check that half. Mode 0 changes the
// selected side, 1 that side and those after it, 2 every side but the cover.
void tst_LMStylesController::applyModes_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("marks");
    QTest::addColumn<QStringList>("backgrounds");
    const QString blue = QStringLiteral("{Data}\\Images\\PBCvrBkg\\Blue.jpg");
    // The selected side is page 2's right one; page 2's left side is fixed.
    QTest::newRow("layout, 0") << "layouts" << 0 << QStringList{"-", "-", "-", "fixed", "single", "-", "-"}
                               << QStringList{};
    // The selected side is entry 4, so entries 4 to 6 change. The fixed side at entry 3 comes
    // before it and keeps its mark.
    QTest::newRow("layout, 1") << "layouts" << 1
                               << QStringList{"-", "-", "-", "fixed", "single", "single", "single"} << QStringList{};
    QTest::newRow("layout, 2: the cover stays, fixed sides change")
        << "layouts" << 2 << QStringList{"-", "single", "single", "single", "single", "single", "single"}
        << QStringList{};
    QTest::newRow("background, 1") << "backgrounds" << 1 << QStringList{} << QStringList{"", "", "", "", blue, blue, blue};
    QTest::newRow("background, 2") << "backgrounds" << 2 << QStringList{}
                                   << QStringList{"", blue, blue, blue, blue, blue, blue};
}

void tst_LMStylesController::applyModes()
{
    QFETCH(QString, list);
    QFETCH(int, mode);
    QFETCH(QStringList, marks);
    QFETCH(QStringList, backgrounds);
    StylesEdition edition("<backgrounds><background imageName=\"Blue\"/></backgrounds>");
    StylesWindow drawer;
    mark(stylesSide(drawer.book, 2, 0), QStringLiteral("fixed"));
    stylesSide(drawer.book, 2, 0)->setAttribute(QStringLiteral("1"), QStringLiteral("fixed_layout"));
    const BRDPrintElementPtr selected = stylesSide(drawer.book, 2, 1);
    // The view and the controller are told of page 2 separately, and the selected side is set on
    // the view, which hands it out through selectedPrintDef.
    drawer.view->setRootElement(drawer.book->photoBookElement()->childAtIndex(2));
    drawer.selectPage(2);
    drawer.view->printDef = selected;
    // Cell 0 of the layouts is the single one. For backgrounds cell 0 is White, so 1 is needed to
    // reach Blue.
    drawer.controller.layoutsViewApplySelectionOf(list, list == QLatin1String("layouts") ? 0 : 1, mode);
    if (!marks.isEmpty()) {
        QCOMPARE(marksOfPages(drawer.book), marks);
        // The replacement of the selected side is selected, with its first frame.
        QCOMPARE(drawer.view->printDef, stylesSide(drawer.book, 2, 1));
        // Applying a layout replaces the side, so the new one is looked up again instead of using
        // the old pointer. value(0) gives null rather than failing if it had no frame.
        QCOMPARE(drawer.view->selectedElement(), stylesSide(drawer.book, 2, 1)->childrenWithType(BRDElement::PictureType, false).value(0));
    }
    if (!backgrounds.isEmpty()) {
        QStringList applied;
        for (const BRDElementPtr &page : drawer.book->photoBookElement()->children()) {
            for (const BRDElementPtr &side : page->childrenWithType(BRDElement::PrintType, false)) {
                const BRDPhotoElementPtr background = side->backgroundPhotoElement();
                // A side without a background adds a null string, which compares equal to the
                // empty strings in the expected list and keeps the entries aligned.
                applied.append(background ? background->imagePathForStorage() : QString());
            }
        }
        QCOMPARE(applied, backgrounds);
    }
}

void tst_LMStylesController::coverLayoutIgnoresTheMode()
{
    StylesEdition edition;
    StylesWindow drawer;
    drawer.selectPage(0);
    const BRDPrintElementPtr cover = stylesSide(drawer.book, 0, 0);
    // A photo is put on the cover first, to show that applying a layout carries its pictures over.
    cover->addChild(frameWithPhoto(QStringLiteral("/p/front.jpg")));
    drawer.view->printDef = cover;
    drawer.controller.layoutsViewApplySelectionOf(QStringLiteral("layouts"), 0, 2);
    QCOMPARE(marksOfPages(drawer.book), (QStringList{"cover", "-", "-", "-", "-", "-", "-"}));
    const BRDPrintElementPtr applied = stylesSide(drawer.book, 0, 0);
    QCOMPARE(applied->allPhotoElements().first()->imagePath(), QStringLiteral("/p/front.jpg"));
    QCOMPARE(drawer.view->printDef, applied);
}

void tst_LMStylesController::effectOnFrameOnly()
{
    StylesEdition::resetAll();
    StylesWindow drawer;
    const BRDPrintElementPtr side = stylesSide(drawer.book, 1, 0);
    const auto frame = frameWithPhoto({});
    side->addChild(frame);
    const auto text = label(QStringLiteral("Hi"));
    side->addChild(text);
    const QList<BREffectGroupPtr> groups = DecoInventoryController::sharedController()->availableEffectGroups();
    // Index 1 is applied below, so at least two groups must exist; otherwise groups.at(1) would be
    // out of range.
    QVERIFY(groups.size() > 1);
    drawer.view->selectElement(text);
    // With the text selected the request must do nothing, although a frame stands on the same
    // side.
    drawer.controller.layoutsViewApplySelectionOf(QStringLiteral("effects"), 1, 0);
    QVERIFY(frame->effects().isEmpty());
    drawer.view->selectElement(frame);
    drawer.controller.layoutsViewApplySelectionOf(QStringLiteral("effects"), 1, 0);
    QCOMPARE(frame->effects().size(), 1);
    QCOMPARE(frame->effects().first()->groupName(), groups.at(1)->name());
}

void tst_LMStylesController::newElements_data()
{
    QTest::addColumn<int>("cell");
    QTest::addColumn<bool>("viewAtCorner");
    QTest::addColumn<QSizeF>("size");
    // The expected centre at the corner is half the size, 60 / 2 and 80 / 2, which puts the
    // frame's top left at 0, 0 of its side.
    QTest::addColumn<QPointF>("center");
    // At the corner the frame is held inside its side; beside the selected
    // frame (corner at 30, 40) it stands 10 mm right of and below that corner.
    QTest::newRow("second cell: a 60 × 80 frame at the window's corner") << 1 << true << QSizeF(60, 80) << QPointF(30, 40);
    // It is the centre of the new element that lies 10 mm in from the frame's corner: 30 + 10 and
    // 40 + 10 give 40, 50 for both sizes below.
    QTest::newRow("text beside the selected frame") << 0 << false << QSizeF(60, 20) << QPointF(40, 50);
    QTest::newRow("landscape frame beside the selected frame") << 2 << false << QSizeF(80, 60) << QPointF(40, 50);
}

void tst_LMStylesController::newElements()
{
    QFETCH(int, cell);
    QFETCH(bool, viewAtCorner);
    QFETCH(QSizeF, size);
    QFETCH(QPointF, center);
    StylesEdition edition;
    StylesWindow drawer;
    const BRDPrintElementPtr side = stylesSide(drawer.book, 1, 0);
    if (!viewAtCorner) {
        drawer.view->move(20, 20);
        // Centre 50, 60 and size 40 × 40 put the frame's top left corner at 30, 40, from which the
        // expected centres are reckoned.
        const auto frame = frameWithPhoto({}, {50, 60}, {40, 40});
        side->addChild(frame);
        drawer.view->selectElement(frame);
    }
    const int before = side->numberOfChildren();
    drawer.controller.layoutsViewApplySelectionOf(QStringLiteral("elements"), cell, 0);
    QCOMPARE(side->numberOfChildren(), before + 1);
    // New elements are appended, so the last child is the one just made.
    const BRDElementPtr made = side->childAtIndex(side->numberOfChildren() - 1);
    QCOMPARE(made->size(), size);
    QCOMPARE(made->center(), center);
    QCOMPARE(made->type(), cell == 0 ? int(BRDElement::LabelType) : int(BRDElement::PictureType));
    QCOMPARE(drawer.view->selectedElement(), made);
}

// The indexes lie outside what this edition offers: one background and two page layouts. An
// unknown list is reported by name without its index, and -1 is refused like an index past the
// end.
void tst_LMStylesController::refusedRequests_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("logged");
    QTest::newRow("an unknown list") << "stickers" << 0 << "Cant apply selected from stickers";
    QTest::newRow("a background past the list") << "backgrounds" << 9 << "No backgrounds at index 9";
    QTest::newRow("a layout past the list") << "layouts" << 5 << "No layouts at index 5";
    QTest::newRow("no cell selected") << "elements" << -1 << "No elements at index -1";
}

void tst_LMStylesController::refusedRequests()
{
    QFETCH(QString, list);
    QFETCH(int, index);
    QFETCH(QString, logged);
    StylesEdition edition;
    StylesWindow drawer;
    // A side is selected, so the refusal comes from the list or index and not from a missing
    // target.
    drawer.view->printDef = stylesSide(drawer.book, 1, 0);
    const QStringList marks = marksOfPages(drawer.book);
    const int children = stylesSide(drawer.book, 1, 0)->numberOfChildren();
    ConsoleCapture console;
    drawer.controller.layoutsViewApplySelectionOf(list, index, 0);
    QVERIFY(console.text().contains(logged));
    QCOMPARE(marksOfPages(drawer.book), marks);
    QCOMPARE(stylesSide(drawer.book, 1, 0)->numberOfChildren(), children);
    QVERIFY(!stylesSide(drawer.book, 1, 0)->backgroundPhotoElement());
}

void tst_LMStylesController::stripDoubleClickAndMenu()
{
    // The demo edition: its six backgrounds after the white one, and its translations.
    StylesEdition::resetAll();
    StylesWindow drawer;
    drawer.view->printDef = stylesSide(drawer.book, 1, 0);
    drawer.chooseTab(QStringLiteral("backgrounds"));
    QCOMPARE(drawer.strip->images().size(), 7);
    QCOMPARE(drawer.strip->typeName(), QStringLiteral("backgrounds"));
    // A right click offers the three ways, translated.
    QTest::mouseClick(drawer.strip, Qt::RightButton, Qt::NoModifier, QPoint(30, 40));
    QMenu *menu = drawer.strip->findChild<QMenu *>();
    QVERIFY(menu);
    // Popping up a menu may take a few rounds of the event loop, so visibility is polled instead
    // of tested once.
    QTRY_VERIFY(menu->isVisible());
    QStringList titles;
    for (QAction *action : menu->actions())
        titles.append(action->text());
    // The positions differ from the mode numbers of applyModes: all pages is second here but mode
    // 2, following pages third but mode 1.
    QCOMPARE(titles, (QStringList{"Apply to Selected Page", "Apply to All Pages", "Apply to Following Pages"}));
    menu->actions().at(1)->trigger();
    menu->close();
    // Page 3's right side is the last in the book, so reaching it shows the spread over the pages,
    // while the cover stays without a background.
    QVERIFY(stylesSide(drawer.book, 3, 1)->backgroundPhotoElement());
    QVERIFY(!stylesSide(drawer.book, 0, 0)->backgroundPhotoElement());

    // A double click applies to the selected side alone.
    drawer.chooseTab(QStringLiteral("layouts"));
    // The point 30, 40 falls on the first thumbnail, so the single layout lands on page 1's left
    // side, entry 1 of the marks.
    QTest::mouseDClick(drawer.strip, Qt::LeftButton, Qt::NoModifier, QPoint(30, 40));
    QCOMPARE(marksOfPages(drawer.book), (QStringList{"-", "single", "-", "-", "-", "-", "-"}));
    // Elements offer no menu.
    drawer.chooseTab(QStringLiteral("elements"));
    QVERIFY(!drawer.controller.imageListWillDisplayContextMenu(drawer.strip));
}

// QTEST_MAIN supplies the application object that the widgets need. The moc output is included
// below because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(tst_LMStylesController)
#include "tst_LMStylesController.moc"
