// The order button's checks: what stops a book, what is asked, and what the
// cart holds afterwards.
#include "editors/BookSaveTestSupport.h"

#include "core/BRBundleKeys.h"
#include "helpers/LMError.h"
#include "editors/LMBookOrderChecks.h"
#include "editors/LMBookOrderHost.h"
#include "editors/LMBookPrintController.h"
#include "helpers/ScriptedAlertPresenter.h"
#include "model/cart/BRShoppingCart.h"
#include "model/cart/LMBookCartItem.h"
#include "model/protocol/TMSProtocol.h"

#include <QPrinter>

using namespace documentstest;
using namespace booksavetest;
using Outcome = LMBookOrderChecks::Outcome;

// Lets an Outcome travel through QVariant, which the test table's columns and QFETCH need.
Q_DECLARE_METATYPE(Outcome)

namespace {

// The editor and the application as the checks see them: every call, one word each.
class RecordingOrderHost : public LMBookOrderHost
{
public:
    BRBookPtr book() const override { return m_book; }
    BRProductPtr currentProduct() const override { return product; }
    // Both save commands end in the private save() and differ only in the word they record, so a
    // row can tell whether the book's own path or the save panel was used.
    bool saveBookWithError(Error *error) override
    {
        calls << QStringLiteral("save");
        return save(error);
    }
    bool savePhotoBookAs(Error *error) override
    {
        calls << QStringLiteral("save panel");
        return save(error);
    }
    // Records the category as a number; the tests expect 5 on the way to the cart. With leaves at
    // false it plays an editor that cannot be left.
    bool revertPhotoBookDesignerViewsToCategory(int category) override
    {
        calls << QStringLiteral("leave to %1").arg(category);
        return leaves;
    }
    void presentError(const Error &) override { calls << QStringLiteral("error shown"); }
    QWidget *window() const override { return nullptr; }

    BRBookPtr m_book;
    BRProductPtr product;
    bool saves = true;
    bool leaves = true;
    // Makes a successful save leave the book marked as modified.
    bool editedDuringSave = false;
    // In the order of the calls; addToCart() compares the whole list, so an unexpected call fails
    // a row as much as a missing one.
    QStringList calls;

private:
    // Success sets the modified flag to editedDuringSave, so it is normally cleared. Failure
    // leaves the flag as it was and fills in the error if the caller passed one.
    bool save(Error *error)
    {
        if (saves) {
            m_book->setIsModified(editedDuringSave);
            return true;
        }
        if (error)
            *error = Error::withTexts(LMError::Domain, LMErrorBookPicturesNotWritten, QStringLiteral("disk full"),
                                      QString());
        return false;
    }
};

// What start() makes of the demo book. SomeEmpty keeps two pictures and leaves the other frames
// empty, AllEmpty has no pictures, NoFrames loses its photo elements, and IllegalText is a filled
// book with one unprintable character.
enum class BookKind { Filled, SomeEmpty, AllEmpty, NoFrames, IllegalText };

} // namespace

// Stands outside the unnamed namespace because the macro specialises a Qt template, which has to
// happen at global scope.
Q_DECLARE_METATYPE(BookKind)

class tst_LMBookOrderChecks : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void addToCart_data();
    void addToCart();
    void theCartKeepsACopy();
    void withoutCartPrintsIntoAFile();
    void returnToCart_data();
    void returnToCart();
    void aChangeDuringTheSaveDoesNotStopTheOrder_data();
    void aChangeDuringTheSaveDoesNotStopTheOrder();

private:
    // Has to run before the checks are used: init() leaves the host without a book and without a
    // product.
    void start(const QVariantMap &keys, BookKind kind);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<EditionWithKeys> m_edition;
    std::unique_ptr<ScriptedAlertPresenter> m_alerts;
    RecordingOrderHost m_host;
};

void tst_LMBookOrderChecks::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_alerts = std::make_unique<ScriptedAlertPresenter>();
    // A fresh host puts the switches back to their defaults and empties the list of calls, so that
    // no row sees what another one left.
    m_host = {};
}

// The host and the shared cart let go of their books first; the edition and the folder with the
// pictures follow after.
void tst_LMBookOrderChecks::cleanup()
{
    m_host = {};
    BRShoppingCart::resetForTests();
    m_alerts.reset();
    m_edition.reset();
    m_dir.reset();
}

// Builds the edition with the given bundle keys, empties the shared cart and gives the host an
// unmodified book of the wanted kind.
void tst_LMBookOrderChecks::start(const QVariantMap &keys, BookKind kind)
{
    m_edition = std::make_unique<EditionWithKeys>(keys);
    BRShoppingCart::resetForTests();
    const BRBookPtr book = demoBook(m_dir->path() + QStringLiteral("/pictures"), kind == BookKind::AllEmpty ? 0 : 2);
    QVERIFY(book);
    // The two kinds with gaps stay as demoBook made them; in the others every frame gets a
    // picture, so that the checks for empty frames have nothing to report.
    if (kind != BookKind::SomeEmpty && kind != BookKind::AllEmpty)
        fillEveryFrame(*book, m_dir->path());
    if (kind == BookKind::NoFrames)
        for (const BRDPhotoElementPtr &photo : book->photoBookElement()->allPhotoElements())
            photo->parent()->removeChildAtIndex(photo->parent()->indexOfElement(photo.get()));
    if (kind == BookKind::IllegalText) {
        // A musical symbol: no font of the demo edition has it.
        labelsOf(*book).first()->setContents(QStringLiteral("Song ") + QString::fromUcs4(U"\U0001D11E"));
        QVERIFY(book->photoBookElement()->hasIllegalTextElements());
    }
    // Comes after all changes to the book, so that only what a test sets afterwards decides
    // whether the save question appears.
    book->setIsModified(false);
    m_host.m_book = book;
    m_host.product = demoProduct();
    QVERIFY(m_host.product);
}

void tst_LMBookOrderChecks::addToCart_data()
{
    QTest::addColumn<BookKind>("kind");
    QTest::addColumn<QVariantMap>("keys");
    QTest::addColumn<QString>("bookPath"); // "": never saved; "-": not modified
    // Scripted answers for the alerts. In the rows with an empty list the checks go on past a
    // question as if it had been agreed to.
    QTest::addColumn<QList<LMAlertButton>>("answers");
    QTest::addColumn<bool>("saves");
    QTest::addColumn<bool>("leaves");
    // 0 leaves the cart without price information.
    QTest::addColumn<qint64>("cartTotal");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QStringList>("alerts"); // title keys
    // Empty where no alert is expected; the message is then not compared.
    QTest::addColumn<QString>("lastMessage");
    QTest::addColumn<QStringList>("calls");

    const QVariantMap noKeys;
    const QVariantMap noCart{{BRBundleDisableShoppingCart, true}};
    const QList<LMAlertButton> none;
    const QList<LMAlertButton> cancel{LMAlertButton::Alternate};
    const QStringList leave{QStringLiteral("leave to 5")};
    const QString empty = QStringLiteral("Empty fields in mask");
    const QString saveTitle = QStringLiteral("Save Photobook");
    const QString cartFull = QStringLiteral("The cart is full");

    QTest::newRow("illegal characters") << BookKind::IllegalText << noKeys << "-" << none << true << true << 0ll
        << Outcome::Stopped << QStringList{QStringLiteral("Book contains illegal characters")}
        << "Please correct the marked text elements before you can continue your order!" << QStringList{};
    // A book without frames is treated like one whose frames are all empty.
    QTest::newRow("no frame at all") << BookKind::NoFrames << noKeys << "-" << none << true << true << 0ll
        << Outcome::Stopped << QStringList{QStringLiteral("Only empty fields in mask")}
        << "There are only empty fields in your mask. Can't put in cart!" << QStringList{};
    // This check comes before the cart matters. The question about some empty frames, in contrast,
    // is left out when there is no cart, as a later row shows.
    QTest::newRow("only empty frames, even without cart") << BookKind::AllEmpty << noCart << "-" << none << true
        << true << 0ll << Outcome::Stopped << QStringList{QStringLiteral("Only empty fields in mask")}
        << "There are only empty fields in your mask. Can't put in cart!" << QStringList{};
    QTest::newRow("empty frames accepted") << BookKind::SomeEmpty << noKeys << "-" << none << true << true << 0ll
        << Outcome::AddedToCart << QStringList{empty}
        << "There are still empty fields in your mask. Put in cart anyway?" << leave;
    QTest::newRow("empty frames: Cancel") << BookKind::SomeEmpty << noKeys << "-" << cancel << true << true << 0ll
        << Outcome::Stopped << QStringList{empty} << "There are still empty fields in your mask. Put in cart anyway?"
        << QStringList{};
    QTest::newRow("empty frames not asked about without cart") << BookKind::SomeEmpty << noCart << "-" << none
        << true << true << 0ll << Outcome::Nothing << QStringList{} << "" << QStringList{};
    // The path decides how to save: a book that has one is saved there, one with an empty path
    // goes through the save panel. Only after that is the editor left.
    QTest::newRow("modified: saved at its path") << BookKind::Filled << noKeys << "/books/A.pbf" << none << true
        << true << 0ll << Outcome::AddedToCart << QStringList{saveTitle}
        << "If you leave the photobook designer without saving, your changes will be lost."
        << QStringList{QStringLiteral("save"), QStringLiteral("leave to 5")};
    QTest::newRow("modified, never saved: the save panel") << BookKind::Filled << noKeys << "" << none << true
        << true << 0ll << Outcome::AddedToCart << QStringList{saveTitle}
        << "If you leave the photobook designer without saving, your changes will be lost."
        << QStringList{QStringLiteral("save panel"), QStringLiteral("leave to 5")};
    QTest::newRow("modified: Cancel on the save question") << BookKind::Filled << noKeys << "/books/A.pbf"
        << cancel << true << true << 0ll << Outcome::Stopped << QStringList{saveTitle}
        << "If you leave the photobook designer without saving, your changes will be lost." << QStringList{};
    // A failed save ends the order: the error is shown and no call to leave follows.
    QTest::newRow("modified: the save fails") << BookKind::Filled << noKeys << "/books/A.pbf" << none << false
        << true << 0ll << Outcome::Stopped << QStringList{saveTitle}
        << "If you leave the photobook designer without saving, your changes will be lost."
        << QStringList{QStringLiteral("save"), QStringLiteral("error shown")};
    // The cart's total of 500 is over the maximum of 1. The empty list of calls shows that the
    // limits are checked before the editor is left.
    QTest::newRow("order value limit") << BookKind::Filled << QVariantMap{{BRBundleOrderMaxValue, 1}} << "-" << none
        << true << true << 500ll << Outcome::Stopped << QStringList{cartFull} << "Maximal price of order reached."
        << QStringList{};
    // The count limit answers how many more may come; below what the cart may hold, none.
    QTest::newRow("count limit") << BookKind::Filled << QVariantMap{{BRBundleOrderProductCount, -3}} << "-" << none
        << true << true << 0ll << Outcome::Stopped << QStringList{cartFull}
        << "No more products of this kind can be added without removing some first." << QStringList{};
    // The editor is asked to leave and refuses, so the order stops without an alert, and the book
    // must not be in the cart either.
    QTest::newRow("leaving towards the cart fails") << BookKind::Filled << noKeys << "-" << none << true << false
        << 0ll << Outcome::Stopped << QStringList{} << "" << leave;
    QTest::newRow("without cart and printing nothing happens") << BookKind::Filled << noCart << "-" << none << true
        << true << 0ll << Outcome::Nothing << QStringList{} << "" << QStringList{};
}

// Sets up one row, presses the order button once and compares the outcome, the alerts, the calls
// to the host and the number of items in the cart.
void tst_LMBookOrderChecks::addToCart()
{
    QFETCH(BookKind, kind);
    QFETCH(QVariantMap, keys);
    QFETCH(QString, bookPath);
    QFETCH(QList<LMAlertButton>, answers);
    QFETCH(bool, saves);
    QFETCH(bool, leaves);
    QFETCH(qint64, cartTotal);
    QFETCH(Outcome, outcome);
    QFETCH(QStringList, alerts);
    QFETCH(QString, lastMessage);
    QFETCH(QStringList, calls);
    start(keys, kind);
    // "-" keeps the unmodified book from start(). Any other value, the empty one included, becomes
    // the path of a modified book.
    if (bookPath != QLatin1String("-")) {
        m_host.m_book->setBookPath(bookPath);
        m_host.m_book->setIsModified(true);
    }
    m_host.saves = saves;
    m_host.leaves = leaves;
    m_alerts->answers = answers;
    BRShoppingCart *cart = BRShoppingCart::sharedShoppingCart();
    if (cartTotal)
        cart->setPriceInfo({{TMSCartTotal, cartTotal}});

    LMBookOrderChecks checks(&m_host);
    QCOMPARE(checks.addToCart(), outcome);

    QStringList titles;
    for (const LMAlert &alert : std::as_const(m_alerts->alerts))
        titles << alert.title;
    QStringList expectedTitles;
    // The table holds keys and the alerts hold finished texts, so the keys go through the same
    // lookup; the test thus does not depend on the language.
    for (const QString &key : alerts)
        expectedTitles << LMLocalizedString(key);
    QCOMPARE(titles, expectedTitles);
    // last() needs an alert to exist. The titles were compared just above, and each row with a
    // message also expects a title.
    if (!lastMessage.isEmpty())
        QCOMPARE(m_alerts->alerts.last().message, LMLocalizedString(lastMessage));
    QCOMPARE(m_host.calls, calls);
    // AddedToCart is the one outcome that may put something into the cart, and it puts in exactly
    // one item.
    QCOMPARE(int(cart->items().size()), outcome == Outcome::AddedToCart ? 1 : 0);
    // Nothing stopped by the user or a check loses the book's changes.
    if (bookPath != QLatin1String("-") && !calls.contains(QStringLiteral("save"))
        && !calls.contains(QStringLiteral("save panel")))
        QVERIFY(m_host.m_book->isModified());
}

void tst_LMBookOrderChecks::theCartKeepsACopy()
{
    start({}, BookKind::Filled);
    LMBookOrderChecks checks(&m_host);
    QCOMPARE(checks.addToCart(), Outcome::AddedToCart);
    BRShoppingCart *cart = BRShoppingCart::sharedShoppingCart();
    QCOMPARE(int(cart->items().size()), 1);
    // The cast gives null for any other kind of cart item, which the next check catches before the
    // book is used.
    const auto item = std::dynamic_pointer_cast<LMBookCartItem>(cart->items().first());
    QVERIFY(item && item->book());
    // A different pointer alone would not prove a full copy; the label changed below shows that
    // the pages are not shared either.
    QVERIFY(item->book() != m_host.m_book);
    QCOMPARE(item->count(), 1);
    // Editing goes on in the editor; the cart's book stays as it was ordered.
    labelsOf(*m_host.m_book).first()->setContents(QStringLiteral("Changed later"));
    QCOMPARE(labelsOf(*item->book()).first()->contents(), QStringLiteral("Our summer"));
}

void tst_LMBookOrderChecks::withoutCartPrintsIntoAFile()
{
    // Empty frames on purpose: on the way to the cart they would raise a question, and printing
    // must not ask it.
    start({{BRBundleDisableShoppingCart, true}, {BRBundleEnablePrinting, true}}, BookKind::SomeEmpty);
    const QString pdf = m_dir->path() + QStringLiteral("/book.pdf");
    LMBookOrderChecks checks(&m_host);
    // Sends the output to a PDF file in the temporary folder, so that the test needs no printer.
    checks.setPrintPreparation([pdf](LMBookPrintController &controller) {
        controller.printInfo()->setOutputFormat(QPrinter::PdfFormat);
        controller.printInfo()->setOutputFileName(pdf);
    });
    // Returns while the print dialog is still open; the printing itself begins only when the
    // dialog is accepted.
    QCOMPARE(checks.addToCart(), Outcome::Printing);
    QVERIFY(m_alerts->alerts.isEmpty()); // no question about the empty frames
    QVERIFY(checks.printController());
    // The controller has a book of its own, so it does not print the very object that the editor
    // goes on changing.
    QVERIFY(checks.printController()->book() != m_host.m_book);
    QPrintDialog *dialog = checks.printController()->printDialog();
    QVERIFY(dialog && dialog->isVisible());
    dialog->accept();
    // The controller lives until its run has ended.
    QTRY_VERIFY_WITH_TIMEOUT(!checks.printController(), 60000);
    // A PDF file begins with these four bytes, so this tells a written document from an empty or
    // missing file.
    QCOMPARE(testsupport::readFile(pdf).left(4), QByteArray("%PDF"));
    QCOMPARE(int(BRShoppingCart::sharedShoppingCart()->items().size()), 0);
}

void tst_LMBookOrderChecks::returnToCart_data()
{
    QTest::addColumn<bool>("modified");
    QTest::addColumn<QList<LMAlertButton>>("answers");
    QTest::addColumn<bool>("leaves");
    QTest::addColumn<bool>("left");
    // Whether the cart's item holds the edited text afterwards; in these rows that is so exactly
    // when the editor was left.
    QTest::addColumn<bool>("itemGetsTheEdit");

    QTest::newRow("unchanged book") << false << QList<LMAlertButton>{} << true << true << true;
    QTest::newRow("changed book saved") << true << QList<LMAlertButton>{} << true << true << true;
    QTest::newRow("Cancel on the save question") << true << QList<LMAlertButton>{LMAlertButton::Alternate} << true
                                                 << false << false;
    // Nothing is asked, yet the editor stays, and the item must keep its old text even though the
    // way to it was already taken.
    QTest::newRow("the cart cannot be shown") << false << QList<LMAlertButton>{} << false << false << false;
}

void tst_LMBookOrderChecks::returnToCart()
{
    QFETCH(bool, modified);
    QFETCH(QList<LMAlertButton>, answers);
    QFETCH(bool, leaves);
    QFETCH(bool, left);
    QFETCH(bool, itemGetsTheEdit);
    start({}, BookKind::Filled);
    const auto item = LMBookCartItem::create();
    item->setBook(m_host.m_book);
    // Edited after the item received the book: if returnToCart() stops, the item must still show
    // the earlier text "Our summer".
    labelsOf(*m_host.m_book).first()->setContents(QStringLiteral("Edited"));
    m_host.m_book->setBookPath(m_dir->path() + QStringLiteral("/Book.pbf"));
    // Set after the edit, so the flag is what the row says. In the unchanged row the label differs
    // all the same: no question comes, and the item still gets the edit.
    m_host.m_book->setIsModified(modified);
    m_alerts->answers = answers;
    m_host.leaves = leaves;

    LMBookOrderChecks checks(&m_host);
    QCOMPARE(checks.returnToCart(item), left);
    QCOMPARE(m_alerts->alerts.size(), modified ? 1 : 0);
    // Saving clears the flag and Cancel keeps it: true and not left gives true, all other rows
    // give false.
    QCOMPARE(m_host.m_book->isModified(), modified && !left);
    QVERIFY(item->book() != m_host.m_book);
    QCOMPARE(labelsOf(*item->book()).first()->contents(),
             itemGetsTheEdit ? QStringLiteral("Edited") : QStringLiteral("Our summer"));
}

void tst_LMBookOrderChecks::aChangeDuringTheSaveDoesNotStopTheOrder_data()
{
    QTest::addColumn<bool>("leavingTowardsTheCart"); // else the order button
    QTest::addColumn<bool>("saves");
    QTest::addColumn<bool>("goesOn");

    QTest::newRow("order button") << false << true << true;
    QTest::newRow("leaving towards the cart") << true << true << true;
    // When the save fails, editedDuringSave has no effect, because the host returns before the
    // flag is touched. This row shows that a real failure still stops the order.
    QTest::newRow("order button, the save fails") << false << false << false;
}

// The save succeeds, yet the book is marked changed again before it returns,
// as when something settles on the main thread while the save is written.
void tst_LMBookOrderChecks::aChangeDuringTheSaveDoesNotStopTheOrder()
{
    QFETCH(bool, leavingTowardsTheCart);
    QFETCH(bool, saves);
    QFETCH(bool, goesOn);
    start({}, BookKind::Filled);
    m_host.m_book->setBookPath(m_dir->path() + QStringLiteral("/Book.pbf"));
    m_host.m_book->setIsModified(true);
    m_host.saves = saves;
    // The save then returns true while isModified() is still true. The checks must therefore go by
    // the save's result; asking the book again would stop the order with no error to show.
    m_host.editedDuringSave = true;

    LMBookOrderChecks checks(&m_host);
    // Used only by the row that leaves towards the cart; it holds no book until returnToCart()
    // gets it.
    const auto item = LMBookCartItem::create();
    // Brings both ways to one yes or no, so the checks below serve either.
    const bool wentOn = leavingTowardsTheCart ? checks.returnToCart(item) : checks.addToCart() == Outcome::AddedToCart;
    QCOMPARE(wentOn, goesOn);
    QCOMPARE(m_host.calls.contains(QStringLiteral("leave to 5")), goesOn);
    // A stop is never silent: the save's own error is shown.
    QCOMPARE(m_host.calls.contains(QStringLiteral("error shown")), !goesOn);
    // Only the order button adds an item. returnToCart() works on the item it is given, which was
    // never put into the cart here.
    if (!leavingTowardsTheCart)
        QCOMPARE(int(BRShoppingCart::sharedShoppingCart()->items().size()), goesOn ? 1 : 0);
}

QTEST_MAIN(tst_LMBookOrderChecks)

#include "tst_LMBookOrderChecks.moc"
