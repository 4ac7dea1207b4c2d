// The demo folded card in the product editor's place: its template in a
// design view with the styles drawer, a collage check box and the image
// grid beside it, used with the mouse as a customer would.
#include "designview/DropTestSupport.h"
#include "browser/BrowserTestSupport.h"
#include "documents/DocumentsTestSupport.h"
#include "protocols/dodi/OrderTestSupport.h"
#include "support/FakeLab.h"

#include <QCheckBox>
#include <QCryptographicHash>

#include "browser/BRImageView.h"
#include "chrome/LMButtonsController.h"
#include "core/LMLocale.h"
#include "designer/BRDPictureElement.h"
#include "designer/BRDPrintElement.h"
#include "images/BRImageLoadingSystem.h"
#include "layouts/DecoInventoryController.h"
#include "layouts/LMCollageCreator.h"
#include "layouts/LMImageList.h"
#include "layouts/LMStylesController.h"
#include "layouts/LMStylesDesignView.h"
#include "layouts/LMStylesDrawer.h"
#include "model/cart/BRCartItem.h"
#include "model/cart/BRShoppingCart.h"
#include "model/product/BRProductDesign.h"
#include "model/protocol/LMProductModel.h"
#include "model/protocol/TMSProtocol.h"
#include "model/protocol/TMSProtocolDelegate.h"
#include "protocols/dodi/DODICore.h"
#include "protocols/dodi/DODIProtocol.h"

using namespace designviewtest;
using namespace droptest;

namespace {

// Dotted product ID path: cardInCollageMode() walks it down from the root product to find the
// card.
const QString kCardPath = QStringLiteral("PhotoCards.FoldedCard");

// One object plays both parts the drawer needs, the widget that shows the page and the
// LMStylesDesignView interface. It holds no side of its own: the selected side is worked out from
// the view's selection at each call.
class CardView : public BRDView, public LMStylesDesignView
{
public:
    BRDView *designView() override { return this; }
    // Climbs from the selected element through its parents to the first print element. With a
    // picture frame selected the result is the side that holds it; with a side selected it is that
    // side at once. Nothing selected, or no print element on the way up, gives null.
    std::shared_ptr<BRDPrintElement> selectedPrintDef() const override
    {
        for (BRDElementPtr element = selectedElement(); element; element = element->parent() ? element->parent()->shared_from_this() : nullptr) {
            if (auto side = std::dynamic_pointer_cast<BRDPrintElement>(element))
                return side;
        }
        return nullptr;
    }
    // A plain selection is enough, because the next selectedPrintDef() starts its climb from the
    // element chosen here.
    void selectPrintDef(const BRDElementPtr &side) override { selectElement(side); }
    void selectElementInDef(const BRDElementPtr &) override {}
};

// The editor's part: the card's page in the view, rebuilt from the
// creator's design whenever collage mode changes.
class CardEditor : public LMCollageCreatorDelegate
{
public:
    explicit CardEditor(const BRProductPtr &product) : product(product) {}
    // The flag is not read: the creator already holds the mode, and the design it returns follows
    // from that.
    void enableCollageModeForCurrentProduct(bool) override
    {
        // Both pointers start as null and are filled in by CardWindow, so a call that comes before
        // then changes nothing.
        if (!view || !creator)
            return;
        // Kept in a member because the order at the end of the test is made from this same design,
        // with the changes made to it in the view.
        design = creator->designForProduct(product);
        // The view shows the first child of the design's root, the page. Elements fetched from the
        // view before this call belong to the earlier page and must be looked up again.
        view->setRootElement(design->element()->childAtIndex(0));
        view->repaint();
    }
    BRProductPtr product;
    std::shared_ptr<BRProductDesign> design;
    LMCollageCreator *creator = nullptr;
    BRDView *view = nullptr;
};

// A click on the check box sets the creator's mode. From there the editor, as the creator's
// delegate, rebuilds the page, and the creator's signal passes the mode on to the drawer.
struct CardWindow : ViewHarness
{
    // The view starts without a root element; the last line of the constructor gives it the card's
    // page.
    CardWindow(const BRProductPtr &card, const QString &pictureFolder, CardView *cardView)
        : ViewHarness(BRDElementPtr(), {620, 440}, false, cardView), editor(card), source({2u}, pictureFolder)
    {
        delegate.product = card;
        // The editor needs the creator and the view before its first rebuild, as it returns early
        // without them.
        editor.creator = &creator;
        editor.view = view;
        creator.setDelegate(&editor);
        creator.setProduct(card);
        // 890 × 620 in all: the view takes 620 × 440 at the top left, the drawer starts 40 below
        // it at 480 and is 140 high, and the grid and check box stand to the right from 630.
        window.resize(620 + 270, 440 + 40 + 140);
        drawer.setParent(&window);
        drawer.setGeometry(0, 480, 620, 140);
        collage.setParent(&window);
        collage.setText(QStringLiteral("Collage"));
        collage.setGeometry(630, 440, 200, 24);
        QObject::connect(&collage, &QCheckBox::toggled, &creator, [this](bool on) { creator.setUseCollageMode(on); });
        // The drawer reads the mode from the creator and not from the check box, so it would also
        // follow a change made in code.
        QObject::connect(&creator, &LMCollageCreator::useCollageModeChanged, drawer.controller(),
                         [this] { drawer.controller()->setUseCollageMode(creator.useCollageMode()); });
        grid.setParent(&window);
        grid.setGeometry(630, 0, 260, 420);
        grid.setDataSource(&source);
        grid.show();
        grid.reloadData();
        drawer.show();
        collage.show();
        drawer.controller()->setDesignView(cardView);
        drawer.controller()->setProduct(card);
        // No box has been toggled yet, so the first page is asked for directly.
        editor.enableCollageModeForCurrentProduct(false);
    }

    // Finds the tab's index by its name. A name that no tab has leaves the selection as it was.
    void showTab(const QString &name)
    {
        const QVariantList tabs = drawer.tabsController()->arrangedObjects();
        for (int index = 0; index < tabs.size(); ++index) {
            if (tabs.at(index).toMap().value(QStringLiteral("name")) == name)
                drawer.tabsController()->setSelectionIndexes({index});
        }
    }
    // Aims at the middle of a cell, counting from 0: with cells 80 wide, index 1 gives x = 80 ×
    // 1.5 = 120. The cell must lie within the visible strip.
    void doubleClickCell(int index)
    {
        LMImageList *strip = drawer.strip();
        QTest::mouseDClick(strip, Qt::LeftButton, {}, QPoint(int(strip->cellWidth() * (index + 0.5)), 40));
    }

    // The widgets are children of the harness's window but are members here. Members of the
    // derived struct are destroyed before the base, so each leaves the window before the window
    // would delete its children. The grid comes after its source and so goes first.
    CardEditor editor;
    LMCollageCreator creator;
    LMStylesDrawer drawer;
    QCheckBox collage;
    FakeGridSource source;
    BRImageView grid;
};

// Turns the upload's callback into two flags. They are separate so that a failed upload also ends
// the wait and is then reported by its own check.
class CardUploadWaiter : public TMSProtocolDelegate
{
public:
    void protocolUploadFinishedSuccessfully(bool success, const Error *, const QVariant &) override
    {
        finished = true;
        succeeded = success;
    }
    bool finished = false;
    bool succeeded = false;
};

// Gives the digest as lower-case hex text, the form in which it is compared with the lab's entry.
// A file that cannot be opened yields the digest of empty input.
QByteArray cardSha256Of(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (file.open(QIODevice::ReadOnly))
        hash.addData(&file);
    return hash.result().toHex();
}

// The order of the list matters to the test: it takes the first frame as the template's and the
// last as the newly made one.
BRDElementList framesOfSide(const BRDElementPtr &side)
{
    return side->childrenWithType(BRDElement::PictureType, false);
}

} // namespace

class tst_StylesEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this slot by its name after the last test function, when that function's
    // window and folders are already gone.
    void cleanupTestCase() { QVERIFY(stopPictureLoading()); }
    void cardInCollageMode();
};

// One long test, because each stage works on what the one before left: the free page, the new
// frame, its picture, its decoration and at last the order.
void tst_StylesEndToEnd::cardInCollageMode()
{
    // Declared first and so destroyed last, after the window, the cart and the protocol that use
    // it.
    documentstest::DemoEdition edition;
    DecoInventoryController::resetForTests();
    LMStylesController::resetForTests();
    ScriptedAlertPresenter alerts;
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/Pictures");
    QDir().mkpath(folder);
    for (int i = 0; i < 2; ++i)
        QVERIFY(testsupport::writeScenePicture(folder + QStringLiteral("/%1.jpg").arg(i), 40 + i * 90, QSize(800, 600)));
    const BRProductPtr card = LMProductModel::sharedModel()->rootProduct()->childForProductIDPath(kCardPath);
    QVERIFY(card);
    CardWindow window(card, folder, new CardView);
    BRDView *view = window.view;

    // Collage mode off: the template's frame stays where it is under the mouse.
    // The card's sides lie on one page, the outside first: the front is its second.
    BRDElementPtr front = view->rootElement()->childrenWithType(BRDElement::PrintType, false).at(1);
    BRDElementPtr frame = framesOfSide(front).first();
    const QPointF before = frame->center();
    view->repaint();
    window.drag(window.visiblePointOf(frame), window.visiblePointOf(frame) + QPointF(40, 30));
    QCOMPARE(frame->center(), before);

    // On: the page is rebuilt free, and the frame follows the mouse.
    QTest::mouseClick(&window.collage, Qt::LeftButton, {}, QPoint(8, 12));
    QVERIFY(window.collage.isChecked());
    QVERIFY(window.creator.useCollageMode());
    QVERIFY(window.drawer.controller()->hasStyles());
    // The rebuild put a new page into the view, so the side and the frame are fetched again; the
    // old pointers would still lead to the page no longer shown.
    front = view->rootElement()->childrenWithType(BRDElement::PrintType, false).at(1);
    frame = framesOfSide(front).first();
    view->repaint();
    window.drag(window.visiblePointOf(frame), window.visiblePointOf(frame) + QPointF(40, 30));
    QVERIFY(frame->center() != before);

    // A double click on "New Picture" makes a 60 × 80 mm frame on the front.
    view->selectElement(front);
    window.showTab(LMStylesController::ElementsList);
    const int framesBefore = int(framesOfSide(front).size());
    window.doubleClickCell(1);
    const BRDElementList frames = framesOfSide(front);
    QCOMPARE(int(frames.size()), framesBefore + 1);
    const BRDElementPtr made = frames.last();
    QCOMPARE(made->size(), QSizeF(60, 80));

    // A picture dragged from the grid fills it.
    view->repaint();
    window.grid.selectAll();
    QCoreApplication::processEvents();
    // Both pictures are selected in the grid, and the single frame is expected to take the first.
    const QString picture = window.source.pathAt(0);
    DragSession fromGrid(view, window.grid.dragPayload());
    QVERIFY(fromGrid.dropAt(window.visiblePointOf(made)));
    QCOMPARE(photoPath(made), picture);

    // A double click on a decoration puts it on the selected frame.
    view->selectElement(made);
    window.showTab(LMStylesController::EffectsList);
    window.doubleClickCell(1);
    // effects() belongs to picture elements, while the list of frames hands out plain element
    // pointers.
    const auto decorated = std::dynamic_pointer_cast<BRDPictureElement>(made);
    QVERIFY(decorated);
    QCOMPARE(decorated->effects().size(), 1);
    // The presenter has been in place since the start, so this covers every step so far.
    QVERIFY(alerts.alerts.isEmpty());
    view->repaint();
    QDir screenshots(QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots"));
    // Creates the folder itself if it is not there, as save() would not.
    screenshots.mkpath(QStringLiteral("."));
    QVERIFY(window.window.grab().save(screenshots.filePath(QStringLiteral("styles-card-collage.png"))));

    // Into the cart as the product editor puts it, and ordered from the fake DODI lab.
    QVERIFY2(FakeLab::shared().isRunning(), "the fake lab did not start");
    const BRProductPtr variant = card->childAtIndex(0);
    variant->setProtocolData(std::make_shared<ordertest::ArticleData>(QStringLiteral("art-card")));
    BRShoppingCart cart;
    // The lab's group of designed products other than calendars and books.
    cart.setGroup(TMSProductVoriraza);
    const BRCartItemPtr item = BRCartItem::create();
    item->setProduct(variant);
    item->setDesign(window.editor.design->element());
    item->setCount(1);
    cart.addItem(item);
    const QList<BRDPhotoElementPtr> photos = item->design()->allPhotoElements();
    // The path and the 60 × 80 frame together pick out the photo filled by the drag.
    const auto madePhoto = std::find_if(photos.cbegin(), photos.cend(), [&](const BRDPhotoElementPtr &photo) {
        return photo->imagePath() == picture && photo->parent()->size() == QSizeF(60, 80);
    });
    QVERIFY(madePhoto != photos.cend());
    // The second number is the photo's position in the design's list: the third photo, at position
    // 2, is expected as 0_2.jpg.
    const QString madeFile = QStringLiteral("0_%1.jpg").arg(madePhoto - photos.cbegin());

    // Used for the controller URL and again to look up the orders, so this run finds its own
    // order.
    const QString name = FakeLab::uniqueName(QStringLiteral("StylesCard"));
    DODIProtocol protocol;
    protocol.core().setControllerURL(FakeLab::controllerURL(FakeLab::shared().http(), name));
    Error error;
    QCOMPARE(protocol.core().dodi2_request(&error), 0);
    QCOMPARE(protocol.core().session_request(&error), 0);
    const QString orderFolder = dir.path() + QStringLiteral("/order");
    // The same Error object serves each call in turn and is checked after every one, so a message
    // shown belongs to the step just done.
    protocol.createOrderImagesForCart(&cart, orderFolder, &error);
    QVERIFY2(error.isNull(), qPrintable(error.localizedRecoverySuggestion()));
    protocol.createOrderForCart(&cart, &error);
    QVERIFY2(error.isNull(), qPrintable(error.localizedRecoverySuggestion()));
    CardUploadWaiter upload;
    QVERIFY(protocol.startUpload(&upload, &error).isValid());
    // The macro keeps the event loop running while it waits, which lets the upload go on and the
    // callback arrive.
    QTRY_VERIFY_WITH_TIMEOUT(upload.finished, 60000);
    QVERIFY(upload.succeeded);

    const QVariantMap order = FakeLab::shared().orders(name).value(protocol.orderID()).toMap();
    const QVariantMap received = order.value(QStringLiteral("received")).toMap();
    const QStringList written = QDir(orderFolder).entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
    QVERIFY(written.contains(madeFile));
    // Both lists are sorted by character, map keys by nature and files by QDir::Name, so 0_10.jpg
    // comes before 0_2.jpg in each and they can be compared whole.
    QCOMPARE(received.keys(), written);
    for (const QString &file : written)
        QCOMPARE(received.value(file).toMap().value(QStringLiteral("sha256")).toByteArray(),
                 cardSha256Of(QDir(orderFolder).filePath(file)));
    // Loading must be over before the function returns and the temporary folder with the pictures
    // is deleted.
    QVERIFY(BRImageLoadingSystem::sharedLoadingSystem()->waitUntilIdle(20000));
}

QTEST_MAIN(tst_StylesEndToEnd)
#include "tst_StylesEndToEnd.moc"
