// The photo book's design road as a customer walks it from the main window
// of each demo edition, every step a click, double click, drag or key at a
// point of the window, so that a pane lying over a control fails the step:
// the pictures selected with Ctrl+A and one double-clicked into a new book;
// free layout chosen by its button; each tab opened by its button and by the
// View menu; a layout and a background double-clicked for a side; a text box
// double-clicked from the new-element matrix and typed in the text sheet; a
// picture frame dragged from the matrix; an effect for a picture clicked in
// the spread; a page dragged to another place in the page list. Ctrl+S, quit
// without a question, File > Open: the design is back; the order button and
// the cart's order wizard send it, and the lab's order holds the background,
// the text and the effect.
#include <QtTest>

#include <QDrag>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QXmlStreamReader>

#include "app/AppController.h"
#include "app/BookDisplayAdapter.h"
#include "app/ProductDisplayAdapter.h"
#include "browser/BRImageView.h"
#include "chrome/LMButton.h"
#include "chrome/LMButtonsView.h"
#include "designer/BRBookFileService.h"
#include "designer/BRDPictureElement.h"
#include "designer/BRDPrintElement.h"
#include "designer/BREffect.h"
#include "documents/BRBookManager.h"
#include "editors/BRBookElementsView.h"
#include "editors/BRBookListView.h"
#include "editors/BRDBookView.h"
#include "editors/BRDesignDisplay.h"
#include "editors/BREffectsView.h"
#include "editors/BRLayoutSelectorTabButton.h"
#include "editors/BRLayoutsView.h"
#include "editors/BookDisplay.h"
#include "editors/BookDisplayWindow.h"
#include "editors/ProductDisplay.h"
#include "helpers/LMLocalizedString.h"
#include "model/product/BRProduct.h"
#include "renderer/BRRenderer.h"
#include "support/UserInput.h"
#include "core/BRPreferences.h"
#include "designer/BRDTextElement.h"
#include "editors/LMBookTextSheet.h"
#include "helpers/LMFileCrypter.h"
#include "model/cart/BRShoppingCart.h"

#include "BookEditorEndToEnd.h"
#include "DemoLabWindow.h"
#include "WizardLabOrder.h"

using namespace bookeditore2e;

namespace {

constexpr int kPictureCount = 8;
const QString kTypedText = QStringLiteral("Strandtage am Meer");

QPoint centreOf(const QRectF &rect)
{
    return rect.center().toPoint();
}

// The centre of a strip's cell, scrolled into the strip's view first.
QPoint cellCentre(BRBookEditorSelectionView *strip, int index)
{
    const QRectF cell = strip->rectForCellAtIndex(index);
    QWidget *viewport = strip->parentWidget();
    if (auto *area = qobject_cast<QScrollArea *>(viewport ? viewport->parentWidget() : nullptr))
        area->ensureVisible(int(cell.center().x()), int(cell.center().y()), int(cell.width() / 2), 0);
    QCoreApplication::processEvents();
    return centreOf(cell);
}

// Where element shows in the spread editor, in its coordinates.
QRectF rectInSpread(BRDBookView *spread, BRDElement &element)
{
    return spread->renderer()->viewRectForElement(element, spread->rootElement().get(), *spread);
}

int countOf(const BRDElementPtr &holder, int type)
{
    return holder ? int(holder->childrenWithType(type, true).size()) : -1;
}

// The picture of the first filled frame of a page: what follows the page when it moves.
QString pictureOnPage(const BRBook &book, int page)
{
    for (const BRDPhotoElementPtr &photo : book.pageAtIndex(page)->allPhotoElements())
        if (!photo->isBackgroundImage() && !photo->imagePath().isEmpty())
            return photo->imagePath();
    return {};
}

} // namespace

class tst_SidePanelClicks : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { m_window.prepare(QStringLiteral("sidepanelclicks")); }
    void cleanup()
    {
        BRBookEditorSelectionView::setDragRunner(nullptr);
        BRBookListView::setPageDragRunner(nullptr);
        BRBookFileService::setShared(nullptr);
        m_window.stop();
    }
    void designRoadFromThePicturesToTheLab_data();
    void designRoadFromThePicturesToTheLab();

private:
    BookDisplay *bookDisplay() const
    {
        auto *adapter = dynamic_cast<BookDisplayAdapter *>(m_window.controller->screens().bookDisplay.get());
        return adapter ? adapter->display() : nullptr;
    }
    // The category's button in the window's bar, clicked; false when the edition has none.
    bool clickCategoryButton(const QString &name);
    // Opens the menu of the menu bar by a click on its title and clicks its item.
    void chooseFromMenuBar(const QString &menuTitle, QAction *item);
    // The edition at bundle started, its window filling the screen; its save and open panels.
    ScriptedPanels *startEdition(const QString &bundle);
    // The menu bar's item of that command name.
    QAction *menuBarAction(const QString &name) const;
    // The alerts shown so far, each by its title and message.
    QString alertTitles() const;
    // What the lab received of the book: the background, the typed text and the effect.
    void checkDesignAtTheLab(const QMap<QString, QString> &labFiles, const QString &background, const QString &effectGroup);
    // Opens the tab by a click on its button and checks the strip it shows.
    void clickTab(BRDesignDisplay *panel, BRLayoutSelectorTabButton *button, const QString &expected);

    DemoLabWindow m_window;
    QTemporaryDir m_dir;
};

ScriptedPanels *tst_SidePanelClicks::startEdition(const QString &bundle)
{
    ScriptedPanels *panels = startWithPanels(m_window, bundle);
    // Where the screen ends nothing takes a click: the window on the screen, whole.
    QWidget *main = m_window.controller->mainWindow();
    main->setGeometry(main->screen()->availableGeometry());
    QCoreApplication::processEvents();
    return panels;
}

QAction *tst_SidePanelClicks::menuBarAction(const QString &name) const
{
    for (QAction *title : m_window.controller->mainWindow()->menuBar()->actions())
        if (title->menu())
            for (QAction *item : title->menu()->actions())
                if (item->objectName() == name)
                    return item;
    return nullptr;
}

QString tst_SidePanelClicks::alertTitles() const
{
    QStringList titles;
    for (const LMAlert &alert : m_window.alerts->alerts)
        titles << alert.title + QStringLiteral(": ") + alert.message;
    return titles.join(QLatin1String(" | "));
}

void tst_SidePanelClicks::checkDesignAtTheLab(const QMap<QString, QString> &labFiles, const QString &background,
                                              const QString &effectGroup)
{
    QStringList files, masks, texts;
    const auto design = std::find_if(labFiles.keyBegin(), labFiles.keyEnd(),
                                     [](const QString &name) { return name.endsWith(QLatin1String(".pbf")); });
    if (design != labFiles.keyEnd()) {
        // A KORB lab gets the design itself, encrypted with the edition's key.
        const QByteArray xml = LMFileCrypter::defaultDecrypter()->decryptedDataFromData(
            testsupport::readFile(labFiles.value(*design)), BRPreferences::preferences()->BR_encryptionKey());
        QXmlStreamReader reader(xml);
        while (!reader.atEnd()) {
            if (reader.readNext() != QXmlStreamReader::StartElement)
                continue;
            const QXmlStreamAttributes attributes = reader.attributes();
            if (reader.name() == QLatin1String("file"))
                files << attributes.value(QLatin1String("filename")).toString();
            else if (reader.name() == QLatin1String("picture_mask"))
                masks << attributes.value(QLatin1String("group_id")).toString();
            else if (reader.name() == QLatin1String("paragraph"))
                texts << attributes.value(QLatin1String("value")).toString();
        }
        QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
        QVERIFY2(files.contains(background), qPrintable(files.join(u' ')));
        QVERIFY2(texts.contains(kTypedText), qPrintable(texts.join(u' ')));
        QCOMPARE(masks, QStringList{effectGroup});
        return;
    }
    // A DODI lab gets a declaration: the background by its code, the text;
    // a lab decoration arrives drawn into its picture, on white around it,
    // where none of the customer's pictures is white.
    const Declaration declared = lastDeclaration(m_window.lab());
    QVERIFY2(declared.backgrounds.values().contains(backgroundCodeOf(background)), qPrintable(background));
    QVERIFY2(declared.texts.join(u' ').replace(QLatin1String("\\n"), QLatin1String(" ")).simplified().contains(kTypedText),
             qPrintable(declared.texts.join(QLatin1String(" | "))));
    int decorated = 0;
    for (const QString &path : labFiles) {
        const QImage picture(path);
        QVERIFY2(!picture.isNull(), qPrintable(path));
        decorated += QColor(picture.pixel(0, 0)).lightness() > 245 ? 1 : 0;
    }
    QCOMPARE(decorated, 1);
}

bool tst_SidePanelClicks::clickCategoryButton(const QString &name)
{
    const int index = m_window.controller->buttonIndexForName(name);
    for (LMButton *button : m_window.controller->buttonsView()->findChildren<LMButton *>()) {
        if (index >= 0 && button->tag() == index && button->isVisible()) {
            QString why;
            if (!testsupport::userClick(button, QPoint(-1, -1), &why))
                qWarning("%s", qPrintable(why));
            QCoreApplication::processEvents();
            return true;
        }
    }
    return false;
}

void tst_SidePanelClicks::chooseFromMenuBar(const QString &menuTitle, QAction *item)
{
    QMenuBar *bar = m_window.controller->mainWindow()->menuBar();
    QAction *title = nullptr;
    for (QAction *entry : bar->actions())
        if (entry->menu() && entry->text() == LMLocalizedString(menuTitle))
            title = entry;
    QVERIFY2(title, qPrintable(menuTitle));
    QMenu *menu = title->menu();
    USER_CLICK_AT(bar, bar->actionGeometry(title).center());
    QTRY_VERIFY(menu->isVisible());
    QVERIFY2(item->isEnabled(), qPrintable(item->text()));
    // The popup is a window of its own: keyboard to it as the desktop sends it there.
    menu->setActiveAction(item);
    QTest::keyClick(menu->windowHandle(), Qt::Key_Return);
    QTRY_VERIFY(!menu->isVisible());
}

void tst_SidePanelClicks::clickTab(BRDesignDisplay *panel, BRLayoutSelectorTabButton *button, const QString &expected)
{
    USER_CLICK(button);
    QCOMPARE(panel->selectedTabIdentifier(), expected);
    QVERIFY(button->isChecked());
}

void tst_SidePanelClicks::designRoadFromThePicturesToTheLab_data()
{
    QTest::addColumn<QString>("edition");
    QTest::newRow("DODI demo") << QStringLiteral("dodi");
    QTest::newRow("KORB demo") << QStringLiteral("korb");
}

void tst_SidePanelClicks::designRoadFromThePicturesToTheLab()
{
    QFETCH(QString, edition);
    QString bundle = qEnvironmentVariable("LUMARO_BUNDLE");
    if (edition == QLatin1String("korb")) {
        QString why;
        bundle = testsupport::copyKORBDemoEdition(
            m_dir.path(), FakeLab::prefixed(FakeLab::shared().http(), m_window.lab()), &why);
        QVERIFY2(!bundle.isEmpty(), qPrintable(why));
    }
    ScriptedPanels *panels = startEdition(bundle);
    QWidget *main = m_window.controller->mainWindow();

    // Photo Books by its button, the Softcover row current.
    const BRProductPtr softcover =
        LMProductModel::sharedModel()->rootProduct()->childForProductIDPath(QStringLiteral("PhotoBooks.Softcover"));
    auto *products = dynamic_cast<ProductDisplayAdapter *>(m_window.controller->screens().productDisplay.get());
    if (!clickCategoryButton(QStringLiteral("PhotoBooks")) || !softcover || !products
        || !products->display()->productList().contains(softcover))
        QSKIP("this demo edition offers no photo books yet");
    selectSoftcoverRow(m_window);
    if (QTest::currentTestFailed())
        return;

    // The pictures of a folder; a click on the first, Ctrl+A selects them all, a double click opens the book.
    BookDisplay *editor = bookDisplay();
    clickPicturesIntoNewBook(m_window, m_dir.filePath(QStringLiteral("pictures-") + edition), kPictureCount, editor);
    if (QTest::currentTestFailed())
        return;
    const BRBookPtr book = editor->book();
    QCOMPARE(int(pictureContents(*book).size()), kPictureCount);
    BookDisplayWindow &w = editor->views();
    BRDBookView *spread = w.mDesignView;
    BRBookListView *pageList = w.mBookListView;
    auto *panel = dynamic_cast<BRDesignDisplay *>(&editor->sidePanel());
    QVERIFY(panel);
    QTRY_VERIFY(panel->layoutsView()->imagesCount() > 2);

    // Free layout, by its button, where the side panel's choices stay as made.
    if (editor->useQuillet()) {
        USER_CLICK(w.mLayoutButton.data());
        QVERIFY(!editor->useQuillet());
    }

    // Spread 2 by a click on it in the page list.
    QScrollArea *listArea = w.mBookListScrollArea;
    listArea->ensureVisible(0, int(pageList->rectForRow(2).center().y()), 0, int(pageList->rowHeight()));
    QCoreApplication::processEvents();
    USER_CLICK_AT(pageList, centreOf(pageList->rectForRow(2)));
    QCOMPARE(editor->indexOfPage(), 2);

    // Each tab by its button, then by the View menu.
    QVERIFY2(panel->effectsButton()->isVisible(), "the demo edition offers no effects");
    clickTab(panel, panel->effectsButton(), BRDesignDisplay::EffectsTab);
    clickTab(panel, panel->layoutsButton(), BRDesignDisplay::LayoutsTab);
    clickTab(panel, panel->backgroundsButton(), BRDesignDisplay::BackgroundsTab);
    clickTab(panel, panel->newElementsButton(), BRDesignDisplay::AdditionalElementsTab);
    QMenu *viewMenu = m_window.controller->mainWindow()->menuBar()->findChild<QMenu *>(QStringLiteral("viewMenu"));
    QVERIFY(viewMenu);
    const std::pair<const char *, QString> viewItems[] = {
        {"Layouts", BRDesignDisplay::LayoutsTab}, {"Backgrounds", BRDesignDisplay::BackgroundsTab},
        {"Effects", BRDesignDisplay::EffectsTab}, {"Elements", BRDesignDisplay::AdditionalElementsTab}};
    for (const auto &[title, tab] : viewItems) {
        QAction *item = nullptr;
        for (QAction *entry : viewMenu->actions())
            if (entry->text() == LMLocalizedString(QString::fromLatin1(title)))
                item = entry;
        QVERIFY2(item, title);
        chooseFromMenuBar(QStringLiteral("View"), item);
        QCOMPARE(panel->selectedTabIdentifier(), tab);
    }

    // A layout double-clicked replaces the selected side.
    const BRDElementPtr before = spread->selectedPrintDef();
    QVERIFY(before);
    BRDElement *page = before->parent();
    clickTab(panel, panel->layoutsButton(), BRDesignDisplay::LayoutsTab);
    USER_DOUBLE_CLICK_AT(panel->layoutsView(), cellCentre(panel->layoutsView(), 1));
    const BRDElementPtr side = spread->selectedPrintDef();
    QVERIFY(side && side != before);
    QCOMPARE(side->parent(), page);

    // A background double-clicked for that side.
    clickTab(panel, panel->backgroundsButton(), BRDesignDisplay::BackgroundsTab);
    USER_DOUBLE_CLICK_AT(panel->backgroundsView(), cellCentre(panel->backgroundsView(), 2));
    QVERIFY(side->backgroundPhotoElement());
    QCOMPARE(side->backgroundPhotoElement()->imagePathForStorage(), panel->backgrounds().at(2));

    // A text box double-clicked in the new-element matrix lands on the side, selected.
    clickTab(panel, panel->newElementsButton(), BRDesignDisplay::AdditionalElementsTab);
    BRBookElementsView *matrix = panel->additionalElementsMatrix();
    const int labels = countOf(side, BRDElement::LabelType);
    USER_DOUBLE_CLICK_AT(matrix, QPoint(BRBookElementsView::CellWidth / 2, BRBookElementsView::CellHeight / 2));
    QCOMPARE(countOf(side, BRDElement::LabelType), labels + 1);
    const auto label = std::dynamic_pointer_cast<BRDTextElement>(spread->selectedElement());
    QVERIFY(label);
    // Double-clicked in the spread, it opens the text sheet; the text typed there and OK clicked.
    USER_DOUBLE_CLICK_AT(spread, centreOf(rectInSpread(spread, *label)));
    LMBookTextSheet &sheet = editor->textSheet();
    QTRY_VERIFY(sheet.isVisible());
    QTest::keyClick(sheet.textInput(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(sheet.textInput(), kTypedText);
    USER_CLICK(sheet.okayButton());
    QTRY_VERIFY(!sheet.isVisible());
    QCOMPARE(label->contents(), kTypedText);

    // A picture frame dragged from the matrix onto the side's middle.
    const int frames = countOf(side, BRDElement::PictureType);
    const QPoint onSide = centreOf(rectInSpread(spread, *side));
    bool dropped = false;
    QString dropWhy;
    BRBookEditorSelectionView::setDragRunner(
        [&](QDrag &drag) { dropped = testsupport::userDrop(drag.mimeData(), spread, onSide, &dropWhy); });
    USER_DRAG_AT(matrix, QPoint(BRBookElementsView::CellWidth * 3 / 2, BRBookElementsView::CellHeight / 2));
    BRBookEditorSelectionView::setDragRunner(nullptr);
    QVERIFY2(dropped, qPrintable(dropWhy));
    QCOMPARE(countOf(side, BRDElement::PictureType), frames + 1);

    // An effect for a picture clicked in the spread: spread 1's first filled frame.
    listArea->ensureVisible(0, int(pageList->rectForRow(1).center().y()), 0, int(pageList->rowHeight()));
    QCoreApplication::processEvents();
    USER_CLICK_AT(pageList, centreOf(pageList->rectForRow(1)));
    QCOMPARE(editor->indexOfPage(), 1);
    BRDElementPtr frame;
    for (const BRDElementPtr &candidate : book->pageAtIndex(1)->childrenWithType(BRDElement::PictureType, true))
        if (!frame && !candidate->isEmpty())
            frame = candidate;
    QVERIFY2(frame, "no filled frame on spread 1");
    USER_CLICK_AT(spread, centreOf(rectInSpread(spread, *frame)));
    QCOMPARE(spread->selectedElement(), frame);
    clickTab(panel, panel->effectsButton(), BRDesignDisplay::EffectsTab);
    BREffectsView *effectStrip = panel->effectsView();
    QVERIFY(effectStrip->imagesCount() > 1);
    USER_DOUBLE_CLICK_AT(effectStrip, cellCentre(effectStrip, 1));
    const auto effectFrame = std::dynamic_pointer_cast<BRDPictureElement>(frame);
    QVERIFY(effectFrame);
    QTRY_VERIFY(!effectFrame->effects().isEmpty());
    QCOMPARE(effectFrame->effects().first()->groupName(), effectStrip->effectGroups().at(1)->name());

    // Page 3 dragged onto the lower half of row 5 in the page list: its pictures go with it.
    const QString moving = pictureOnPage(*book, 3);
    QVERIFY(!moving.isEmpty());
    listArea->ensureVisible(0, int(pageList->rectForRow(3).bottom()), 0, int(pageList->rowHeight()));
    QCoreApplication::processEvents();
    const QPoint press(int(pageList->rectForRow(3).left() + 60), int(pageList->rectForRow(3).bottom() - 8));
    const QPoint drop(int(pageList->rectForRow(5).center().x()),
                      int(pageList->rectForRow(5).top() + pageList->rowHeight() * 0.75));
    dropped = false;
    BRBookListView::setPageDragRunner([&](QDrag &drag) {
        listArea->ensureVisible(0, drop.y(), 0, int(pageList->rowHeight() / 2));
        QCoreApplication::processEvents();
        dropped = testsupport::userDrop(drag.mimeData(), pageList, drop, &dropWhy);
    });
    USER_DRAG_AT(pageList, press);
    BRBookListView::setPageDragRunner(nullptr);
    QVERIFY2(dropped, qPrintable(dropWhy));
    QCOMPARE(editor->indexOfPage(), 5);
    QCOMPARE(pictureOnPage(*book, 5), moving);
    QVERIFY(book->isModified());

    // Ctrl+S into a package, the program quit and started again, File > Open:
    // the design is back and nothing asks to be saved.
    const QString chosenBackground = side->backgroundPhotoElement()->imagePathForStorage();
    const int sideAt = int(page->children().indexOf(side));
    const QString effectGroup = effectFrame->effects().first()->groupName();
    const QString package = m_dir.filePath(QStringLiteral("Road-") + edition + QStringLiteral(".tms_pb"));
    panels->savePath = package;
    main->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), main);
    QTest::keyClick(main->windowHandle(), Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(!book->isModified(), 60000);
    QCOMPARE(panels->saves, 1);
    // Quitting right after the save asks nothing.
    QVERIFY(m_window.alerts->alerts.isEmpty());
    QVERIFY(m_window.controller->applicationShouldTerminate());
    QVERIFY2(m_window.alerts->alerts.isEmpty(), qPrintable(alertTitles()));
    m_window.stop();
    panels = startEdition(bundle);
    panels->openPath = package;
    editor = bookDisplay();
    QSignalSpy reloaded(editor, &BookDisplay::bookLoaded);
    chooseFromMenuBar(QStringLiteral("File"), menuBarAction(QStringLiteral("openDocument")));
    QVERIFY(QTest::qWaitFor([&] { return reloaded.count() == 1; }, 60000));
    QVERIFY(reloaded.first().first().toBool());
    QVERIFY2(m_window.alerts->alerts.isEmpty(), qPrintable(alertTitles()));
    const BRBookPtr reopened = editor->book();
    QVERIFY(!reopened->isModified());
    const BRDElementPtr reopenedSide = reopened->pageAtIndex(2)->children().at(sideAt);
    QCOMPARE(reopenedSide->backgroundPhotoElement()->imagePathForStorage(), chosenBackground);
    QVERIFY(labelTexts(reopenedSide).contains(kTypedText));
    // The package keeps copies of the pictures: the same picture by its content.
    QCOMPARE(testsupport::readFile(pictureOnPage(*reopened, 5)), testsupport::readFile(moving));
    QVERIFY(effectGroupsOf(reopened->pageAtIndex(1)).contains(effectGroup));

    // The order button puts it into the cart; the cart screen's order goes to the lab.
    USER_CLICK(editor->views().mOrderButton.data());
    QTRY_VERIFY2_WITH_TIMEOUT(BRShoppingCart::sharedShoppingCart()->items().size() == 1,
                              qPrintable(alertTitles()), 20000);
    QVERIFY2(m_window.alerts->alerts.isEmpty(), qPrintable(alertTitles()));
    QVERIFY(clickCategoryButton(QStringLiteral("ShoppingCart")));
    int images = 0;
    QMap<QString, QString> labFiles;
    wizardorder::orderTheCart(m_window, &images, &labFiles);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(images >= kPictureCount);
    checkDesignAtTheLab(labFiles, chosenBackground, effectGroup);
}

QTEST_MAIN(tst_SidePanelClicks)
#include "tst_SidePanelClicks.moc"
