// The photo book's main road through the side panel on the DODI demo
// edition, as a customer walks it: sixty pictures of a folder selected in
// the browser open the Softcover editor on a book filled with them; a
// layout double-clicked for spread 2; a background given to every page from
// the backgrounds strip's menu; an effect for every picture of a page,
// cancelled once and then run to its end; Ctrl+S into a package; after a
// new start File > Open shows its pictures, frames, effects and backgrounds
// again; the order button puts it
// into the cart and the lab receives every order image byte for byte.
#include <QtTest>

#include <QDateTime>
#include <QDirIterator>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>

#include "app/AppController.h"
#include "app/AppImageDisplay.h"
#include "app/BookDisplayAdapter.h"
#include "app/ProductDisplayAdapter.h"
#include "browser/BRImageView.h"
#include "browser/LMImageDisplay.h"
#include "designer/BRBookFileService.h"
#include "designer/BRDPictureElement.h"
#include "designer/BRDPrintElement.h"
#include "designer/BREffect.h"
#include "documents/BRBookManager.h"
#include "editors/BRDBookView.h"
#include "editors/BRDesignDisplay.h"
#include "editors/BREffectsView.h"
#include "editors/BRLayoutsView.h"
#include "editors/BookDisplay.h"
#include "editors/BookDisplayWindow.h"
#include "editors/ProductDisplay.h"
#include "model/cart/BRShoppingCart.h"
#include "model/cart/LMBookCartItem.h"
#include "model/protocol/LMProtocolController.h"
#include "protocols/dodi/DODICore.h"
#include "protocols/dodi/DODIProtocol.h"
#include "support/FakeLab.h"

#include "BookEditorEndToEnd.h"
#include "DemoLabOrder.h"
#include "DemoLabWindow.h"

using namespace bookeditore2e;

namespace {

constexpr int kPictureCount = 60;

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

QStringList effectGroupsOf(const BRDElementPtr &holder)
{
    QStringList groups;
    for (const BRDElementPtr &element : holder->childrenWithType(BRDElement::PictureType, true)) {
        const auto frame = std::dynamic_pointer_cast<BRDPictureElement>(element);
        groups << (frame && !frame->effects().isEmpty() ? frame->effects().first()->groupName() : QString());
    }
    return groups;
}

QList<int> framesPerPage(const BRBook &book)
{
    QList<int> counts;
    for (const BRDPageElementPtr &page : book.pages())
        counts << int(page->childrenWithType(BRDElement::PictureType, true).size());
    return counts;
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
    ScriptedPanels *start()
    {
        auto panels = std::make_unique<ScriptedPanels>();
        ScriptedPanels *scripted = panels.get();
        m_window.start(QStringLiteral("English"), qEnvironmentVariable("LUMARO_BUNDLE"), std::move(panels));
        BRBookFileService::setShared(BRBookManager::defaultManager());
        m_window.controller->applicationDidFinishLaunching();
        return scripted;
    }

    DemoLabWindow m_window;
    QTemporaryDir m_dir;
};

void tst_SidePanelEndToEnd::designedBookFromThePicturesToTheLab()
{
    ScriptedPanels *panels = start();
    const QString package = m_dir.filePath(QStringLiteral("Designed.tms_pb"));
    panels->savePath = package;

    // Photo Books, the Softcover row; sixty pictures selected and one double-clicked.
    BRImageView *grid = nullptr;
    selectSoftcoverAndPictures(m_window, m_dir.filePath(QStringLiteral("holiday")), kPictureCount, &grid);
    if (QTest::currentTestFailed())
        return;
    BookDisplay *editor = bookDisplay();
    QVERIFY(editor);
    QSignalSpy loaded(editor, &BookDisplay::bookLoaded);
    grid->delegate()->imageViewDoubleClickedIndex(grid, 0);
    QVERIFY(QTest::qWaitFor([&] { return loaded.count() == 1; }, 60000));
    QVERIFY(loaded.first().first().toBool());
    const BRBookPtr book = editor->book();
    auto *panel = dynamic_cast<BRDesignDisplay *>(&editor->sidePanel());
    QVERIFY(panel);
    QTRY_VERIFY(panel->layoutsView()->imagesCount() > 1);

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
    const QMultiMap<QByteArray, int> filled = pictureContents(*book);
    const int pageCount = int(book->pages().size());
    const int sideIndex = int(book->pages().indexOf(std::dynamic_pointer_cast<BRDPageElement>(side->parent()->shared_from_this())));
    const int sideAt = int(side->parent()->children().indexOf(side));
    const QList<int> frameCounts = framesPerPage(*book);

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

    // The automatic layout a reopened book starts in hides the frame left
    // empty on spread 2; switched off, the layouts come back as designed.
    editor->setUseQuillet(false);
    QCOMPARE(framesPerPage(*editor->book()), frameCounts);

    // The order button, and the order as the wizard sends it.
    QTest::mouseClick(editor->views().mOrderButton, Qt::LeftButton);
    BRShoppingCart *cart = BRShoppingCart::sharedShoppingCart();
    QTRY_COMPARE(int(cart->items().size()), 1);
    // Sent as the order wizard sends it: the lab holds every order image byte for byte.
    sendCartAndCheckOrder(m_window.lab(), m_dir.filePath(QStringLiteral("order")), int(filled.size()));
}

QTEST_MAIN(tst_SidePanelEndToEnd)
#include "tst_SidePanelEndToEnd.moc"
