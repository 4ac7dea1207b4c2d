// The cards on both demo editions, as a customer meets them, every step a
// click or a drop at a point of the window: the folded card shows all its
// frames at once, outside and inside, each takes a picture dropped from the
// browser's pictures, and the card goes into the cart without a question; the
// postcard follows. Every text the editor lets the customer change is typed
// in its sheet. At the fake lab, a DODI order declares each picture of each
// card (the pictures alone: its lab receives no words of a designed product),
// and a KORB order's product file of each card carries the typed words and
// names the pictures that arrived beside it. Every designed product of the
// editions offers words only where its lab receives them.
#include <QtTest>

#include <QListView>
#include <QPushButton>
#include <QXmlStreamReader>
#include <QScreen>

#include "app/AppController.h"
#include "app/ProductDisplayAdapter.h"
#include "browser/BRImageView.h"
#include "chrome/LMButton.h"
#include "chrome/LMButtonsView.h"
#include "chrome/LMLimitingTextField.h"
#include "designer/BRDPhotoElement.h"
#include "designer/BRDTextElement.h"
#include "designview/BRDManipulator.h"
#include "designview/BRDView.h"
#include "editors/LMPageController.h"
#include "editors/ProductDisplay.h"
#include "helpers/LMFileCrypter.h"
#include "model/cart/BRCartItem.h"
#include "model/cart/BRShoppingCart.h"
#include "model/product/BRProduct.h"
#include "model/product/BRProductDesign.h"
#include "model/product/LMPageModel.h"
#include "prints/PrintsTestSupport.h"
#include "protocols/korb/MetaData.h"
#include "renderer/BRRenderer.h"
#include "support/FakeLab.h"
#include "support/UserInput.h"

#include "BookEditorEndToEnd.h"
#include "DemoLabWindow.h"
#include "WizardLabOrder.h"

namespace {
// The customer's own pictures of a design, in the design's order.
QStringList placedPictures(const BRDElementPtr &design)
{
    QStringList paths;
    for (const BRDPhotoElementPtr &photo : design->allPhotoElements())
        if (!photo->isEmpty() && !photo->imagePath().startsWith(QLatin1String("{Data")))
            paths << photo->imagePath();
    return paths;
}

QList<std::shared_ptr<BRDTextElement>> labelsOf(const BRDElementPtr &design)
{
    QList<std::shared_ptr<BRDTextElement>> labels;
    for (const BRDElementPtr &element : design->childrenWithType(BRDElement::LabelType, true))
        if (auto label = std::dynamic_pointer_cast<BRDTextElement>(element))
            labels << label;
    return labels;
}

// What a KORB product file names: the words of its labels (their paragraphs
// one a line) and its pictures.
struct ProductFile
{
    QStringList texts;
    QStringList pictures;
};

ProductFile readProductFile(const QString &path)
{
    const QByteArray xml = LMFileCrypter::defaultDecrypter()->decryptedDataFromData(testsupport::readFile(path),
                                                                                      MetaData::encryptionKey());
    ProductFile file;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QString name = reader.attributes().value(QLatin1String("filename")).toString();
        if (reader.name() == QLatin1String("file") && !name.startsWith(QLatin1String("{Data}")))
            file.pictures << name;
        else if (reader.name() == QLatin1String("label_def"))
            file.texts << QString();
        else if (reader.name() == QLatin1String("paragraph") && !file.texts.isEmpty())
            file.texts.last() += (file.texts.last().isEmpty() ? QString() : QStringLiteral("\n"))
                                 + reader.attributes().value(QLatin1String("value")).toString();
    }
    if (reader.hasError())
        file.texts << QStringLiteral("unreadable: ") + reader.errorString();
    return file;
}
} // namespace

class tst_CardEditorEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_window.prepare(QStringLiteral("cardeditor")); }
    void cleanup() { m_window.stop(); }
    void cardsWithAllTheirPicturesAndWordsReachTheLab_data();
    void cardsWithAllTheirPicturesAndWordsReachTheLab();
    void wordsAreOfferedOnlyWhereTheLabReceivesThem_data();
    void wordsAreOfferedOnlyWhereTheLabReceivesThem();

private:
    ProductDisplay *display() const
    {
        auto *adapter = dynamic_cast<ProductDisplayAdapter *>(m_window.controller->screens().productDisplay.get());
        return adapter ? adapter->display() : nullptr;
    }
    // The edition's window, its lab this test's part of the fake lab.
    void startEdition(const QString &edition, const QString &language);
    void clickCategoryButton(const QString &name) { m_window.userClickCategory(name); }
    // The family's row of the category double-clicked: its editor opens.
    void openFamily(const QString &category, const QString &id);
    // Where a click on element lands in the design view, checked to lie
    // there for the window and to reach element.
    QPoint pointOf(const BRDElementPtr &element);
    // The label double-clicked where it is shown, words typed into its sheet
    // and Return pressed; the sheet refuses them when the label may not change.
    // The sheet is grabbed under shot, when given.
    void typeInto(const std::shared_ptr<BRDTextElement> &label, const QString &words, const QString &shot = {});
    // The picture's cell clicked in the strip beside the editor, then the
    // selection dragged onto frame.
    void dropPicture(int index, const BRDElementPtr &frame);

    DemoLabWindow m_window;
    QTemporaryDir m_dir;
};

void tst_CardEditorEndToEnd::startEdition(const QString &edition, const QString &language)
{
    QString bundle = qEnvironmentVariable("LUMARO_BUNDLE");
    if (edition == QLatin1String("korb")) {
        QString why;
        bundle = testsupport::copyKORBDemoEdition(
            m_dir.filePath(edition + u'-' + language + u'-' + QLatin1String(QTest::currentTestFunction())),
            FakeLab::prefixed(FakeLab::shared().http(), m_window.lab()), &why);
        QVERIFY2(!bundle.isEmpty(), qPrintable(why));
    } else if (edition == QLatin1String("print")) {
        bundle = QFileInfo(bundle).absolutePath() + QStringLiteral("/LumaroPrint");
    }
    m_window.start(language, bundle);
    if (QTest::currentTestFailed())
        return;
    QWidget *main = m_window.controller->mainWindow();
    main->setGeometry(main->screen()->availableGeometry());
    QCoreApplication::processEvents();
}

void tst_CardEditorEndToEnd::openFamily(const QString &category, const QString &id)
{
    clickCategoryButton(category);
    if (QTest::currentTestFailed())
        return;
    ProductDisplay *products = display();
    int row = -1;
    for (int i = 0; i < products->productList().size(); ++i)
        if (products->productList().at(i)->productID() == id)
            row = i;
    QVERIFY2(row >= 0, qPrintable(id));
    QListView *table = products->tableView();
    // Back from an editor, the list comes back as its pane slides in.
    QTRY_VERIFY(testsupport::isUnderPoint(table->viewport(), table->visualRect(table->model()->index(row, 0)).center()));
    USER_DOUBLE_CLICK_AT(table->viewport(), table->visualRect(table->model()->index(row, 0)).center());
    QTRY_VERIFY(products->rootDesign());
    QCOMPARE(products->selectedProduct()->productRoot()->productID(), id);
    QCoreApplication::processEvents();
}

QPoint tst_CardEditorEndToEnd::pointOf(const BRDElementPtr &element)
{
    BRDView *view = display()->designView();
    view->repaint();
    const QRectF rect = view->renderer()->drawingRectForElement(*element, view->rootElement().get(), *view);
    const std::optional<QTransform> shown = view->manipulator()->printTransform();
    const QPoint point = (shown ? shown->map(rect.center()) : rect.center()).toPoint();
    QString why;
    if (!testsupport::isUnderPoint(view, point, &why))
        return QPoint(-1, -1);
    // The frame or the label itself answers there, not an element over it.
    BRDElementPtr under = view->renderer()->elementUnderPoint(point, *view);
    bool reaches = false;
    for (BRDElement *up = under.get(); up && !reaches; up = up->parent())
        reaches = up == element.get();
    return reaches ? point : QPoint(-2, -2);
}

void tst_CardEditorEndToEnd::typeInto(const std::shared_ptr<BRDTextElement> &label, const QString &words,
                                      const QString &shot)
{
    ProductDisplay *products = display();
    const QPoint point = pointOf(label);
    QVERIFY2(point.x() >= 0, qPrintable(QStringLiteral("the label \"%1\" cannot be reached").arg(label->contents())));
    USER_DOUBLE_CLICK_AT(products->designView(), point);
    QTRY_VERIFY(products->textPanel()->isVisible());
    LMLimitingTextField *field = products->textInputField();
    field->selectAll();
    // Key by key, as a keyboard of the language types them (umlauts too).
    for (const QChar character : words) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(character));
        QApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(character));
        QApplication::sendEvent(field, &release);
    }
    QCOMPARE(field->text(), words);
    if (!shot.isEmpty())
        m_window.save(products->textPanel(), shot);
    QTest::keyClick(field, Qt::Key_Return);
    QTRY_VERIFY(!products->textPanel()->isVisible());
}

void tst_CardEditorEndToEnd::dropPicture(int index, const BRDElementPtr &frame)
{
    BRImageView *grid = nullptr;
    for (BRImageView *view : m_window.controller->mainWindow()->findChildren<BRImageView *>())
        if (view->isVisible())
            grid = view;
    QVERIFY2(grid, "no pictures beside the editor");
    QVERIFY(index < int(grid->images().size()));
    // Its cells are laid out as it draws.
    QTRY_VERIFY((grid->viewport()->update(), !grid->cellRectForCellAtIndex(index).isEmpty()));
    const QPoint cell = (grid->cellRectForCellAtIndex(index).center() - QPointF(0, grid->visibleRect().y())).toPoint();
    USER_CLICK_AT(grid, cell);
    QCOMPARE(grid->selectedIndexes().size(), size_t(1));
    const QPoint point = pointOf(frame);
    QVERIFY2(point.x() >= 0, point.x() == -1 ? "the frame is covered" : "the frame is not what answers at its place");
    std::unique_ptr<QMimeData> payload(grid->dragPayload());
    QString why;
    QVERIFY2(testsupport::userDrop(payload.get(), display()->designView(), point, &why), qPrintable(why));
    QCOMPARE(placedPictures(frame).size(), 1);
}

void tst_CardEditorEndToEnd::cardsWithAllTheirPicturesAndWordsReachTheLab_data()
{
    QTest::addColumn<QString>("edition");
    QTest::addColumn<QString>("language");
    QTest::newRow("DODI demo, English") << QStringLiteral("dodi") << QStringLiteral("English");
    QTest::newRow("DODI demo, German") << QStringLiteral("dodi") << QStringLiteral("de");
    QTest::newRow("KORB demo, English") << QStringLiteral("korb") << QStringLiteral("English");
    QTest::newRow("KORB demo, German") << QStringLiteral("korb") << QStringLiteral("de");
}

void tst_CardEditorEndToEnd::cardsWithAllTheirPicturesAndWordsReachTheLab()
{
    QFETCH(QString, edition);
    QFETCH(QString, language);
    startEdition(edition, language);
    if (QTest::currentTestFailed())
        return;
    AppController *controller = m_window.controller.get();
    ProductDisplay *products = display();
    BRShoppingCart *cart = BRShoppingCart::sharedShoppingCart();
    const QString folder = m_dir.filePath(QStringLiteral("pictures-") + edition + u'-' + language);
    QVERIFY(QDir().mkpath(folder));
    for (int i = 0; i < 3; ++i)
        printstest::scenicPicture(folder, QStringLiteral("card%1").arg(i), QSize(1600, 1200), QColor::fromHsv(i * 70, 160, 200));
    QVERIFY(m_window.showFolder(folder, 3));
    const QString shots = QStringLiteral("cardeditor-%1-%2-").arg(edition, language);

    // The folded card: every frame, outside and inside, where a click reaches it.
    openFamily(QStringLiteral("PhotoCards"), QStringLiteral("FoldedCard"));
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(controller->displayMode(), int(AppController::ProductEditor));
    const BRDElementPtr card = products->rootDesign();
    const QList<BRDElementPtr> frames = card->childrenWithType(BRDElement::PictureType, true);
    QCOMPARE(frames.size(), 2);
    m_window.save(controller->mainWindow(), shots + QStringLiteral("foldedcard-empty"));
    for (int i = 0; i < frames.size(); ++i) {
        dropPicture(i, frames.at(i));
        if (QTest::currentTestFailed())
            return;
    }
    QStringList typed;
    const QStringList words{QStringLiteral("Liebe Grüße, Jürgen"), QStringLiteral("Greetings from the lake")};
    for (const std::shared_ptr<BRDTextElement> &label : labelsOf(card)) {
        typeInto(label, words.first(), shots + QStringLiteral("text-sheet"));
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(label->contents(), words.first());
        typed << words.first();
    }
    m_window.save(controller->mainWindow(), shots + QStringLiteral("foldedcard"));
    m_window.alerts->alerts.clear();
    USER_CLICK(products->orderButton());
    QVERIFY2(m_window.alerts->alerts.isEmpty(), qPrintable(m_window.alerts->alerts.value(0).message));
    QCOMPARE(controller->displayMode(), int(AppController::ShoppingCart));
    QCOMPARE(cart->items().size(), 1);
    QCOMPARE(placedPictures(cart->items().first()->design()).size(), 2);

    // The postcard: its picture and its words, if it offers any.
    openFamily(QStringLiteral("PhotoCards"), QStringLiteral("Postcard"));
    if (QTest::currentTestFailed())
        return;
    const BRDElementPtr postcard = products->rootDesign();
    const QList<BRDElementPtr> postcardFrames = postcard->childrenWithType(BRDElement::PictureType, true);
    QCOMPARE(postcardFrames.size(), 1);
    dropPicture(2, postcardFrames.first());
    if (QTest::currentTestFailed())
        return;
    for (const std::shared_ptr<BRDTextElement> &label : labelsOf(postcard)) {
        typeInto(label, words.last());
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(label->contents(), words.last());
        typed << words.last();
    }
    m_window.save(controller->mainWindow(), shots + QStringLiteral("postcard"));
    USER_CLICK(products->orderButton());
    QVERIFY2(m_window.alerts->alerts.isEmpty(), qPrintable(m_window.alerts->alerts.value(0).message));
    QCOMPARE(cart->items().size(), 2);

    // At the lab: each card's pictures, and the words where the lab takes words.
    int images = -1;
    QMap<QString, QString> labFiles;
    wizardorder::orderTheCart(m_window, &images, &labFiles);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(images, 3);
    if (edition == QLatin1String("korb")) {
        QCOMPARE(typed.size(), 2);
        QStringList files = labFiles.keys().filter(QRegularExpression(QStringLiteral("\\.pcf$")));
        files.sort();
        QCOMPARE(files.size(), 2);
        QStringList arrivedWords;
        QList<int> pictures;
        for (const QString &name : files) {
            const ProductFile file = readProductFile(labFiles.value(name));
            arrivedWords << file.texts;
            pictures << int(file.pictures.size());
            const QString folderOfFile = QFileInfo(name).completeBaseName() + QStringLiteral("-Files/");
            for (const QString &picture : file.pictures)
                QVERIFY2(labFiles.contains(folderOfFile + picture), qPrintable(picture + QStringLiteral(" did not arrive")));
        }
        QCOMPARE(arrivedWords, typed);
        QCOMPARE(pictures, (QList<int>{2, 1}));
    } else {
        // Nothing offered words the declaration cannot carry.
        QVERIFY(typed.isEmpty());
        const bookeditore2e::Declaration declared = bookeditore2e::lastDeclaration(m_window.lab());
        QCOMPARE(declared.pictureTexts, (QList<QStringList>{{QString(), QString()}, {QString()}}));
        QVERIFY(declared.texts.isEmpty());
    }
}

void tst_CardEditorEndToEnd::wordsAreOfferedOnlyWhereTheLabReceivesThem_data()
{
    QTest::addColumn<QString>("edition");
    QTest::newRow("DODI demo") << QStringLiteral("dodi");
    QTest::newRow("KORB demo") << QStringLiteral("korb");
    QTest::newRow("print demo") << QStringLiteral("print");
}

void tst_CardEditorEndToEnd::wordsAreOfferedOnlyWhereTheLabReceivesThem()
{
    QFETCH(QString, edition);
    startEdition(edition, QStringLiteral("English"));
    if (QTest::currentTestFailed())
        return;
    // A DODI lab receives a calendar's or a card's pictures only; a KORB lab
    // the words of whatever comes with a product file; a print demo orders nothing.
    const auto receivesWords = [&](const BRProductPtr &product) {
        if (edition == QLatin1String("print"))
            return true;
        return edition == QLatin1String("korb") && !MetaData::typeStringForProduct(product).isEmpty();
    };
    int offered = 0;
    for (const QString &category : {QStringLiteral("Calendars"), QStringLiteral("PhotoCards")}) {
        if (m_window.controller->buttonIndexForName(category) < 0)
            continue;
        clickCategoryButton(category);
        const BRProductList families = display()->productList();
        QVERIFY(!families.isEmpty());
        for (const BRProductPtr &family : families) {
            // Each variant's own design.
            QList<BRProductPtr> leaves{family};
            for (int i = 0; i < leaves.size(); ++i)
                leaves << leaves.at(i)->children();
            for (const BRProductPtr &leaf : leaves) {
                if (!leaf->children().isEmpty() || !leaf->design())
                    continue;
                for (const std::shared_ptr<BRDTextElement> &label : labelsOf(leaf->design()->element()))
                    QVERIFY2(label->maxLength() == 0 || receivesWords(leaf),
                             qPrintable(leaf->productIDPath() + QStringLiteral(" offers \"") + label->contents() + u'"'));
            }
            // The family opened as the customer opens it: a label on any
            // page, double-clicked, takes words only where they arrive.
            openFamily(category, family->productID());
            if (QTest::currentTestFailed())
                return;
            ProductDisplay *products = display();
            LMPageModel *pages = products->pageController()->pageModel().get();
            const int pageCount = pages && pages->numberOfPages() > 0 ? pages->numberOfPages() : 1;
            for (int page = 0; page < pageCount; ++page) {
                if (pageCount > 1) {
                    QListView *list = products->pageController()->tableView();
                    list->scrollTo(list->model()->index(page, 0));
                    USER_CLICK_AT(list->viewport(), list->visualRect(list->model()->index(page, 0)).center());
                }
                for (const std::shared_ptr<BRDTextElement> &label : labelsOf(products->designView()->rootElement())) {
                    const QString before = label->contents();
                    typeInto(label, QStringLiteral("Hallo"));
                    if (QTest::currentTestFailed())
                        return;
                    const bool changed = label->contents() != before;
                    offered += changed ? 1 : 0;
                    QVERIFY2(!changed || receivesWords(products->selectedProduct()),
                             qPrintable(products->selectedProduct()->productIDPath() + QStringLiteral(" took words")));
                }
            }
            USER_CLICK(products->backButton());
        }
    }
    // The KORB demo's cards do take words.
    QVERIFY(edition != QLatin1String("korb") || offered >= 2);
}

QTEST_MAIN_ON_DESKTOP_SCREEN(tst_CardEditorEndToEnd)
#include "tst_CardEditorEndToEnd.moc"
