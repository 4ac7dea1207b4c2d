// The photo book's main road through the side panel on the DODI demo
// edition, as a customer walks it: sixty pictures of a folder in the
// browser; the Softcover row opened and filled by Photo Book > Auto Fill
// from the menu bar; a layout double-clicked for spread 2; a background
// given to every page from the backgrounds strip's menu; an effect for every
// picture of a page, cancelled once and then run to its end; a text box from
// the new-element matrix typed in the text sheet; Ctrl+S into a package;
// after a new start File > Open shows its pictures, frames, effects,
// backgrounds and text again; the order button puts it into the cart, the
// lab receives every order image byte for byte, and its declaration names
// the background on every page and the typed text.
#include <QtTest>

#include <QDateTime>
#include <QDialogButtonBox>
#include <QDirIterator>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>

#include "app/AppController.h"
#include "app/AppAutoFillPictures.h"
#include "app/AppImageDisplay.h"
#include "app/BookDisplayAdapter.h"
#include "app/ProductDisplayAdapter.h"
#include "browser/BRImageView.h"
#include "browser/LMImageDisplay.h"
#include "chrome/BRImageButtonCell.h"
#include "chrome/LMFontSheetController.h"
#include "designer/BRBookFileService.h"
#include "designer/BRDPictureElement.h"
#include "designer/BRDPrintElement.h"
#include "designer/BRDTextElement.h"
#include "designer/BREffect.h"
#include "documents/BRBookManager.h"
#include "editors/BRBookElementsView.h"
#include "editors/BRDBookView.h"
#include "editors/BRDesignDisplay.h"
#include "editors/BREffectsView.h"
#include "editors/BRLayoutsView.h"
#include "editors/BookDisplay.h"
#include "editors/BookDisplayWindow.h"
#include "editors/LMBookTextSheet.h"
#include "editors/ProductDisplay.h"
#include "helpers/LMLocalizedString.h"
#include "layouts/LMAutoFillSheet.h"
#include "model/cart/BRShoppingCart.h"
#include "model/cart/LMBookCartItem.h"
#include "model/protocol/LMProtocolController.h"
#include "protocols/dodi/DODICore.h"
#include "protocols/dodi/DODIProtocol.h"
#include "renderer/BRRenderer.h"
#include "support/FakeLab.h"

#include "BookEditorEndToEnd.h"
#include "DemoLabOrder.h"
#include "DemoLabWindow.h"

using namespace bookeditore2e;

namespace {

constexpr int kPictureCount = 60;
const QString kTypedText = QStringLiteral("Strandtage am Meer");

QAction *menuItem(QMenu *menu, const char *key)
{
    for (QAction *item : menu->actions()) {
        if (item->objectName() == QLatin1String(key))
            return item;
    }
    return nullptr;
}

// Every side's stored background path below the cover.
QStringList innerBackgrounds(const BRBook &book)
{
    QStringList paths;
    const QList<BRDPageElementPtr> pages = book.pages();
    for (int index = 1; index < pages.size(); ++index) {
        for (const BRDElementPtr &side : pages.at(index)->childrenWithType(BRDElement::PrintType, false)) {
            const BRDPhotoElementPtr photo = side->backgroundPhotoElement();
            paths << (photo ? photo->imagePathForStorage() : QString());
        }
    }
    return paths;
}

} // namespace

class tst_SidePanelEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { m_window.prepare(QStringLiteral("sidepanel")); }
    void cleanup()
    {
        BRBookFileService::setShared(nullptr);
        m_window.stop();
    }
    void designedBookFromThePicturesToTheLab();

private:
    BookDisplay *bookDisplay() const
    {
        auto *adapter = dynamic_cast<BookDisplayAdapter *>(m_window.controller->screens().bookDisplay.get());
        return adapter ? adapter->display() : nullptr;
    }
    ScriptedPanels *start() { return startWithPanels(m_window, qEnvironmentVariable("LUMARO_BUNDLE")); }

    // Clicks the picture of the product list's selected row, which opens its editor.
    void openSelectedProductRow();
    // Chooses the item of the menu bar's menu, both given by their untranslated titles.
    void chooseMenuItem(const QString &menuTitle, const QString &itemTitle);
    // Presses the button of the given role in the next modal dialog of type Dialog (not the text sheet).
    template<typename Dialog>
    void answerModalDialog(QDialogButtonBox::ButtonRole role);

    DemoLabWindow m_window;
    QTemporaryDir m_dir;
    QTimer m_answerer;
};

void tst_SidePanelEndToEnd::openSelectedProductRow()
{
    auto *products = dynamic_cast<ProductDisplayAdapter *>(m_window.controller->screens().productDisplay.get());
    QVERIFY(products);
    QAbstractItemView *table = products->display()->tableView();
    auto *cell = dynamic_cast<BRImageButtonCell *>(table->itemDelegate());
    QVERIFY(cell);
    const QRectF picture = cell->imageViewFrameForCellFrame(table->visualRect(table->currentIndex()));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, picture.center().toPoint());
}

void tst_SidePanelEndToEnd::chooseMenuItem(const QString &menuTitle, const QString &itemTitle)
{
    QMenu *menu = nullptr;
    for (QAction *entry : m_window.controller->mainWindow()->menuBar()->actions())
        if (entry->menu() && entry->text() == LMLocalizedString(menuTitle))
            menu = entry->menu();
    QVERIFY2(menu, qPrintable(menuTitle));
    QAction *item = nullptr;
    for (QAction *entry : menu->actions())
        if (entry->text() == LMLocalizedString(itemTitle))
            item = entry;
    QVERIFY2(item, qPrintable(itemTitle));
    // What opening the menu does: its items are enabled for the screen shown. The menu's own
    // popup cannot take clicks offscreen without passing them on to the window below.
    emit menu->aboutToShow();
    QVERIFY2(item->isEnabled(), qPrintable(itemTitle));
    item->trigger();
}

template<typename Dialog>
void tst_SidePanelEndToEnd::answerModalDialog(QDialogButtonBox::ButtonRole role)
{
    m_answerer.disconnect();
    m_answerer.setInterval(10);
    connect(&m_answerer, &QTimer::timeout, this, [this, role] {
        auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget());
        if (!dialog || qobject_cast<LMBookTextSheet *>(dialog) || !dialog->isVisible())
            return;
        m_answerer.stop();
        for (QDialogButtonBox *box : dialog->template findChildren<QDialogButtonBox *>())
            for (QAbstractButton *button : box->buttons())
                if (box->buttonRole(button) == role) {
                    QTest::mouseClick(button, Qt::LeftButton);
                    return;
                }
    });
    m_answerer.start();
}

void tst_SidePanelEndToEnd::designedBookFromThePicturesToTheLab()
{
    ScriptedPanels *panels = start();
    const QString package = m_dir.filePath(QStringLiteral("Designed.tms_pb"));
    panels->savePath = package;

    // Sixty pictures of a folder in the browser; Photo Books, the Softcover row opened by its picture.
    BRImageView *grid = nullptr;
    selectSoftcoverAndPictures(m_window, m_dir.filePath(QStringLiteral("holiday")), kPictureCount, &grid);
    if (QTest::currentTestFailed())
        return;
    BookDisplay *editor = bookDisplay();
    QVERIFY(editor);
    QSignalSpy loaded(editor, &BookDisplay::bookLoaded);
    openSelectedProductRow();
    QVERIFY(QTest::qWaitFor([&] { return loaded.count() == 1; }, 60000));
    QVERIFY(loaded.first().first().toBool());
    const BRBookPtr book = editor->book();
    QVERIFY(pictureContents(*book).isEmpty());
    // The side panel's strips fill from the book's package on the loading thread.
    auto *panel = dynamic_cast<BRDesignDisplay *>(&editor->sidePanel());
    QVERIFY(panel);
    QTRY_VERIFY(panel->layoutsView()->imagesCount() > 1);

    // Photo Book > Auto Fill from the menu bar, its sheet answered with OK: every picture finds a place.
    // The browser settles after the editor opened (its folder's pictures reloaded) before the customer chooses it.
    QTRY_COMPARE(int(LMAutoFillPictureSource::shared()->picturesForAutoFill().size()), kPictureCount);
    answerModalDialog<LMAutoFillSheet>(QDialogButtonBox::AcceptRole);
    chooseMenuItem(QStringLiteral("Photobook"), QStringLiteral("Auto Fill"));
    QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), 60000);
    QVERIFY(m_window.alerts->alerts.isEmpty());
    const QMultiMap<QByteArray, int> placed = pictureContents(*book);
    QCOMPARE(int(QSet<QByteArray>(placed.keyBegin(), placed.keyEnd()).size()), kPictureCount);

    // Spread 2: a layout double-clicked replaces the selected side on that page.
    editor->setIndexOfPage(2);
    const BRDElementPtr before = editor->designView()->selectedPrintDef();
    QVERIFY(before);
    BRDElement *spread = before->parent();
    panel->selectLayoutsTab();
    BRLayoutsView *layouts = panel->layoutsView();
    QTest::mouseDClick(layouts, Qt::LeftButton, {}, layouts->rectForCellAtIndex(1).center().toPoint());
    const BRDElementPtr designed = editor->designView()->selectedPrintDef();
    QVERIFY(designed && designed != before);
    QCOMPARE(designed->parent(), spread);
    const int designedAt = int(spread->children().indexOf(designed));
    const int designedFrames = int(designed->childrenWithType(BRDElement::PictureType, true).size());

    // A background for every page, from the strip's menu.
    panel->selectBackgroundsTab();
    BRLayoutsView *backgrounds = panel->backgroundsView();
    QTest::mouseClick(backgrounds, Qt::RightButton, {}, backgrounds->rectForCellAtIndex(2).center().toPoint());
    QTRY_VERIFY(panel->backgroundsContextMenu()->isVisible());
    QAction *toAll = menuItem(panel->backgroundsContextMenu(), "Apply To All Pages");
    QVERIFY(toAll && toAll->isEnabled());
    toAll->trigger();
    panel->backgroundsContextMenu()->hide();
    const QString chosen = panel->backgrounds().at(2);
    for (const QString &path : innerBackgrounds(*book))
        QCOMPARE(path, chosen);

    // An effect for every picture of a page full of pictures: cancelled once, then run to its end.
    BRDElementPtr side;
    int frames = 0;
    for (int index = 3; index < int(book->pages().size()) && !side; ++index) {
        editor->setIndexOfPage(index);
        const BRDElementPtr candidate = editor->designView()->selectedPrintDef();
        const BRDElementList found = candidate ? candidate->childrenWithType(BRDElement::PictureType, true) : BRDElementList{};
        const bool allFilled = std::all_of(found.cbegin(), found.cend(), [](const BRDElementPtr &frame) { return !frame->isEmpty(); });
        if (!found.isEmpty() && allFilled) {
            side = candidate;
            frames = int(found.size());
        }
    }
    QVERIFY2(side, "no page with filled frames");
    panel->selectEffectsTab();
    panel->effectsView()->setIndexOfSelectedCell(1);
    const QString group = panel->effectsView()->effectGroups().at(1)->name();
    QAction *everyOnPage = menuItem(panel->effectsContextMenu(), "Apply To Every Image On Selected Page");
    QVERIFY(everyOnPage);
    QSignalSpy finished(panel, &BRDesignDisplay::effectsFinished);
    everyOnPage->trigger();
    QTest::mouseClick(panel->cancelEffectsButton(), Qt::LeftButton);
    QVERIFY(finished.wait(20000));
    QCOMPARE(panel->effectProgress(), 1.0);
    everyOnPage->trigger();
    QVERIFY(finished.wait(20000));
    QCOMPARE(effectGroupsOf(side), QStringList(frames, group));
    QVERIFY(book->isModified());

    // A text box from the new-element matrix on that side, double-clicked and typed in the text sheet.
    // It starts in the edition's first font, so no replacement sheet comes before the text sheet.
    panel->selectNewElementsTab();
    BRBookElementsView *matrix = panel->additionalElementsMatrix();
    const int labelsBefore = int(side->childrenWithType(BRDElement::LabelType, true).size());
    QTest::mouseDClick(matrix, Qt::LeftButton, {}, QPoint(BRBookElementsView::CellWidth / 2, BRBookElementsView::CellHeight / 2));
    const auto label = std::dynamic_pointer_cast<BRDTextElement>(editor->designView()->selectedElement());
    QVERIFY(label);
    QCOMPARE(int(side->childrenWithType(BRDElement::LabelType, true).size()), labelsBefore + 1);
    QCOMPARE(label->fontName(), LMFontSheetController::availableFonts().first().toMap()
                                    .value(QString::fromLatin1(LMFontSheetController::NameKey)).toString());
    BRDBookView *spreadView = editor->designView();
    QTest::mouseDClick(spreadView, Qt::LeftButton, {},
                       spreadView->renderer()->viewRectForElement(*label, spreadView->rootElement().get(), *spreadView).center().toPoint());
    LMBookTextSheet &sheet = editor->textSheet();
    QTRY_VERIFY(sheet.isVisible());
    m_answerer.stop();
    sheet.textInput()->selectAll();
    QTest::keyClicks(sheet.textInput(), kTypedText);
    QTest::mouseClick(sheet.okayButton(), Qt::LeftButton);
    QTRY_VERIFY(!sheet.isVisible());
    QCOMPARE(label->contents(), kTypedText);

    const QMultiMap<QByteArray, int> filled = pictureContents(*book);
    const int pageCount = int(book->pages().size());
    const int sideIndex = int(book->pages().indexOf(std::dynamic_pointer_cast<BRDPageElement>(side->parent()->shared_from_this())));
    const int sideAt = int(side->parent()->children().indexOf(side));

    // Ctrl+S into a package; quit, start again, File > Open: the design is back.
    // Back in the main window, as a click there brings it.
    QWidget *main = m_window.controller->mainWindow();
    main->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), main);
    QTest::keyClick(main, Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(!book->isModified(), 60000);
    m_window.stop();
    panels = start();
    panels->openPath = package;
    editor = bookDisplay();
    QSignalSpy reloaded(editor, &BookDisplay::bookLoaded);
    m_window.controller->openDocument();
    QVERIFY(QTest::qWaitFor([&] { return reloaded.count() == 1; }, 60000));
    QVERIFY(reloaded.first().first().toBool());
    const BRBookPtr reopened = editor->book();
    QCOMPARE(int(reopened->pages().size()), pageCount);
    QCOMPARE(effectGroupsOf(reopened->pages().at(sideIndex)->children().at(sideAt)), QStringList(frames, group));
    for (const QString &path : innerBackgrounds(*reopened))
        QCOMPARE(path, chosen);
    QCOMPARE(labelTexts(reopened->pages().at(sideIndex)).count(kTypedText), 1);

    // The automatic layout a reopened book starts in hides the frame left
    // empty on spread 2; switched off, the layouts come back as designed.
    editor->setUseQuillet(false);
    QCOMPARE(int(editor->book()->pages().at(2)->children().at(designedAt)->childrenWithType(BRDElement::PictureType, true).size()),
             designedFrames);

    // The order button, and the order as the wizard sends it.
    const qsizetype alertsBefore = m_window.alerts->alerts.size();
    QTest::mouseClick(editor->views().mOrderButton, Qt::LeftButton);
    BRShoppingCart *cart = BRShoppingCart::sharedShoppingCart();
    const auto alertsSince = [&] {
        QStringList alerts;
        for (const LMAlert &alert : m_window.alerts->alerts.mid(alertsBefore))
            alerts << alert.title;
        return alerts.join(QLatin1String(" | "));
    };
    QTRY_VERIFY2_WITH_TIMEOUT(cart->items().size() == 1, qPrintable(alertsSince()), 20000);
    // Sent as the order wizard sends it: the lab holds every order image byte for byte.
    sendCartAndCheckOrder(m_window.lab(), m_dir.filePath(QStringLiteral("order")), int(filled.size()));
    if (QTest::currentTestFailed())
        return;

    // Its declaration: every inner side with the chosen background, the typed text among the texts.
    const Declaration declared = lastDeclaration(m_window.lab());
    const int code = backgroundCodeOf(chosen);
    QVERIFY2(code > 0, qPrintable(chosen));
    QCOMPARE(declared.backgrounds, innerSideBackgrounds(*reopened, code));
    // A text wider than its box is declared with its line breaks.
    QVERIFY2(declared.texts.join(u' ').replace(QLatin1String("\\n"), QLatin1String(" ")).simplified().contains(kTypedText),
             qPrintable(declared.texts.join(QLatin1String(" | "))));
}

QTEST_MAIN(tst_SidePanelEndToEnd)
#include "tst_SidePanelEndToEnd.moc"
