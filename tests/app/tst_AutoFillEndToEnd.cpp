// Auto fill on the DODI demo edition as a customer meets it: a folder of 200
// photo-like pictures in the real picture browser, none selected; a new demo
// book set up as the book editor's finish sets it up (choosers fed,
// automatic layout on) on a real spread view; auto fill started on its first
// inner side, the sheet answered by clicks; the book grows from its 24-page
// variant until every picture has a place; saved as a package and opened
// again; put into the cart and ordered from the fake lab, which receives one
// order image per filled frame, byte for byte the order folder's files.
#include <QtTest>

#include <QCryptographicHash>
#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>

#include "app/AppAutoFillPictures.h"
#include "app/AppImageDisplay.h"
#include "browser/BRImageView.h"
#include "browser/LMImageDisplay.h"
#include "core/BRPrefsKeys.h"
#include "designer/BRBookFileService.h"
#include "documents/BRBookManager.h"
#include "helpers/LMLocalizedString.h"
#include "layouts/LMAutoFillController.h"
#include "layouts/LMAutoFillSheet.h"
#include "layouts/QuilletTestSupport.h"
#include "model/cart/LMBookCartItem.h"
#include "model/protocol/TMSProtocolDelegate.h"
#include "protocols/dodi/DODICore.h"
#include "protocols/dodi/DODIProtocol.h"

#include "DemoLabWindow.h"

namespace {

constexpr int kPictureCount = 200;
const QString kPagesMax = QStringLiteral("book_pages_max");

// A photo-like JPEG: a sky-to-ground gradient, a hard-edged shape and fine
// noise, in one of four shapes, different in every file.
QString writePhotoLike(const QString &folder, int index)
{
    static const QSize shapes[] = {{480, 320}, {320, 480}, {400, 400}, {600, 300}};
    QImage image(shapes[index % 4], QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, image.height());
    sky.setColorAt(0, QColor::fromHsv((index * 37) % 360, 120, 250));
    sky.setColorAt(1, QColor::fromHsv((index * 53 + 90) % 360, 200, 90));
    painter.fillRect(image.rect(), sky);
    painter.setBrush(QColor::fromHsv((index * 71) % 360, 220, 200));
    painter.drawEllipse(QPoint(image.width() / 3, image.height() / 2), image.width() / 5, image.height() / 4);
    painter.end();
    QRandomGenerator random(quint32(index + 1));
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            image.setPixel(x, y, image.pixel(x, y) ^ (random.generate() & 0x070707));
    const QString path = QStringLiteral("%1/holiday-%2.jpg").arg(folder).arg(index, 3, 10, QLatin1Char('0'));
    return image.save(path, "JPEG", 85) ? path : QString();
}

QByteArray sha256OfAutoFill(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (file.open(QIODevice::ReadOnly))
        hash.addData(&file);
    return hash.result().toHex();
}

QSet<QString> picturePathsOf(const BRBook &book)
{
    QSet<QString> paths;
    for (const BRDPhotoElementPtr &photo : book.photoBookElement()->allPhotoElements())
        if (!photo->imagePath().isEmpty() && !photo->isBackgroundImage())
            paths.insert(QFileInfo(photo->imagePath()).canonicalFilePath());
    return paths;
}

// The end of the upload.
class UploadEnd : public TMSProtocolDelegate
{
public:
    void protocolUploadFinishedSuccessfully(bool success, const Error *error, const QVariant &) override
    {
        finished = true;
        succeeded = success;
        code = error ? error->code() : 0;
    }
    bool finished = false;
    bool succeeded = false;
    int code = 0;
};

} // namespace

class tst_AutoFillEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_window.prepare(QStringLiteral("autofill")); }
    void cleanup()
    {
        BRBookFileService::setShared(nullptr);
        m_window.stop();
    }
    void twoHundredPicturesIntoANewBook();
    void browserSelectionOrElseTheWholeGrid();

private:
    // Answers the option sheet as the customer does: the style's button, then OK.
    void answerSheetWithStyle(int style);

    DemoLabWindow m_window;
    QTemporaryDir m_dir;
};

void tst_AutoFillEndToEnd::answerSheetWithStyle(int style)
{
    QTimer::singleShot(0, this, [this, style] {
        auto *sheet = qobject_cast<LMAutoFillSheet *>(QApplication::activeModalWidget());
        if (!sheet) {
            answerSheetWithStyle(style);
            return;
        }
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        QAbstractButton *button = sheet->styleButtons()->button(style);
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
        QVERIFY(button->isChecked());
        for (QPushButton *button : sheet->findChildren<QPushButton *>()) {
            auto *box = qobject_cast<QDialogButtonBox *>(button->parentWidget());
            if (box && box->buttonRole(button) == QDialogButtonBox::AcceptRole)
                QTest::mouseClick(button, Qt::LeftButton);
        }
    });
}

void tst_AutoFillEndToEnd::twoHundredPicturesIntoANewBook()
{
    m_window.start(QStringLiteral("English"), qEnvironmentVariable("LUMARO_BUNDLE"));
    BRBookFileService::setShared(BRBookManager::defaultManager());
    auto *dodi = dynamic_cast<DODIProtocol *>(LMProtocolController::sharedController()->networkProtocol());
    QVERIFY(dodi);
    dodi->core().setControllerURL(FakeLab::controllerURL(FakeLab::shared().http(), m_window.lab()));

    // The customer's folder in the browser, nothing selected.
    const QString folder = m_dir.filePath(QStringLiteral("holiday"));
    QVERIFY(QDir().mkpath(folder));
    QSet<QString> pictures;
    for (int i = 0; i < kPictureCount; ++i) {
        const QString path = writePhotoLike(folder, i);
        QVERIFY(!path.isEmpty());
        pictures.insert(QFileInfo(path).canonicalFilePath());
    }
    BRImageView *grid = m_window.showFolder(folder, kPictureCount);
    QVERIFY(grid);
    grid->unselectAllCells();

    // A new book of the demo product, as the editor's finish leaves it.
    const BRProductPtr root = LMProductModel::sharedModel()->rootProduct();
    const BRBookPtr book = BRBook::bookWithPath(documentstest::demoPackagePath());
    QVERIFY(book);
    book->configureWithProduct(
        BRProductBookAdapter::adapterForProduct(root->childForProductIDPath(documentstest::DemoProductPath)));
    QCOMPARE(book->product()->labParameters().value(kPagesMax).toString(), QStringLiteral("24"));
    const int pagesBefore = int(book->pages().size());
    BRPreferences::preferences()->setValue(true, BRPrefsDesignerViewUsesQuillet);
    book->enableQuilletOnAllPages(false);
    designviewtest::ViewHarness spread(book->pages().at(1), QSize(760, 420));
    spread.view->setUseQuillet(true);
    quillettest::SpreadHost host(book, spread.view);
    host.selectPrintDef(book->pages().at(1)->childrenWithType(BRDElement::PrintType, false).first());

    // Auto fill, style 1 chosen in the sheet; the progress counts up.
    LMAutoFillController fill;
    QList<int> progress;
    connect(&fill, &LMAutoFillController::groupFilled, this, [&] {
        if (fill.progressDialog() && fill.progressDialog()->isVisible())
            progress << fill.progressDialog()->value();
    });
    answerSheetWithStyle(1);
    QVERIFY(fill.autoFillPhotoBookWithBookDisplay(host));
    QCOMPARE(fill.arrangeType(), 1);
    QVERIFY(fill.progressShown());
    QVERIFY(progress.size() > 20);
    QVERIFY(std::is_sorted(progress.cbegin(), progress.cend()));
    QCOMPARE(progress.first(), 0);
    QVERIFY(fill.waitedForPreviews());
    QCOMPARE(fill.content().value(LMAutoFillController::CurrentActionTitleKey).toString(),
             LMLocalizedString(QStringLiteral("highQualityLoadMsg")));

    // Every picture has its place; the book grew into a larger variant.
    QCOMPARE(fill.unplacedPictureCount(), 0);
    QVERIFY(fill.unreadablePictures().isEmpty());
    QCOMPARE(picturePathsOf(*book), pictures);
    QVERIFY(book->product()->labParameters().value(kPagesMax).toInt() > 24);
    QVERIFY(int(book->pages().size()) > pagesBefore);
    QVERIFY(host.optionsProduct);
    QCOMPARE(host.optionsProduct->labParameters().value(kPagesMax), book->product()->labParameters().value(kPagesMax));
    QVERIFY(book->isModified());

    // Saved as a package and opened again with all of them.
    const QString packagePath = m_dir.filePath(QStringLiteral("Holiday.tms_pb"));
    Error error;
    QVERIFY2(book->saveAtPath(packagePath, true, &error), qPrintable(error.localizedDescription()));
    const BRBookPtr reopened = BRBook::bookWithPath(packagePath, &error);
    QVERIFY2(reopened, qPrintable(error.localizedDescription()));
    // The package keeps copies of the pictures: the same 200 by content.
    const auto contentsOf = [](const QSet<QString> &paths) {
        QSet<QByteArray> hashes;
        for (const QString &path : paths)
            hashes.insert(sha256OfAutoFill(path));
        return hashes;
    };
    const QSet<QString> kept = picturePathsOf(*reopened);
    QCOMPARE(kept.size(), kPictureCount);
    QCOMPARE(contentsOf(kept), contentsOf(pictures));

    // Into the cart as the book editor puts it there, and ordered from the lab.
    BRShoppingCart *cart = BRShoppingCart::sharedShoppingCart();
    QVERIFY(cart->allowChangeToGroup(host.currentProduct()->categoryName()));
    const auto item = LMBookCartItem::create();
    item->setBook(reopened);
    item->setCount(1);
    cart->addItem(item);
    cart->prepareForOrder();
    QCOMPARE(dodi->core().dodi2_request(&error), 0);
    QCOMPARE(dodi->core().session_request(&error), 0);
    const QString orderFolder = m_dir.filePath(QStringLiteral("order"));
    dodi->createOrderImagesForCart(cart, orderFolder, &error);
    QVERIFY2(error.isNull(), qPrintable(error.localizedDescription()));
    dodi->createOrderForCart(cart, &error);
    QVERIFY2(error.isNull(), qPrintable(error.localizedDescription()));
    QVERIFY(!dodi->orderID().isEmpty());
    UploadEnd end;
    QVERIFY(dodi->startUpload(&end, &error).isValid());
    QVERIFY(QTest::qWaitFor([&] { return end.finished; }, 240000));
    QVERIFY2(end.succeeded, qPrintable(QString::number(end.code)));

    // One order image per filled frame, and the lab holds each byte for byte.
    int filled = 0;
    for (const BRDPhotoElementPtr &photo : item->orderBook()->photoBookElement()->allPhotoElements())
        filled += photo->imagePath().isEmpty() ? 0 : 1;
    QVERIFY(filled >= kPictureCount);
    const QStringList written = QDir(orderFolder).entryList({QStringLiteral("*.jpg")}, QDir::Files);
    QCOMPARE(written.size(), filled);
    const QVariantMap order = FakeLab::shared().orders(m_window.lab()).value(dodi->orderID()).toMap();
    const QVariantMap received = order.value(QStringLiteral("received")).toMap();
    QCOMPARE(QSet<QString>(received.keyBegin(), received.keyEnd()), QSet<QString>(written.cbegin(), written.cend()));
    for (const QString &file : written)
        QCOMPARE(received.value(file).toMap().value(QStringLiteral("sha256")).toByteArray(),
                 sha256OfAutoFill(QDir(orderFolder).filePath(file)));
    QCOMPARE(order.value(QStringLiteral("finished")).toString(), QStringLiteral("normal"));
}

void tst_AutoFillEndToEnd::browserSelectionOrElseTheWholeGrid()
{
    m_window.start(QStringLiteral("English"), qEnvironmentVariable("LUMARO_BUNDLE"));
    const QString folder = m_dir.filePath(QStringLiteral("few"));
    QVERIFY(QDir().mkpath(folder));
    for (int i = 0; i < 5; ++i)
        QVERIFY(!writePhotoLike(folder, i).isEmpty());
    BRImageView *grid = m_window.showFolder(folder, 5);
    QVERIFY(grid);
    LMAutoFillPictureSource *source = LMAutoFillPictureSource::shared();
    QVERIFY(source);
    grid->unselectAllCells();
    QCOMPARE(source->picturesForAutoFill().size(), 5);
    QVERIFY(grid->selectCellAtIndex(3));
    QVERIFY(grid->selectCellAtIndex(1));
    const QList<std::shared_ptr<BRImage>> chosen = source->picturesForAutoFill();
    QCOMPARE(chosen.size(), 2);
    QCOMPARE(chosen.at(0), grid->imageAtIndex(3));
    QCOMPARE(chosen.at(1), grid->imageAtIndex(1));
    // The source goes with the application.
    m_window.stop();
    QVERIFY(!LMAutoFillPictureSource::shared());
}

QTEST_MAIN(tst_AutoFillEndToEnd)
#include "tst_AutoFillEndToEnd.moc"
