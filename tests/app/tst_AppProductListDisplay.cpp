// The main window's product display until the editors bring theirs: drops
// and pastes of pictures, and the list opening its row while it is shown.
#include <QtTest>

#include <QClipboard>
#include <QMimeData>

#include "app/AppProductListDisplay.h"
#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"

#include "prints/PrintsTestSupport.h"

using namespace printstest;

// Qt Test runs init() before and cleanup() after each test slot, so every test gets a new display
// over a catalogue with one group, "Calendars", holding one product, "wall".
class tst_AppProductListDisplay : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void picturePathsAreDropped();
    void onlyLoadableFilesAreDropped();
    void pasteNeedsPicturePaths();
    void opensItsRowWhileTheListIsShown();
    void panelsOfTheMainWindow();

private:
    std::unique_ptr<PrintsEdition> m_edition;
    std::unique_ptr<FakeListHost> m_host;
    std::unique_ptr<AppProductListDisplay> m_display;
    // Not reset in cleanup(); the next init() replaces it, along with the root held by the shared
    // product model.
    BRProductPtr m_root;
};

void tst_AppProductListDisplay::init()
{
    m_edition = std::make_unique<PrintsEdition>();
    m_root = BRProduct::create();
    m_root->setAttributes({{"id", "root"}});
    const BRProductPtr calendars = group(m_root, QStringLiteral("Calendars"));
    node(calendars, QStringLiteral("wall"));
    LMProductModel::sharedModel()->setRootProduct(m_root);
    m_host = std::make_unique<FakeListHost>();
    m_display = std::make_unique<AppProductListDisplay>();
    // The display is handed a plain pointer while m_host keeps ownership, so the host has to stay
    // alive as long as the display may call it.
    m_display->awakeWithAppController(m_host.get());
    // Must match the name of the group built above; the later tests expect "wall" to be the
    // selected product.
    m_display->setProductCategoryIdentifier(QStringLiteral("Calendars"));
}

void tst_AppProductListDisplay::cleanup()
{
    // Reverse order of init(): the display goes before the host it was given.
    m_display.reset();
    m_host.reset();
    m_edition.reset();
}

void tst_AppProductListDisplay::picturePathsAreDropped()
{
    QMimeData data;
    data.setData(QStringLiteral("BRPasterboardType"), PropertyList::toXml(QVariant(QStringList{"/p/a.jpg", "/p/b.jpg"})));
    // Both formats are offered at once. The expected result holds a.jpg and b.jpg but not c.jpg,
    // so the path list wins over the URLs.
    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/p/c.jpg"))});
    QVERIFY(m_display->listTableViewReceivedDrag(&data));
    QCOMPARE(m_display->addedImages(), (QVariantList{"/p/a.jpg", "/p/b.jpg"}));
}

void tst_AppProductListDisplay::onlyLoadableFilesAreDropped()
{
    const QString picture = m_edition->picture(QStringLiteral("drop"), QSize(40, 30));
    const QString text = QFileInfo(picture).absolutePath() + QStringLiteral("/notes.txt");
    testsupport::writeFile(text, "not a picture");
    QMimeData data;
    // The text file comes first, so the test also shows that a refused file does not stop the ones
    // after it.
    data.setUrls({QUrl::fromLocalFile(text), QUrl::fromLocalFile(picture)});
    // Taken in every case, as the product editor does.
    QVERIFY(m_display->listTableViewReceivedDrag(&data));
    QCOMPARE(m_display->addedImages(), QVariantList{picture});
}

void tst_AppProductListDisplay::pasteNeedsPicturePaths()
{
    // The clipboard outlives a single test, so it is emptied first to make the refusal below
    // independent of earlier content.
    QApplication::clipboard()->clear();
    QVERIFY(!m_display->listTableViewReceivedPaste(nullptr));
    // The clipboard takes ownership in setMimeData(), hence a new object for each paste and no
    // delete here.
    auto *data = new QMimeData;
    // The right format with an empty list is still refused: the type alone is not enough, there
    // must be a path.
    data->setData(QStringLiteral("BRPasterboardType"), PropertyList::toXml(QVariant(QStringList())));
    QApplication::clipboard()->setMimeData(data);
    QVERIFY(!m_display->listTableViewReceivedPaste(nullptr));
    data = new QMimeData;
    data->setData(QStringLiteral("BRPasterboardType"), PropertyList::toXml(QVariant(QStringList{"/p/a.jpg"})));
    QApplication::clipboard()->setMimeData(data);
    QVERIFY(m_display->listTableViewReceivedPaste(nullptr));
    QCOMPARE(m_display->addedImages(), QVariantList{"/p/a.jpg"});
    QVERIFY(m_display->editorPane()->text().contains(QStringLiteral("1 pictures")));
}

void tst_AppProductListDisplay::opensItsRowWhileTheListIsShown()
{
    // While hidden, the display must ignore the double click, so the host records no call.
    m_display->hide();
    NotificationCenter::defaultCenter()->post(BRListTableView::DoubleClickNotification);
    QVERIFY(m_host->calls.isEmpty());
    m_display->showListView(ListDisplay::CategoryTabSender);
    NotificationCenter::defaultCenter()->post(BRListTableView::DoubleClickNotification);
    QCOMPARE(m_host->calls, QStringList{"calendar designer"});
    QCOMPARE(m_display->displayMode(), int(ListDisplay::DetailMode));
    // Opened, the list no longer answers the table.
    NotificationCenter::defaultCenter()->post(BRListTableView::DoubleClickNotification);
    // Still the one call from the first opening; a second entry would mean the display had reacted
    // in detail mode as well.
    QCOMPARE(m_host->calls.size(), 1);
    QCOMPARE(m_display->selectedProduct()->productID(), QStringLiteral("wall"));
    QCOMPARE(m_display->productTitle()->title(), QStringLiteral("{wall}"));
}

void tst_AppProductListDisplay::panelsOfTheMainWindow()
{
    QCOMPARE(m_display->view(), m_display->contentView());
    QVERIFY(m_display->showDetailView());
    // The ListDisplay:: qualifier names the base class version directly, bypassing any override in
    // AppProductListDisplay.
    QCOMPARE(m_display->view(), m_display->ListDisplay::detailView());
    QCOMPARE(m_display->editorView(), m_display->ListDisplay::detailView());
    QVERIFY(m_display->editorSidePanelView());
    QCOMPARE(m_display->selectedRootProductInListView()->productID(), QStringLiteral("wall"));
}

// Supplies main() with the application object that widgets and the clipboard need. The moc include
// after it is required because the Q_OBJECT class is declared in a .cpp.
QTEST_MAIN(tst_AppProductListDisplay)
#include "tst_AppProductListDisplay.moc"
