// Each shipped edition, started as the program starts, knows its lab's page
// maxima before any book opens: a book file of more pages than any of its
// books prints is refused from the first one handed over, not only once a
// price update has brought the lab's data.
#include <QtTest>

#include <QTemporaryDir>

#include <memory>

#include "app/AppController.h"
#include "designer/BRBook.h"
#include "documents/BRBookManager.h"
#include "helpers/LMFileCrypter.h"
#include "model/product/BookPageCounts.h"
#include "model/protocol/LMProductModel.h"
#include "platform/CredentialStore.h"
#include "platform/Error.h"
#include "support/FakeLab.h"
#include "support/TestSupport.h"

#include "DemoApplication.h"
#include "QuietServices.h"

namespace {

// A book file of the demo's softcover with that many empty page elements (the cover among them).
QByteArray bookFile(int pages)
{
    const QString page = QStringLiteral("<page_def client_h_center=\"215\" client_h_size=\"430\" "
                                        "client_v_center=\"148.5\" client_v_size=\"297\" >\n</page_def>\n");
    const QString xml = QStringLiteral("<photobook_def product_id=\"PhotoBooks.Softcover\">\n%1</photobook_def>\n")
                            .arg(page.repeated(pages));
    return LMFileCrypter::defaultEncrypter()->encryptedDataFromData(xml.toUtf8(),
                                                                    BRBookManager::defaultManager()->encryptionKey());
}

} // namespace

class tst_BookPageLimitEditions : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void pageMaximaAreLoadedBeforeABookOpens_data();
    void pageMaximaAreLoadedBeforeABookOpens();

private:
    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<AppController> m_controller;
};

void tst_BookPageLimitEditions::cleanup()
{
    m_controller.reset();
    demoapplication::forgetSharedState();
    m_home.reset();
}

void tst_BookPageLimitEditions::pageMaximaAreLoadedBeforeABookOpens_data()
{
    QTest::addColumn<QString>("edition");
    QTest::newRow("DODI demo") << "dodi";
    QTest::newRow("KORB demo") << "korb";
}

void tst_BookPageLimitEditions::pageMaximaAreLoadedBeforeABookOpens()
{
    QFETCH(QString, edition);
    m_home = std::make_unique<TemporaryHome>();
    CredentialStore::setShared(std::make_unique<MemoryCredentialStore>());
    QString bundle = qEnvironmentVariable("LUMARO_BUNDLE");
    if (edition == QLatin1String("korb")) {
        QVERIFY2(FakeLab::shared().isRunning(), "the fake lab did not start");
        QString why;
        bundle = testsupport::copyKORBDemoEdition(m_home->path(),
                                                  FakeLab::prefixed(FakeLab::shared().http(), FakeLab::uniqueName(QStringLiteral("pagelimit"))),
                                                  &why);
        QVERIFY2(!bundle.isEmpty(), qPrintable(why));
    }
    m_controller = demoapplication::start(bundle, QStringLiteral("English"), std::make_unique<QuietServices>());
    QVERIFY(m_controller);

    // The demo's largest book prints 96 pages: with its cover, 97 page elements.
    QCOMPARE(bookpages::largestInCatalogue(LMProductModel::sharedModel()->rootProduct()), 96);
    for (const int pages : {97, 98}) {
        const QString path = m_home->path() + QStringLiteral("/Book%1.pbf").arg(pages);
        QVERIFY(testsupport::writeFile(path, bookFile(pages)));
        const BRBookPtr book = BRBook::create();
        Error error;
        QCOMPARE(BRBookManager::defaultManager()->initBookWithFile(*book, path, &error), pages == 97);
        if (pages == 98) {
            QCOMPARE(error.code(), 5009);
            QVERIFY2(error.localizedRecoverySuggestion().contains(QStringLiteral("96 pages")),
                     qPrintable(error.localizedRecoverySuggestion()));
        }
    }
}

QTEST_MAIN(tst_BookPageLimitEditions)
#include "tst_BookPageLimitEditions.moc"
