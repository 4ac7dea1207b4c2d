// The photo book editor on the DODI demo edition, as a customer meets it:
// with the Softcover row of the photo book list selected, thirty pictures
// of a folder selected in the browser and double-clicked (the grid's report)
// open the editor
// on a new book filled with them; Ctrl+S saves it as a package through the
// save panel; after a new start File > Open shows the same pages and
// pictures; the order button puts it into the cart, and the lab receives
// every order image of the order byte for byte.
#include <QtTest>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDirIterator>
#include <QPainter>
#include <QPushButton>

#include "app/AppController.h"
#include "app/AppImageDisplay.h"
#include "app/BookDisplayAdapter.h"
#include "app/ProductDisplayAdapter.h"
#include "browser/BRImageView.h"
#include "browser/LMImageDisplay.h"
#include "designer/BRBook.h"
#include "designer/BRBookFileService.h"
#include "designer/BRDPageElement.h"
#include "designer/BRDPhotoElement.h"
#include "documents/BRBookManager.h"
#include "editors/BookDisplay.h"
#include "editors/BookDisplayWindow.h"
#include "editors/ProductDisplay.h"
#include "model/cart/BRShoppingCart.h"
#include "model/cart/LMBookCartItem.h"
#include "model/protocol/LMProtocolController.h"
#include "model/protocol/TMSProtocolDelegate.h"
#include "protocols/dodi/DODICore.h"
#include "protocols/dodi/DODIProtocol.h"
#include "support/FakeLab.h"

#include "BookEditorEndToEnd.h"
#include "DemoLabOrder.h"
#include "DemoLabWindow.h"

namespace {

constexpr int kPictureCount = 30;

} // namespace

using namespace bookeditore2e;

class tst_BookEditorEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { m_window.prepare(QStringLiteral("bookeditor")); }
    void cleanup()
    {
        BRBookFileService::setShared(nullptr);
        m_window.stop();
    }
    void fromThePicturesToTheLab();

private:
    BookDisplay *bookDisplay() const
    {
        auto *adapter = dynamic_cast<BookDisplayAdapter *>(m_window.controller->screens().bookDisplay.get());
        return adapter ? adapter->display() : nullptr;
    }
    ScriptedPanels *start();

    DemoLabWindow m_window;
    QTemporaryDir m_dir;
};

ScriptedPanels *tst_BookEditorEndToEnd::start()
{
    auto panels = std::make_unique<ScriptedPanels>();
    ScriptedPanels *scripted = panels.get();
    m_window.start(QStringLiteral("English"), qEnvironmentVariable("LUMARO_BUNDLE"), std::move(panels));
    BRBookFileService::setShared(BRBookManager::defaultManager());
    // Documents open once launching has finished.
    m_window.controller->applicationDidFinishLaunching();
    return scripted;
}

void tst_BookEditorEndToEnd::fromThePicturesToTheLab()
{
    ScriptedPanels *panels = start();
    const QString package = m_dir.filePath(QStringLiteral("Holiday.tms_pb"));
    panels->savePath = package;
    panels->openPath = package;

    // The Softcover row of the photo book list; thirty pictures of a folder, all selected.
    BRImageView *grid = nullptr;
    selectSoftcoverAndPictures(m_window, m_dir.filePath(QStringLiteral("holiday")), kPictureCount, &grid);
    if (QTest::currentTestFailed())
        return;
    BookDisplay *editor = bookDisplay();
    QVERIFY(editor);
    QSignalSpy loaded(editor, &BookDisplay::bookLoaded);
    // The grid's double-click on a selected picture, as its mouse handling reports it.
    QVERIFY(grid->delegate());
    grid->delegate()->imageViewDoubleClickedIndex(grid, 0);
    QVERIFY(QTest::qWaitFor([&] { return loaded.count() == 1; }, 60000));
    QVERIFY(loaded.first().first().toBool());
    QCOMPARE(m_window.controller->displayMode(), int(AppController::BookEditor));
    const BRBookPtr book = editor->book();
    QVERIFY(book);
    const QMultiMap<QByteArray, int> filled = pictureContents(*book);
    QVERIFY2(filled.size() >= 20, qPrintable(QString::number(filled.size())));
    QVERIFY(book->isModified());
    const int pageCount = int(book->pages().size());

    // Ctrl+S: a book never saved goes through the save panel into a package.
    QTest::keyClick(m_window.controller->mainWindow(), Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(!book->isModified(), 60000);
    QCOMPARE(panels->saves, 1);
    QCOMPARE(book->bookPath(), package);
    QVERIFY(QFileInfo(package).isDir());

    // Quit, start again, File > Open: the same pages and pictures.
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
    QCOMPARE(pictureContents(*reopened), filled);
    QVERIFY(!reopened->isModified());

    // The order button: into the cart, the cart shown.
    QTest::mouseClick(editor->views().mOrderButton, Qt::LeftButton);
    BRShoppingCart *cart = BRShoppingCart::sharedShoppingCart();
    QTRY_COMPARE(int(cart->items().size()), 1);
    auto item = std::dynamic_pointer_cast<LMBookCartItem>(cart->items().first());
    QVERIFY(item && item->book() != reopened);
    QCOMPARE(m_window.controller->displayMode(), int(AppController::ShoppingCart));

    // Sent as the order wizard sends it: the lab holds every order image byte for byte.
    sendCartAndCheckOrder(m_window.lab(), m_dir.filePath(QStringLiteral("order")), int(filled.size()));
}

QTEST_MAIN(tst_BookEditorEndToEnd)
#include "tst_BookEditorEndToEnd.moc"
