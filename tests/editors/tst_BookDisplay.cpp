#include "BookDisplayTestSupport.h"

#include <QLabel>
#include <QPushButton>

#include "chrome/LMResizableTitleView.h"
#include "core/BRPreferences.h"
#include "designer/BRDPhotoElement.h"
#include "documents/BRBookManager.h"
#include "documents/BookQuickLook.h"
#include "editors/BRDBookView.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMSpinner.h"
#include "images/BRImage.h"
#include "images/BRImagePool.h"
#include "images/LMImageUseTracker.h"
#include "layouts/BookBindingImagesController.h"
#include "layouts/LMQuilletChoosers.h"
#include "layouts/LMResourceManager.h"
#include "renderer/BRRenderer.h"
#include "editors/LMBookAutoSave.h"
#include "model/cart/BRShoppingCart.h"
#include "model/cart/LMBookCartItem.h"

using namespace bookdisplaytest;

class tst_BookDisplay : public QObject
{
    Q_OBJECT
private slots:
    void resourceFolderNamesThePackage();
    void loadingViewUntilTheWorkerEnds();
    void templateOpensConfiguredInAutomaticLayout();
    void titleWithOrWithoutPrice_data();
    void titleWithOrWithoutPrice();
    void unreadableBookLeavesTheEditor_data();
    void unreadableBookLeavesTheEditor();
    void savedBookAndCartItemBook();
    void coverBackgroundDecodedBeforeTheHandOver();
    void picturesFillTheNewBook();
    void activationDuringALoadWaitsAndTheLastWins();
    void errorsOfTheFinishInOneAlert_data();
    void errorsOfTheFinishInOneAlert();
    void choosersFedByDoubleSidedTag();
    void deactivateCleansUp();
    void destroyedWhileLoading();
    void leftWhileLoading();
    void orderButtonAndAutosaveFollowTheBook();
    void missingPicturesListedInOneAlert();
    void bindingPicturesReadOnceAStart();
    void outdatedPreviewWrittenAfterOpening();

private:
    // A demo book of pictureCount pictures saved as a package named name in
    // the test's folder; failure says why when it could not be.
    struct SavedBook
    {
        BRBookPtr book;
        QString path;
        QString failure;
    };
    SavedBook savedDemoBook(const QString &name, int pictureCount);

    QTemporaryDir m_dir;
};

tst_BookDisplay::SavedBook tst_BookDisplay::savedDemoBook(const QString &name, int pictureCount)
{
    SavedBook saved{documentstest::demoBook(m_dir.filePath(name + QStringLiteral("-pictures")), pictureCount),
                    m_dir.filePath(name + QStringLiteral(".tms_pb")), {}};
    Error error;
    if (!saved.book)
        saved.failure = QStringLiteral("the demo book did not open");
    else if (!saved.book->saveAtPath(saved.path, true, &error))
        saved.failure = error.localizedDescription();
    return saved;
}

void tst_BookDisplay::resourceFolderNamesThePackage()
{
    documentstest::DemoEdition edition;
    const BRProductPtr product = BRProduct::create();
    product->setAttribute(QStringLiteral("resfolder"), QStringLiteral("{Data}\\books\\A4"));
    QCOMPARE(BRBookManager::resourcePackagePathForProduct(BRProductBookAdapter::adapterForProduct(product)),
             Bundle::main().resourcePath() + QStringLiteral("/books/A4.tms_pb"));
    // Without the attribute nothing is loaded and the editor stays as it is.
    Fixture f;
    QSignalSpy loaded(f.display.get(), &BookDisplay::bookLoaded);
    f.display->activateForProduct(BRProduct::create());
    QVERIFY(!f.display->isLoading());
    QVERIFY(!f.display->centerLoadingView());
    QCOMPARE(loaded.count(), 0);
}

void tst_BookDisplay::loadingViewUntilTheWorkerEnds()
{
    Fixture f;
    LoadGate gate;
    QSignalSpy loaded(f.display.get(), &BookDisplay::bookLoaded);
    f.display->activateForProduct(softcover());
    QVERIFY(gate.waitForWorker());
    QCoreApplication::processEvents();
    // While the worker runs: "Loading..." in the title, the spinner and the text in the centre pane.
    QCOMPARE(f.w().mDesignerTitleView->title(), QStringLiteral("Loading..."));
    QCOMPARE(f.w().mBookName->text(), QStringLiteral("Loading..."));
    QVERIFY(!f.display->currentProduct());
    QWidget *loading = f.display->centerLoadingView();
    QVERIFY(loading && loading->isVisible());
    QCOMPARE(loading->parentWidget(), f.host.centre);
    QCOMPARE(loading->findChild<QLabel *>(QStringLiteral("bookLoadingLabel"))->text(),
             QStringLiteral("Loading Photobook..."));
    QVERIFY(loading->findChild<LMSpinner *>()->isAnimating());
    QVERIFY(f.display->rightLoadingView()->isVisible());
    QVERIFY(!f.w().mMainView->isVisible());
    QVERIFY(!f.w().mRightView->isVisible());
    QVERIFY(!f.display->book());
    // The loading view follows the pane.
    f.host.window.resize(1100, 700);
    QTRY_COMPARE(loading->size(), f.host.centre->size());

    gate.release();
    QVERIFY(f.waitForLoad(loaded));
    QVERIFY(!f.display->centerLoadingView());
    QVERIFY(!f.display->rightLoadingView()->isVisible());
    QVERIFY(f.w().mMainView->isVisible());
    QVERIFY(f.w().mRightView->isVisible());
    QCOMPARE(f.w().mMainView->parentWidget(), f.host.centre);
    QCOMPARE(f.w().mRightView->parentWidget(), f.host.right);
}

void tst_BookDisplay::templateOpensConfiguredInAutomaticLayout()
{
    Fixture f;
    BRPreferences::preferences()->setValue(false, BookDisplay::DesignerViewUsesQuilletKey);
    QSignalSpy loaded(f.display.get(), &BookDisplay::bookLoaded);
    f.display->activateForProduct(softcover());
    QVERIFY(f.waitForLoad(loaded));
    const BRBookPtr book = f.display->book();
    QVERIFY(book);
    QVERIFY(book->product());
    // The product is the variant the book configured itself for, under the Softcover family.
    QVERIFY(f.display->currentProduct());
    QCOMPARE(f.display->currentProduct()->productRoot(), softcover()->productRoot());
    QCOMPARE(f.w().mDesignView->book(), book);
    QCOMPARE(f.w().mBookListView->book(), book);
    // The page list's quality marks are worked out for the same product as the spread's.
    QCOMPARE(f.w().mBookListView->renderer()->currentProductOfView(f.w().mBookListView.data()),
             f.display->currentProduct());
    // Name and price in the title; the price field shows the price.
    const QString title = f.w().mDesignerTitleView->title();
    QVERIFY2(title.startsWith(f.w().mBookName->text() + QStringLiteral(" (")), qPrintable(title));
    QVERIFY(title.endsWith(f.w().mBookPrice->text() + QLatin1Char(')')));
    QVERIFY(!f.w().mBookPrice->isHidden());
    // Every load switches automatic layout on; the cover shows without it.
    QVERIFY(BRPreferences::preferences()->keyValue(BookDisplay::DesignerViewUsesQuilletKey).toBool());
    QCOMPARE(f.display->indexOfPage(), 0);
    QVERIFY(!f.display->quilletAvailableFlag());
    QVERIFY(!f.w().mDesignView->useQuillet());
    QVERIFY(!book->isModified());
    // The order button is enabled and sits in the page list's bar.
    QVERIFY(f.w().mOrderButton->isEnabled());
    QCOMPARE(f.w().mOrderButton->parentWidget(), f.w().mOrderBackgroundView.data());
    QCOMPARE(f.w().mBackButton->parentWidget(), f.w().mOrderBackgroundView.data());
    QVERIFY(f.panel.calls.contains(QStringLiteral("layouts")));
    QVERIFY(f.panel.calls.contains(QStringLiteral("effects")));
    QVERIFY(f.panel.calls.contains(QStringLiteral("backgrounds")));
    QVERIFY(f.alerts.alerts.isEmpty());
    // The next spread is laid out automatically.
    f.display->setIndexOfPage(1);
    QVERIFY(f.display->quilletAvailableFlag());
    QVERIFY(f.w().mDesignView->useQuillet());
    QCOMPARE(f.w().mDesignView->rootElement(), BRDElementPtr(book->pageAtIndex(1)));
}

void tst_BookDisplay::titleWithOrWithoutPrice_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<bool>("priced");
    QTest::newRow("the demo edition") << QString() << true;
    QTest::newRow("noPricesPhotobooks") << QStringLiteral("editors/NoPricesPhotobooks.plist") << false;
}

void tst_BookDisplay::titleWithOrWithoutPrice()
{
    QFETCH(QString, keys);
    QFETCH(bool, priced);
    // The demo edition with one more property list of the edition's own: every other resource is the demo's.
    const QString demo = Bundle::main().bundlePath();
    const auto restore = qScopeGuard([&] { Bundle::setMainBundlePath(demo); });
    if (!keys.isEmpty()) {
        const QString edition = m_dir.filePath(QStringLiteral("NoPrices"));
        const QString resources = edition + QStringLiteral("/Contents/Resources/");
        QVERIFY(QDir().mkpath(resources));
        QVERIFY(QFile::link(demo + QStringLiteral("/Contents/Info.plist"), edition + QStringLiteral("/Contents/Info.plist")));
        for (const QFileInfo &entry : QDir(Bundle::main().resourcePath()).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot))
            QVERIFY(QFile::link(entry.absoluteFilePath(), resources + entry.fileName()));
        QVERIFY(QFile::copy(testsupport::fixturePath(keys), resources + QFileInfo(keys).fileName()));
        Bundle::setMainBundlePath(edition);
    }
    Fixture f;
    QCOMPARE(BRPreferences::preferences()->bundleBoolValue(BookDisplay::NoPricesKey), !priced);
    QSignalSpy loaded(f.display.get(), &BookDisplay::bookLoaded);
    f.display->activateForProduct(softcover());
    QVERIFY(f.waitForLoad(loaded));
    const QString name = f.w().mBookName->text();
    QVERIFY(!name.isEmpty());
    const QString title = f.w().mDesignerTitleView->title();
    QCOMPARE(f.w().mBookPrice->isHidden(), !priced);
    if (priced)
        QCOMPARE(title, QStringLiteral("%1 (%2)").arg(name, f.w().mBookPrice->text()));
    else
        QCOMPARE(title, name);
}

void tst_BookDisplay::unreadableBookLeavesTheEditor_data()
{
    // The codes and texts are the book files' own: nothing at the path and a package
    // without its book file yield no book (5001), a book file with nothing to read is
    // missing or invalid (5008), one that is no book is corrupt (5009).
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("package");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("recovery");
    const QString noBook = QStringLiteral("Data of photobook could no be read.");
    const QString empty = QStringLiteral("Data of photobook could no be found. The photobook file on path %@ is missing or invalid.");
    const QString corrupt = QStringLiteral("Product data of photobook could no be read. The content of the file %@ seems to be corrupt.");
    QTest::newRow("missing file") << QByteArray() << false << 5001 << noBook;
    QTest::newRow("empty file") << QByteArray("") << false << 5008 << empty;
    QTest::newRow("garbage") << QByteArray("\x01\x02garbage that is no book") << false << 5009 << corrupt;
    QTest::newRow("truncated XML") << QByteArray("<?xml version=\"1.0\"?><photobook_def><page") << false << 5009 << corrupt;
    QTest::newRow("package without its book file") << QByteArray() << true << 5001 << noBook;
}

void tst_BookDisplay::unreadableBookLeavesTheEditor()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, package);
    QFETCH(int, code);
    QFETCH(QString, recovery);
    Fixture f;
    const QString path = m_dir.filePath(QStringLiteral("%1.%2").arg(QTest::currentDataTag(), package ? "tms_pb" : "pbf"));
    if (package)
        QVERIFY(QDir().mkpath(path));
    else if (!content.isNull())
        QVERIFY(testsupport::writeFile(path, content));
    QSignalSpy loaded(f.display.get(), &BookDisplay::bookLoaded);
    f.display->loadBookAtPath(path);
    QVERIFY(QTest::qWaitFor([&] { return loaded.count() == 1; }, 30000));
    QCOMPARE(loaded.first().first().toBool(), false);
    QCOMPARE(f.host.errors.size(), 1);
    QCOMPARE(f.host.errors.first().code(), code);
    QCOMPARE(f.host.errors.first().localizedDescription(), LMLocalizedString(QStringLiteral("Could not load photobook")));
    QCOMPARE(f.host.errors.first().localizedRecoverySuggestion(),
             recovery.contains(QLatin1String("%@")) ? LMLocalizedString(recovery, path) : LMLocalizedString(recovery));
    QCOMPARE(f.host.calls, QStringList{QStringLiteral("revert")});
    QVERIFY(!f.display->book());
    QVERIFY(!f.display->centerLoadingView());
    // The file is left as it was.
    if (!content.isNull()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), content);
    }
}

void tst_BookDisplay::savedBookAndCartItemBook()
{
    Fixture f;
    const SavedBook saved = savedDemoBook(QStringLiteral("Saved"), 2);
    QVERIFY2(saved.failure.isEmpty(), qPrintable(saved.failure));
    const QString path = saved.path;

    // A saved book: the order button enabled and shown.
    QSignalSpy loaded(f.display.get(), &BookDisplay::bookLoaded);
    f.display->loadBookAtPath(path);
    QVERIFY(f.waitForLoad(loaded));
    QCOMPARE(f.display->book()->bookPath(), path);
    QVERIFY(f.w().mOrderButton->isEnabled());
    QVERIFY(!f.w().mOrderButton->isHidden());
    f.display->deactivate();

    // A cart item's book: its own book replaces the template, the order button off.
    auto item = LMBookCartItem::create();
    item->setBook(saved.book);
    f.display->showDetailViewForCartItem(item);
    QVERIFY(!f.w().mOrderButton->isEnabled());
    f.display->activateForProduct(softcover());
    QVERIFY(f.waitForLoad(loaded, 2));
    // A copy of it: the item's own book changes only when the editor is left towards the cart.
    QVERIFY(f.display->book() != item->book());
    QCOMPARE(f.display->book()->bookPath(), item->book()->bookPath());
    QCOMPARE(f.display->book()->pages().size(), item->book()->pages().size());
    QVERIFY(!f.display->bookToEdit());
    QCOMPARE(f.display->editingCartItem(), item);
    QVERIFY(!f.w().mOrderButton->isEnabled());
    QVERIFY(f.display->returnsToCartView());
}

// The cover's background picture is drawn whole: decoded on the loading
// thread, it is at hand before the first paint, which would wait for it on
// the main thread.
void tst_BookDisplay::coverBackgroundDecodedBeforeTheHandOver()
{
    Fixture f;
    const SavedBook saved = savedDemoBook(QStringLiteral("CoverBackground"), 2);
    QVERIFY2(saved.failure.isEmpty(), qPrintable(saved.failure));
    const QString path = saved.path;
    // Nothing the save drew is at hand.
    BRImagePool::pool()->removeAllImagesForTests();

    QString shown;
    bool decoded = false;
    connect(f.display.get(), &BookDisplay::bookLoaded, this, [&] {
        const BRDPhotoElementPtr photo = f.display->book()->coverPageElement()->backgroundPhotoElement();
        shown = photo && photo->isBackgroundImage() ? photo->imagePath() : QString();
        const std::shared_ptr<BRImage> image = BRImagePool::pool()->imageForPath(shown);
        decoded = image && image->hasImage(BRImage::Slot::VeryBig);
    });
    QSignalSpy loaded(f.display.get(), &BookDisplay::bookLoaded);
    f.display->loadBookAtPath(path);
    QVERIFY(f.waitForLoad(loaded));
    // The edition's cover colour: a picture of its own.
    QVERIFY2(QFileInfo::exists(shown), qPrintable(shown));
    QVERIFY(decoded);
}

void tst_BookDisplay::picturesFillTheNewBook()
{
    Fixture f;
    QVariantList pictures;
    for (int i = 0; i < 3; ++i)
        pictures << documentstest::writePicture(m_dir.filePath(QStringLiteral("fill/p%1.jpg").arg(i)),
                                                QColor::fromHsv(i * 90, 200, 200));
    QSignalSpy loaded(f.display.get(), &BookDisplay::bookLoaded);
    f.display->activateForProduct(softcover(), pictures);
    QVERIFY(f.waitForLoad(loaded));
    const BRBookPtr book = f.display->book();
    QStringList placed;
    for (const BRDPhotoElementPtr &photo : book->photoBookElement()->allPhotoElements())
        if (pictures.contains(photo->imagePath()))
            placed << photo->imagePath();
    QCOMPARE(placed.size(), 3);
    // A new book with pictures has no path: it is modified.
    QVERIFY(book->bookPath().isEmpty());
    QVERIFY(book->isModified());
}

void tst_BookDisplay::activationDuringALoadWaitsAndTheLastWins()
{
    Fixture f;
    const SavedBook saved = savedDemoBook(QStringLiteral("Last"), 1);
    QVERIFY2(saved.failure.isEmpty(), qPrintable(saved.failure));
    const QString path = saved.path;
    QSignalSpy loaded(f.display.get(), &BookDisplay::bookLoaded);
    {
        LoadGate gate;
        f.display->activateForProduct(softcover());
        QVERIFY(gate.waitForWorker());
        f.display->activateForProduct(softcover());
        f.display->loadBookAtPath(path);
        // Nothing of the running load has reached the editor yet.
        QVERIFY(!f.display->book());
    }
    QVERIFY(f.waitForLoad(loaded));
    QTest::qWait(100);
    QCOMPARE(loaded.count(), 1);
    QCOMPARE(f.display->book()->bookPath(), path);
}

void tst_BookDisplay::errorsOfTheFinishInOneAlert_data()
{
    QTest::addColumn<bool>("workerError");
    QTest::addColumn<int>("finishErrors");
    QTest::addColumn<int>("alerts");
    QTest::newRow("none") << false << 0 << 0;
    QTest::newRow("worker's errors are not collected") << true << 0 << 0;
    QTest::newRow("two of the finish in one alert") << true << 2 << 1;
}

void tst_BookDisplay::errorsOfTheFinishInOneAlert()
{
    QFETCH(bool, workerError);
    QFETCH(int, finishErrors);
    QFETCH(int, alerts);
    Fixture f;
    f.panel.errorWhileLoading = workerError;
    f.panel.errorsWhileFinishing = finishErrors;
    QSignalSpy loaded(f.display.get(), &BookDisplay::bookLoaded);
    f.display->activateForProduct(softcover());
    QVERIFY(f.waitForLoad(loaded));
    QTest::qWait(50);
    QCOMPARE(f.alerts.alerts.size(), alerts);
    if (alerts) {
        QCOMPARE(f.alerts.alerts.first().title, LMLocalizedString(QStringLiteral("problemsLoadingPhotobook")));
        QCOMPARE(ErrorObserver::sharedObserver()->errors().size(), finishErrors);
    }
    QVERIFY(!ErrorObserver::sharedObserver()->ignoreErrors());
    ErrorObserver::sharedObserver()->clear();
}

void tst_BookDisplay::choosersFedByDoubleSidedTag()
{
    Fixture f;
    QSignalSpy loaded(f.display.get(), &BookDisplay::bookLoaded);
    f.display->activateForProduct(softcover());
    QVERIFY(f.waitForLoad(loaded));
    LMQuilletChoosers &choosers = f.display->choosers();
    const QVariantList single = choosers.singlePageController().layoutValues();
    const QVariantList doubleSided = choosers.doublePageController().layoutValues();
    QVERIFY(!single.isEmpty());
    for (const QVariant &value : single)
        QVERIFY(value.toMap().value(QStringLiteral("layoutTag")).toInt() != LMQuilletChoosers::DoubleSidedLayoutTag);
    for (const QVariant &value : doubleSided)
        QCOMPARE(value.toMap().value(QStringLiteral("layoutTag")).toInt(), LMQuilletChoosers::DoubleSidedLayoutTag);
    // The same package fed by hand gives the same choosers: the automatic set, else the plain one.
    LMQuilletChoosers expected;
    expected.feedFromResourceManager(*f.display->book()->resourceManager());
    QCOMPARE(single, expected.singlePageController().layoutValues());
    QCOMPARE(doubleSided, expected.doublePageController().layoutValues());
    QCOMPARE(choosers.coverController().layoutValues(), expected.coverController().layoutValues());
    QCOMPARE(doubleSided.isEmpty(), choosers.coverController().layoutValues().isEmpty());
}

void tst_BookDisplay::deactivateCleansUp()
{
    Fixture f;
    const SavedBook saved = savedDemoBook(QStringLiteral("Clean"), 2);
    QVERIFY2(saved.failure.isEmpty(), qPrintable(saved.failure));
    const QString path = saved.path;
    QSignalSpy loaded(f.display.get(), &BookDisplay::bookLoaded);
    f.display->loadBookAtPath(path);
    QVERIFY(f.waitForLoad(loaded));
    f.display->setIndexOfPage(2);
    const QString picture = path + QStringLiteral("/picture.jpg");
    BRImagePool::pool()->registerImage(BRImage::create(picture), picture);
    const QString productPath = f.display->currentProduct()->productIDPath();
    const QString key = LMImageUseTracker::keyForProduct(productPath, QStringLiteral("/elsewhere/p.jpg"));
    LMImageUseTracker::sharedTracker()->setUseCount(2, key);

    f.display->deactivate();
    // 1. and 2.
    QVERIFY(!BRImagePool::pool()->containsImageForPath(picture));
    QCOMPARE(LMImageUseTracker::sharedTracker()->useCountForKey(key), 0);
    // 4.
    QVERIFY(!f.w().mMainView->parentWidget());
    QVERIFY(!f.w().mRightView->parentWidget());
    QVERIFY(!f.w().mEditorView->parentWidget());
    // 5.
    QVERIFY(!f.w().mBookListView->book());
    QVERIFY(!f.w().mDesignView->book());
    QVERIFY(!f.w().mDesignView->rootElement());
    QCOMPARE(f.display->indexOfPage(), 0);
    // 7.
    QVERIFY(!f.display->book());
    QVERIFY(!f.display->quilletDesigner());
    // What stays for the next activation.
    QVERIFY(f.display->currentProduct());
}

void tst_BookDisplay::destroyedWhileLoading()
{
    Fixture f;
    {
        LoadGate gate;
        f.display->activateForProduct(softcover());
        QVERIFY(gate.waitForWorker());
        // The editor waits for its thread, which ends a moment later.
        std::thread releaser([&gate] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            gate.release();
        });
        f.display.reset();
        releaser.join();
    }
    QTest::qWait(100);
}

void tst_BookDisplay::leftWhileLoading()
{
    Fixture f;
    QSignalSpy loaded(f.display.get(), &BookDisplay::bookLoaded);
    {
        LoadGate gate;
        f.display->activateForProduct(softcover());
        QVERIFY(gate.waitForWorker());
        std::thread releaser([&gate] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            gate.release();
        });
        f.display->deactivate();
        releaser.join();
    }
    // The finish of the abandoned load finds the editor left and changes nothing.
    // Its first step stops ignoring errors: on a loaded machine it comes late.
    QTest::qWait(200);
    QTRY_VERIFY_WITH_TIMEOUT(!ErrorObserver::sharedObserver()->ignoreErrors(), 20000);
    QCOMPARE(loaded.count(), 0);
    QVERIFY(!f.display->book());
    QVERIFY(!f.w().mMainView->parentWidget());
}

void tst_BookDisplay::orderButtonAndAutosaveFollowTheBook()
{
    Fixture f;
    BRPreferences::preferences()->setValue(true, QStringLiteral("BRPrefsAutoSaveEnabled"));
    BRPreferences::preferences()->setValue(5, QStringLiteral("BRPrefsAutoSaveInterval"));
    const SavedBook saved = savedDemoBook(QStringLiteral("Order"), 3);
    QVERIFY2(saved.failure.isEmpty(), qPrintable(saved.failure));
    const QString path = saved.path;
    QSignalSpy loaded(f.display.get(), &BookDisplay::bookLoaded);
    f.display->loadBookAtPath(path);
    QVERIFY(f.waitForLoad(loaded));
    // The autosave runs with the book and stops when the editor is left.
    QVERIFY(f.display->autoSave().timer());
    QVERIFY(f.display->autoSave().timer()->isActive());

    // The order button: the empty frames accepted, the cart holds a copy, the editor goes to the cart.
    BRShoppingCart *cart = BRShoppingCart::sharedShoppingCart();
    const int before = int(cart->items().size());
    QTest::mouseClick(f.w().mOrderButton, Qt::LeftButton);
    QCOMPARE(f.host.calls, QStringList{QStringLiteral("revert to cart")});
    QCOMPARE(int(cart->items().size()), before + 1);
    auto item = std::dynamic_pointer_cast<LMBookCartItem>(cart->items().last());
    QVERIFY(item && item->book() && item->book() != f.display->book());
    cart->removeItem(item);

    // The back button of an edited cart item: the item gets a copy of the edited book.
    f.display->showDetailViewForCartItem(item);
    f.display->deactivate();
    QVERIFY(!f.display->autoSave().timer());
    f.display->activateForProduct(softcover());
    QVERIFY(f.waitForLoad(loaded, 2));
    const BRBookPtr edited = f.display->book();
    QTest::mouseClick(f.w().mBackButton, Qt::LeftButton);
    QCOMPARE(f.host.calls.last(), QStringLiteral("revert to cart"));
    QVERIFY(!f.display->editingCartItem());
    QVERIFY(item->book() != edited);
    QCOMPARE(item->book()->pages().size(), edited->pages().size());
}

void tst_BookDisplay::missingPicturesListedInOneAlert()
{
    Fixture f;
    // A book whose pictures lie outside its package, two of them gone.
    const QString pictures = m_dir.filePath(QStringLiteral("missing-pictures"));
    const BRBookPtr saved = documentstest::demoBook(pictures, 3);
    const QString path = m_dir.filePath(QStringLiteral("Missing.pbf"));
    QVERIFY(saved && saved->saveAtPath(path, false, nullptr));
    QStringList gone;
    for (const BRDPhotoElementPtr &photo : BRBook::bookWithPath(path, nullptr)->photoBookElement()->allPhotoElements())
        if (!photo->imagePath().isEmpty() && !photo->imagePath().startsWith(QLatin1String("{Data")) && gone.size() < 2
            && QFile::remove(photo->imagePath()))
            gone << photo->imagePath();
    QCOMPARE(gone.size(), 2);
    QSignalSpy loaded(f.display.get(), &BookDisplay::bookLoaded);
    f.display->loadBookAtPath(path);
    QVERIFY(f.waitForLoad(loaded));
    // The book opens unchanged; one alert names the missing pictures.
    QVERIFY(!f.display->book()->isModified());
    QCOMPARE(f.alerts.alerts.size(), 1);
    const LMAlert &alert = f.alerts.alerts.first();
    QCOMPARE(alert.title, LMLocalizedString(BookDisplay::MissingPicturesTitleKey));
    QCOMPARE(alert.details, LMAlert::Details::Table);
    QStringList listed;
    for (const QVariant &item : alert.tableItems)
        listed << item.toString();
    std::sort(gone.begin(), gone.end());
    std::sort(listed.begin(), listed.end());
    QCOMPARE(listed, gone);

    // The spread editor marks a frame whose picture is gone and names the file in its tooltip.
    const BRBookPtr book = f.display->book();
    BRDPhotoElementPtr missing;
    int spread = -1;
    for (int i = 0; i < book->pages().size() && !missing; ++i)
        for (const BRDPhotoElementPtr &photo : book->pageAtIndex(i)->allPhotoElements())
            if (photo->imagePath() == gone.first() && photo->parent()) {
                missing = photo;
                spread = i;
            }
    QVERIFY(missing);
    f.display->setIndexOfPage(spread);
    BRDBookView *view = f.w().mDesignView;
    const QImage shown = view->grab().toImage();
    const QRectF frame = missing->parent()->drawingRect();
    QVERIFY(!frame.isEmpty());
    const QPointF centre = frame.center();
    QCOMPARE(view->toolTipAtPoint(centre),
             LMLocalizedString(QStringLiteral("Picture not found: %@"), gone.first()));
    // The warning sign's yellow in the middle of the frame.
    const qreal ratio = shown.devicePixelRatio();
    bool yellow = false;
    for (int dy = -6; dy <= 6 && !yellow; ++dy)
        for (int dx = -6; dx <= 6 && !yellow; ++dx) {
            const QColor pixel = shown.pixelColor(((centre + QPointF(dx, dy)) * ratio).toPoint());
            yellow = pixel.red() > 180 && pixel.green() > 100 && pixel.blue() < 90;
        }
    QVERIFY2(yellow, "no warning sign in the frame of the missing picture");
}


// The start-up reads the book packages' binding pictures after the catalogue;
// a book screen made later finds them read instead of walking the packages a
// second time, and reads them itself when it comes first.
void tst_BookDisplay::bindingPicturesReadOnceAStart()
{
    BookBindingImagesController::resetForTests();
    BookBindingImagesController *bindings = BookBindingImagesController::sharedController();
    {
        Fixture first;
        QVERIFY(!bindings->availableBindingImages().isEmpty());
    }
    // Emptied by hand: a second walk would fill it again.
    bindings->setAvailableBindingImages({});
    {
        Fixture again;
        QVERIFY(bindings->availableBindingImages().isEmpty());
    }
    BookBindingImagesController::resetForTests();
}

// A package whose preview a kill cut off gets it when the editor opens it,
// after its first spread, from the book as it was saved.
void tst_BookDisplay::outdatedPreviewWrittenAfterOpening()
{
    Fixture f;
    const SavedBook saved = savedDemoBook(QStringLiteral("Outdated"), 2);
    QVERIFY2(saved.failure.isEmpty(), qPrintable(saved.failure));
    const QString path = saved.path;
    bookquicklook::waitUntilWritten();
    const QString preview = path + QStringLiteral("/QuickLook/Preview.pdf");
    QVERIFY(QFile::remove(preview));

    QSignalSpy loaded(f.display.get(), &BookDisplay::bookLoaded);
    f.display->loadBookAtPath(path);
    QVERIFY(f.waitForLoad(loaded));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(preview), 60000);
    bookquicklook::waitUntilWritten();
    QVERIFY(!bookquicklook::isOutdated(path));
    QVERIFY(!f.display->book()->isModified());
}

QTEST_MAIN(tst_BookDisplay)
#include "tst_BookDisplay.moc"
