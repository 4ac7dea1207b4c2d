// The photo book editor's autosave question, its save sheet and the alerts of
// its order button on the demo edition in each of its languages, grabbed into
// the build folder's "screenshots" folder for a look.
#include "editors/BookSaveTestSupport.h"

#include "app/GrabbingPresenter.h"
#include "core/BRBundleKeys.h"
#include "core/LMLocale.h"
#include "editors/LMBookAutoSaveSheet.h"
#include "editors/LMBookOrderChecks.h"
#include "editors/LMBookOrderHost.h"
#include "editors/LMBookSaveJob.h"
#include "model/cart/BRShoppingCart.h"
#include "model/protocol/TMSProtocol.h"

#include <QProgressDialog>

using namespace documentstest;
using namespace booksavetest;

namespace {

// An editor whose book is modified and whose save is refused, so that each alert shows once.
class StandingEditor : public LMBookOrderHost
{
public:
    BRBookPtr book() const override { return m_book; }
    BRProductPtr currentProduct() const override { return demoProduct(); }
    bool saveBookWithError(Error *) override { return false; }
    bool savePhotoBookAs(Error *) override { return false; }
    bool revertPhotoBookDesignerViewsToCategory(int) override { return false; }
    void presentError(const Error &) override {}
    QWidget *window() const override { return nullptr; }

    // grabAlert puts the next book here before each run of the checks, and book() hands it to
    // them.
    BRBookPtr m_book;
};

} // namespace

class tst_BookSaveScreenshots : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The folder lies beside the path in LUMARO_BUNDLE: for /build/Demo.bundle it is
        // /build/screenshots.
        m_folder = QFileInfo(qEnvironmentVariable("LUMARO_BUNDLE")).absolutePath() + QStringLiteral("/screenshots");
        // QPixmap::save creates no folders, so the folder must exist before the first grab.
        QDir().mkpath(m_folder);
    }

    void screens_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << QStringLiteral("English");
        QTest::newRow("German") << QStringLiteral("de");
    }
    void screens()
    {
        QFETCH(QString, language);
        // Both rows write into the same folder; the suffix keeps the second language from
        // overwriting the pictures of the first.
        const QString suffix = language == QLatin1String("de") ? QStringLiteral("-de") : QStringLiteral("-en");
        const QVariantMap limits{{BRBundleOrderMaxValue, 1}};
        EditionWithKeys edition(limits);
        LMLocale::resetForTests({language});
        QTemporaryDir dir;

        LMBookAutoSaveSheet question(15);
        question.show();
        QVERIFY(QTest::qWaitForWindowExposed(&question));
        save(question.grab(), QStringLiteral("book-autosave-question") + suffix);

        QWidget window;
        window.resize(640, 420);
        window.show();
        // After the block only its being non-null counts, since the job that reported the sheet is
        // gone by then.
        QProgressDialog *sheet = nullptr;
        {
            LMBookSaveJob job(&window);
            const BRBookPtr book = demoBook(dir.path() + QStringLiteral("/pictures"), 4);
            // Sleeping three times the sheet's delay makes the save outlast that delay. A book
            // with four pictures could otherwise be written before any progress sheet appears.
            BRBookManager::setSaveStepHookForTests([](const QString &step) {
                if (step == QLatin1String("pictures written"))
                    QThread::msleep(LMBookSaveJob::SheetDelayMilliseconds * 3);
            });
            connect(&job, &LMBookSaveJob::progressSheetShown, this, [&](QProgressDialog *shown) {
                sheet = shown;
                // The sheet has only just been shown; handling the pending events lets it lay out
                // and paint before the grab.
                QCoreApplication::processEvents();
                save(shown->grab(), QStringLiteral("book-save-progress") + suffix);
            });
            QVERIFY(job.saveAtPath(*book, dir.path() + QStringLiteral("/Book.pbf"), true, nullptr));
            // The hook is set on BRBookManager and not on the job, so it would outlive the block
            // and slow down later saves.
            BRBookManager::setSaveStepHookForTests(nullptr);
        }
        QVERIFY(sheet);

        GrabbingPresenter alerts(m_folder);
        StandingEditor editor;
        LMBookOrderChecks checks(&editor);
        // Runs the order checks on one book. The alert's file name, such as
        // book-order-cart-full-de, is set only while addToCart() runs.
        const auto grabAlert = [&](const QString &name, const BRBookPtr &book) {
            editor.m_book = book;
            alerts.name = name + suffix;
            checks.addToCart();
            alerts.name.clear();
        };
        BRBookPtr book = demoBook(dir.path() + QStringLiteral("/pictures"), 2);
        // U+1D11E lies beyond 16 bits, so it cannot be a single QChar; fromUcs4 turns it into a
        // surrogate pair.
        labelsOf(*book).first()->setContents(QStringLiteral("Song ") + QString::fromUcs4(U"\U0001D11E"));
        grabAlert(QStringLiteral("book-order-illegal-characters"), book);
        grabAlert(QStringLiteral("book-order-only-empty-frames"), demoBook(dir.path() + QStringLiteral("/none"), 0));
        book = demoBook(dir.path() + QStringLiteral("/pictures"), 2);
        // Unmodified, so that the save question cannot follow the one about empty frames and add a
        // second alert.
        book->setIsModified(false);
        grabAlert(QStringLiteral("book-order-empty-frames"), book);
        // With a picture in every frame the question about empty frames stays away, and the
        // modified book gets as far as the save question.
        fillEveryFrame(*book, dir.path());
        book->setIsModified(true);
        grabAlert(QStringLiteral("book-order-save-question"), book);
        book->setIsModified(false);
        // The checks reach the cart's limit only with a filled, unmodified book; the total of 500
        // is then over the maximum of 1 set above.
        BRShoppingCart::sharedShoppingCart()->setPriceInfo({{TMSCartTotal, 500}});
        grabAlert(QStringLiteral("book-order-cart-full"), book);
        // The shared cart outlives this row, so its total must not carry over into the next
        // language.
        BRShoppingCart::resetForTests();
        QStringList titles;
        for (const LMAlert &alert : std::as_const(alerts.alerts))
            titles << alert.title;
        // Five calls of grabAlert, one alert each: a missing or an additional one changes the
        // count, and the titles in the message tell which.
        QVERIFY2(titles.size() == 5, qPrintable(titles.join(u'|')));
    }

private:
    void save(const QPixmap &pixmap, const QString &name)
    {
        QVERIFY(pixmap.save(m_folder + u'/' + name + QStringLiteral(".png")));
    }

    QString m_folder;
};

QTEST_MAIN(tst_BookSaveScreenshots)

#include "tst_BookSaveScreenshots.moc"
