// The second product editor over a private catalogue: the pages a product
// becomes, the load behind the loading screen (the newest activation wins),
// the product switch, collage mode, the design view's questions and the
// toolbar actions, driven through the real widgets.
#include <QtTest>

#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>

#include "designer/BRDPageElement.h"
#include "designer/BRDPictureElement.h"
#include "designer/BRDPrintElement.h"
#include "designer/BRDTextElement.h"
#include "designview/BRDPasteboard.h"
#include "editors/LMProductDesignView.h"
#include "editors/LMProductOptionsView.h"
#include "editors/LMProductPagesController.h"
#include "model/product/LMPageModel.h"
#include "renderer/BRRenderer.h"

#include "ProductEditor2TestSupport.h"
#include "designer/BookFixtures.h"

using namespace producteditor2test;

namespace {
// Reads the page element out of a page entry. An entry without the key, or with a value of another
// type, gives a null pointer.
BRDElementPtr pageDefOf(const QVariant &entry)
{
    return entry.toMap().value(LMPageModel::PageDefKey).value<BRDElementPtr>();
}

// Wraps a page in a one-entry list of the form that loadPagesForProduct() returns, so a test can
// set the view's design without loading a product. Page numbers start at 1.
QVariantList pageEntry(const BRDElementPtr &page)
{
    return {QVariantMap{{LMPageModel::PageDefKey, QVariant::fromValue(page)}, {LMPageModel::PageNumberKey, 1}}};
}
} // namespace

// The tests share no members. Those that need a catalogue or an editor build their own Fixture, so
// nothing carries over from one test to the next.
class tst_LMProductEditor : public QObject
{
    Q_OBJECT
private slots:
    void pageRules_data();
    void pageRules();
    void calendarSidesAreWrappedAndCentred();
    void defaultLeaf_data();
    void defaultLeaf();
    void loadsBehindTheLoadingScreen();
    void onePageHasNoPageList();
    void newestActivationWins();
    void leavingDropsTheRunningLoad();
    void productSwitchCarriesPhotosAndTexts();
    void optionPopupSwitchesTheProduct();
    void collageModeZooms_data();
    void collageModeZooms();
    void pasteboardRules_data();
    void pasteboardRules();
    void manipulationByType_data();
    void manipulationByType();
    void imagesRefusedByTarget();
    void extraPhotosOfTheFollowingPages_data();
    void extraPhotosOfTheFollowingPages();
    void cutAreaTitles();
    void withoutBook();
    void noStylesKeepsTheTopPaneClosed();
    void backAsksTheWindow();
};

void tst_LMProductEditor::pageRules_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pages");
    QTest::newRow("calendar: its thirteen sides") << "desk" << 13;
    QTest::newRow("card: its page elements") << "card" << 2;
    QTest::newRow("design that is one page") << "poster" << 1;
}

void tst_LMProductEditor::pageRules()
{
    QFETCH(QString, family);
    QFETCH(int, pages);
    Fixture f;
    const BRProductPtr root = family == "desk" ? f.desk : family == "card" ? f.card : f.poster;
    // The pages are loaded for a leaf, so the family is first taken down to its default leaf.
    const BRProductPtr leaf = LMProductEditor::defaultLeaf(root);
    const QVariantList entries = LMProductEditor::loadPagesForProduct(leaf, leaf->design()->element());
    QCOMPARE(entries.size(), pages);
    for (int i = 0; i < entries.size(); ++i) {
        // Page numbers count from 1 while the list counts from 0, so the entry at 12 is page 13.
        QCOMPARE(entries.at(i).toMap().value(LMPageModel::PageNumberKey).toInt(), i + 1);
        // Each entry holds a page element, even for the calendar, whose design consists of sides;
        // the next test looks at how those are wrapped.
        QVERIFY(std::dynamic_pointer_cast<BRDPageElement>(pageDefOf(entries.at(i))));
    }
}

void tst_LMProductEditor::calendarSidesAreWrappedAndCentred()
{
    Fixture f;
    const BRProductPtr leaf = f.leaf(f.desk, 0);
    const QVariantList entries = LMProductEditor::loadPagesForProduct(leaf, leaf->design()->element());
    const BRDElementPtr page = pageDefOf(entries.at(4));
    QCOMPARE(page->children().size(), 1);
    const BRDElementPtr side = page->children().first();
    QCOMPARE(side->type(), int(BRDElement::PrintType));
    // The page takes the size of its only side. Positions are centre points, so a side of 200 by
    // 100 has to sit at (100, 50) to cover the page exactly.
    QCOMPARE(page->size(), side->size());
    QCOMPARE(side->center(), QPointF(side->size().width() / 2, side->size().height() / 2));
}

void tst_LMProductEditor::defaultLeaf_data()
{
    QTest::addColumn<QString>("defchild");
    QTest::addColumn<QString>("leaf");
    QTest::newRow("names a child") << "B" << "B";
    // The search does not stop at the named child: B has a child of its own, so the result is B1.
    // The check accepts it because it compares only the start of the ID.
    QTest::newRow("names none") << "Z" << "A";
    // "Z" names no child of the family, so the first child, A, is used, as it is when no default
    // is given.
    QTest::newRow("no defchild") << "" << "A";
}

void tst_LMProductEditor::defaultLeaf()
{
    QFETCH(QString, defchild);
    QFETCH(QString, leaf);
    const BRProductPtr family = printstest::node(nullptr, QStringLiteral("F"), {{QStringLiteral("defchild"), defchild}});
    printstest::node(family, QStringLiteral("A"));
    const BRProductPtr b = printstest::node(family, QStringLiteral("B"));
    printstest::node(b, QStringLiteral("B1"));
    const BRProductPtr found = LMProductEditor::defaultLeaf(family);
    QVERIFY(found->productID().startsWith(leaf));
    // Whichever branch is taken, the result has to be a product without children.
    QVERIFY(found->children().isEmpty());
}

void tst_LMProductEditor::loadsBehindTheLoadingScreen()
{
    Fixture f;
    // The spy is created before the activation, so the signal cannot be missed.
    QSignalSpy loaded(f.editor.get(), &LMProductEditor::productLoaded);
    f.editor->activateForProduct(f.desk);
    // The worker waits for the main thread: until the events run, the loading screen shows.
    QWidget *loading = f.editor->centerLoadingView();
    QVERIFY(loading && loading->isVisible());
    QCOMPARE(loading->parentWidget(), f.host.centre);
    QCOMPARE(loading->findChild<QLabel *>()->text(), QStringLiteral("Loading Editor..."));
    QVERIFY(f.editor->rightLoadingView()->isVisible());
    // The old state is gone but the new product is not yet there; it is set when the load is
    // finished.
    QVERIFY(!f.editor->selectedProduct());
    QVERIFY(loaded.wait(10000));
    QVERIFY(!loading->isVisible());
    QCOMPARE(f.editor->selectedProduct(), f.leaf(f.desk, 0));
    QCOMPARE(f.editor->pages().size(), 13);
    // The main view takes the place in the centre pane that the loading view had, and the options
    // go into the right pane.
    QCOMPARE(f.editor->mainView()->parentWidget(), f.host.centre);
    QCOMPARE(f.editor->rightView()->parentWidget(), f.host.right);
    QVERIFY(f.editor->listView()->isVisible());
    QCOMPARE(f.editor->listView()->count(), 13);
    // By the time productLoaded is sent each row has its thumbnail, not just the first one.
    for (int row = 0; row < 13; ++row)
        QVERIFY2(!f.editor->listView()->item(row)->icon().isNull(), qPrintable(QString::number(row)));
    QCOMPARE(f.editor->designView()->rootElement(), pageDefOf(f.editor->pages().first()));
    QCOMPARE(f.editor->optionsView()->buttons().size(), 1);
    // The page is drawn, framed where the renderer put it.
    f.editor->designView()->grab();
    QVERIFY(!f.editor->designView()->pageDefRect().isEmpty());
    // Choosing a page in the list shows it.
    f.editor->listView()->setCurrentRow(3);
    QCOMPARE(f.editor->designView()->rootElement(), pageDefOf(f.editor->pages().at(3)));
    // Row 3 is the fourth page, and its entry carries the number 4.
    QCOMPARE(f.editor->designView()->design().value(LMPageModel::PageNumberKey).toInt(), 4);
}

void tst_LMProductEditor::onePageHasNoPageList()
{
    Fixture f;
    QVERIFY(f.open(f.poster));
    QCOMPARE(f.editor->pages().size(), 1);
    QVERIFY(!f.editor->listView()->isVisible());
    // Two pages show the list.
    QVERIFY(f.open(f.card));
    // This family opens on its second leaf, not on the first. The same editor showed the poster
    // before, so the hidden list has to come back.
    QCOMPARE(f.editor->selectedProduct(), f.leaf(f.card, 1));
    QVERIFY(f.editor->listView()->isVisible());
}

void tst_LMProductEditor::newestActivationWins()
{
    Fixture f;
    QSignalSpy loaded(f.editor.get(), &LMProductEditor::productLoaded);
    // No events run between the three calls, so none of the loads can finish before the next one
    // replaces it.
    f.editor->activateForProduct(f.desk);
    f.editor->activateForProduct(f.card);
    f.editor->activateForProduct(f.poster);
    // Waits for the loading state and not for the signal: a wait for the signal would end at the
    // first one and could miss a late one from a replaced load.
    QVERIFY(QTest::qWaitFor([&f] { return !f.editor->isLoading(); }, 10000));
    // One signal in all: the two replaced loads end silently.
    QCOMPARE(loaded.size(), 1);
    QCOMPARE(f.editor->selectedProduct(), f.leaf(f.poster, 0));
    QCOMPARE(f.editor->pages().size(), 1);
    QVERIFY(!f.editor->centerLoadingView()->isVisible());
}

void tst_LMProductEditor::leavingDropsTheRunningLoad()
{
    Fixture f;
    f.editor->activateForProduct(f.desk);
    f.editor->deactivate();
    // Loading still comes to an end after leaving, but its result is thrown away, so neither
    // product nor pages are set.
    QVERIFY(QTest::qWaitFor([&f] { return !f.editor->isLoading(); }, 10000));
    QVERIFY(!f.editor->selectedProduct());
    QVERIFY(f.editor->pages().isEmpty());
    QVERIFY(!f.editor->mainView()->isVisible());
    // Destroying the editor while a worker waits for the main thread ends it.
    f.editor->activateForProduct(f.card);
    // There is no wait in between, so the destructor meets a load that is still running and has to
    // return without blocking.
    f.editor.reset();
}

void tst_LMProductEditor::productSwitchCarriesPhotosAndTexts()
{
    Fixture f;
    QVERIFY(f.open(f.card));
    const BRDElementPtr shown = f.editor->designView()->rootElement();
    // Edits the page that the view shows, which has to be separate from the catalogue's template,
    // as the last check confirms.
    producteditortest::labelsOf(shown).first()->setContents(QStringLiteral("Grüße"));
    QSignalSpy pages(f.editor.get(), &LMProductEditor::pagesChanged);
    // The card opens on leaf 1, so leaf 0 is a real change. The switch is finished when the call
    // returns: pages and product are checked without waiting.
    QVERIFY(f.editor->optionsViewShouldChangeToProduct(f.leaf(f.card, 0)));
    QVERIFY(!pages.isEmpty());
    QCOMPARE(f.editor->selectedProduct(), f.leaf(f.card, 0));
    QCOMPARE(producteditortest::labelsOf(pageDefOf(f.editor->pages().first())).first()->contents(), QStringLiteral("Grüße"));
    // The catalogue's template keeps its own text.
    QCOMPARE(producteditortest::labelsOf(f.leaf(f.card, 0)->design()->element()).first()->contents(), QStringLiteral("Hello"));
}

void tst_LMProductEditor::optionPopupSwitchesTheProduct()
{
    Fixture f;
    QVERIFY(f.open(f.desk));
    LMProductOptionsView *options = f.editor->optionsView();
    QComboBox *popup = options->buttons().first();
    QCOMPARE(popup->count(), 3);
    // Changing the index in code is not a choice by the user, so the test calls the handler itself
    // with the popup that changed.
    popup->setCurrentIndex(2);
    options->optionsButtonChanged(popup);
    QCOMPARE(f.editor->selectedProduct(), f.leaf(f.desk, 2));
    // Asks for the popup again rather than using the earlier pointer, since the switch may replace
    // the popups. The macro repeats the whole expression until it matches or time runs out.
    QTRY_COMPARE(options->buttons().first()->currentIndex(), 2);
}

void tst_LMProductEditor::collageModeZooms_data()
{
    QTest::addColumn<bool>("on");
    QTest::addColumn<double>("zoom");
    QTest::newRow("on") << true << 2.0;
    QTest::newRow("off") << false << 1.0;
}

void tst_LMProductEditor::collageModeZooms()
{
    QFETCH(bool, on);
    QFETCH(double, zoom);
    Fixture f;
    QVERIFY(f.open(f.card));
    // The start value differs from both expected results, so each row needs a real change of zoom.
    f.editor->designView()->setZoom(1.5f);
    QVERIFY(f.editor->enableCollageMode(on));
    // The zoom may follow a little later, hence the retry. The cast gives both sides the same
    // type, and 2.0 and 1.0 are exact as float.
    QTRY_COMPARE(double(f.editor->designView()->zoom()), zoom);
    QCOMPARE(f.editor->pages().size(), 2);
}

void tst_LMProductEditor::pasteboardRules_data()
{
    QTest::addColumn<bool>("cover");
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("accepted");
    // A layout fits only its own kind of page: the cover kind on covers, the plain kind on inner
    // pages. The two crossed cases are refused.
    QTest::newRow("layout on a cover") << true << designpasteboard::LayoutType << false;
    QTest::newRow("cover layout on an inner page") << false << designpasteboard::CoverLayoutType << false;
    QTest::newRow("layout on an inner page") << false << designpasteboard::LayoutType << true;
    QTest::newRow("cover layout on a cover") << true << designpasteboard::CoverLayoutType << true;
    QTest::newRow("background") << false << designpasteboard::BackgroundType << true;
    QTest::newRow("anything else") << false << designpasteboard::ElementType << false;
}

void tst_LMProductEditor::pasteboardRules()
{
    QFETCH(bool, cover);
    QFETCH(QString, type);
    QFETCH(bool, accepted);
    Fixture f;
    auto page = BRDPageElement::create();
    page->setSize(QSizeF(100, 70));
    page->setIsCover(cover);
    // The view gets its design directly, so the answer rests on the page's cover flag and the
    // pasteboard type and no product has to be loaded.
    f.editor->designView()->setDesign(pageEntry(page));
    QMimeData data;
    designpasteboard::setPropertyList(data, type, QVariantMap{{QStringLiteral("selectedIndex"), 0}});
    QCOMPARE(f.editor->receivedPasteboard(*f.editor->designView(), &data), accepted);
}

void tst_LMProductEditor::manipulationByType_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("manipulates");
    // Pages, sides and decorations cannot be moved by the user; frames and labels can.
    QTest::newRow("page") << int(BRDElement::PageType) << false;
    QTest::newRow("side") << int(BRDElement::PrintType) << false;
    QTest::newRow("decoration") << int(BRDElement::DecoType) << false;
    QTest::newRow("frame") << int(BRDElement::PictureType) << true;
    QTest::newRow("label") << int(BRDElement::LabelType) << true;
}

void tst_LMProductEditor::manipulationByType()
{
    QFETCH(int, type);
    QFETCH(bool, manipulates);
    Fixture f;
    // A bare element with nothing but its type set, so no other property can influence the answer.
    const BRDElementPtr element = BRDElement::create();
    element->setType(type);
    QCOMPARE(f.editor->shouldManipulateElement(*f.editor->designView(), element, 0), manipulates);
}

void tst_LMProductEditor::imagesRefusedByTarget()
{
    Fixture f;
    QVERIFY(f.open(f.card));
    LMProductDesignView *view = f.editor->designView();
    const BRDElementPtr page = view->rootElement();
    // Filled by the call when there are further frames to offer; an empty optional means that
    // there are none.
    std::optional<QList<BRDPhotoElementPtr>> extra;
    // The page itself is no target for an image; a picture frame has to be hit.
    QVERIFY(!f.editor->shouldAddImages(*view, {QStringLiteral("/a.jpg")}, {}, page, extra));
    const BRDElementPtr frame = page->childrenWithType(BRDElement::PictureType, true).first();
    frame->createPhotoElements();
    // Frame and image stay the same over the next two calls, so the fixed value alone decides: 1
    // refuses the image and -1 accepts it again.
    frame->makeFixed(1);
    QVERIFY(!f.editor->shouldAddImages(*view, {QStringLiteral("/a.jpg")}, {}, frame, extra));
    frame->makeFixed(-1);
    QVERIFY(f.editor->shouldAddImages(*view, {QStringLiteral("/a.jpg")}, {}, frame, extra));
    // Without a book no further frames are offered.
    QVERIFY(!extra.has_value());
}

void tst_LMProductEditor::extraPhotosOfTheFollowingPages_data()
{
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("pictures");
    QTest::addColumn<bool>("addsNew");
    QTest::addColumn<QStringList>("frames");
    // Frames are named page-side-order; the right side of each spread holds two, the lower one first in the tree.
    const QStringList all{"1L", "1Ra", "1Rb", "2L", "2Ra", "2Rb", "3L", "3Ra", "3Rb"};
    // Whole pages are taken until there are enough frames. Page 2 gives three, fewer than the 5
    // asked for, so page 3 is added and six are returned.
    QTest::newRow("past the page shown") << 1 << 5 << true << all.mid(3);
    QTest::newRow("no page shown: all pages") << -1 << 20 << true << all;
    // Page 1 has three frames for two pictures. All three are returned, because a page is not cut
    // short.
    QTest::newRow("enough after a page") << 0 << 2 << true << all.mid(0, 3);
    // The callback answers no, so the search ends after the first following page although 20
    // frames were asked for.
    QTest::newRow("no new ones after the first page") << 0 << 20 << false << all.mid(0, 3);
    // No page follows the last one, so the list is empty whatever the callback says.
    QTest::newRow("last page shown") << 3 << 5 << true << QStringList();
}

void tst_LMProductEditor::extraPhotosOfTheFollowingPages()
{
    QFETCH(int, shown);
    QFETCH(int, pictures);
    QFETCH(bool, addsNew);
    QFETCH(QStringList, frames);
    const BRBookPtr book = bookfixtures::plainBook(4);
    // Maps each photo element to its name by address. The frames are added to the book's sides,
    // which keep them alive while the map is used.
    QHash<BRDPhotoElement *, QString> names;
    // Starts at 1: page 0 gets no frames here, so the expected names begin with "1L" even when
    // page 0 is the page shown.
    for (int page = 1; page < 4; ++page) {
        const BRDElementList sides = book->pageAtIndex(page)->children();
        // The right side first in the tree: the order comes from the positions, not the tree.
        const BRDElementPtr right = sides.at(1);
        const BRDElementPtr left = sides.at(0);
        // Rb, at 160, is added before Ra, at 50, yet Ra is expected first: on one side the smaller
        // y comes first, and the left side comes before the right.
        for (const auto &[side, name, y] : {std::tuple{right, QStringLiteral("Rb"), 160.0}, std::tuple{right, QStringLiteral("Ra"), 50.0},
                                            std::tuple{left, QStringLiteral("L"), 105.0}}) {
            const auto frame = bookfixtures::frameWithPhoto(QString(), QPointF(75, y), QSizeF(100, 80));
            side->addChild(frame);
            names.insert(static_cast<BRDPhotoElement *>(frame->photoElement().get()), QString::number(page) + name);
        }
    }
    // A null page stands for "no page shown", and the search then covers the whole book.
    const BRDElementPtr page = shown < 0 ? nullptr : book->pageAtIndex(shown);
    QStringList found;
    for (const BRDPhotoElementPtr &photo : LMProductEditor::extraPhotoElements(*book, page, pictures, [addsNew] { return addsNew; }))
        found << names.value(photo.get(), QStringLiteral("?"));
    QCOMPARE(found, frames);
}

void tst_LMProductEditor::cutAreaTitles()
{
    Fixture f;
    QVERIFY(f.open(f.card));
    QPushButton *button = f.editor->cutAreasButton();
    QVERIFY(f.editor->designView()->renderer()->drawsCutAreas());
    // The cut areas are drawn at the start, so the first click hides them. The title names what
    // the next click will do, not the current state.
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(button->text(), QStringLiteral("Show cut areas"));
    QVERIFY(!f.editor->designView()->renderer()->drawsCutAreas());
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(button->text(), QStringLiteral("Hide cut areas"));
    QVERIFY(f.editor->designView()->renderer()->drawsCutAreas());
}

void tst_LMProductEditor::withoutBook()
{
    Fixture f;
    QVERIFY(f.open(f.card));
    QVERIFY(!f.editor->currentBook());
    Error error;
    // Without a book both ways of saving fail early, and the count below shows that no file panel
    // was opened for them.
    QVERIFY(!f.editor->saveProductAtPath(QString(), &error));
    QVERIFY(!f.editor->saveProduct());
    QCOMPARE(f.host.panels, 0);
    // The preview and the cart button have no check of their own; they just have to return when
    // there is no book.
    f.editor->showPreview();
    QTest::mouseClick(f.editor->cartButton(), Qt::LeftButton);
    QVERIFY(!f.editor->activateForSavedProductAtPath(QStringLiteral("/nowhere.pbf")));
    // Opening a saved product is not offered: the open product was left.
    QVERIFY(!f.editor->selectedProduct());
}

void tst_LMProductEditor::noStylesKeepsTheTopPaneClosed()
{
    Fixture f;
    QVERIFY(f.open(f.card));
    LMSplitView *splitter = f.editor->topSplitter();
    // The proposed position of 300 is forced to 0, so the divider cannot be dragged open while
    // there are no styles to show.
    QCOMPARE(f.editor->splitViewConstrainMaxCoordinate(splitter, 300, 0), 0);
    QVERIFY(!splitter->isSplitEnabled());
    QCOMPARE(splitter->title(), QStringLiteral("More functions"));
    QCOMPARE(f.editor->topView()->height(), 0);
}

void tst_LMProductEditor::backAsksTheWindow()
{
    Fixture f;
    QVERIFY(f.open(f.card));
    QTest::mouseClick(f.editor->backButton(), Qt::LeftButton);
    // The editor does not leave by itself: the button passes the request to the host, which counts
    // it once.
    QCOMPARE(f.host.reverts, 1);
}

QTEST_MAIN(tst_LMProductEditor)
#include "tst_LMProductEditor.moc"
