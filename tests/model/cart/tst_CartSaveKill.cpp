// A save cut off at any moment leaves the old or the new cart at its path.
// A child process saves a changed cart of fifty pictures over the old
// package and is killed at each step of the save, and at random moments;
// the package then opens, without an error, as one cart or the other.
#include <QtTest/QtTest>

#include "CartTestSupport.h"
#include "model/cart/LMCartPackage.h"

#include <QProcess>
#include <QRandomGenerator>

#include <csignal>

using namespace carttest;

namespace {

const QString kChildSwitch = QStringLiteral("--save-child");
constexpr int kPictures = 50;
const QStringList kSteps{QStringLiteral("package folder made"), QStringLiteral("pictures written"),
                         QStringLiteral("cart file written"), QStringLiteral("old package moved aside"),
                         QStringLiteral("switched"), QStringLiteral("done")};
const QString kStorage = QStringLiteral("/Shopping Cart StorageFolder/");

// Child: opens the cart, drops its first picture, orders every other one
// twice and saves, killing itself at killStep.
int runChild(const QStringList &arguments)
{
    const QString path = arguments.value(2);
    const QString killStep = arguments.value(3);
    cartpackage::setExchangeSupportedForTests(arguments.value(4) == QLatin1String("1"));
    CartEdition edition;
    if (!cartpackage::loadCartAtPath(*edition.cart, path, nullptr))
        return 3;
    const BRPrintsCartItemPtr prints = edition.printsOf(edition.catalogue.print9x13);
    prints->removeImageAtIndex(0);
    for (const LMPrintEntry &entry : prints->images())
        prints->setCountForImageAtPath(entry.path, 2);
    cartpackage::setSaveStepHookForTests([killStep](const QString &step) {
        if (step == killStep)
            std::raise(SIGKILL);
    });
    std::fputs("saving\n", stdout);
    std::fflush(stdout);
    return cartpackage::saveCartAtPath(*edition.cart, path, nullptr) ? 0 : 4;
}

} // namespace

class tst_CartSaveKill : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_edition = std::make_unique<CartEdition>();
        QDir().mkpath(m_edition->folder() + QStringLiteral("/carts"));
        m_path = m_edition->folder() + QStringLiteral("/carts/Cart.vkt");
    }
    void cleanup() { m_edition.reset(); }

    void killedAtEveryStep_data()
    {
        QTest::addColumn<bool>("exchange");
        QTest::addColumn<QString>("step");
        for (const bool exchange : {true, false})
            for (const QString &step : kSteps)
                QTest::addRow("%s, %s", exchange ? "exchange" : "two renames", qPrintable(step)) << exchange << step;
    }
    void killedAtEveryStep()
    {
        QFETCH(bool, exchange);
        QFETCH(QString, step);
        saveOldCart();
        QProcess child;
        startChild(child, step, exchange);
        QVERIFY(child.waitForFinished(120000));
        const bool stepOfThisSwitch = exchange ? !step.contains(QLatin1String("aside")) : true;
        QCOMPARE(child.exitStatus() == QProcess::CrashExit, stepOfThisSwitch);
        const int count = checkCartOpens();
        const bool isNew = step == QLatin1String("switched") || step == QLatin1String("done")
            || (!exchange && step.contains(QLatin1String("aside"))) || !stepOfThisSwitch;
        QCOMPARE(count, isNew ? 2 : 1);
        // The next save finds nothing left over and succeeds.
        QVERIFY(cartpackage::saveCartAtPath(*m_edition->cart, m_path, nullptr));
        QCOMPARE(QDir(m_edition->folder() + QStringLiteral("/carts")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("Cart.vkt")});
        QCOMPARE(checkCartOpens(), count);
    }

    void killedAtRandomMoments_data()
    {
        QTest::addColumn<bool>("exchange");
        for (int run = 0; run < 6; ++run) {
            QTest::addRow("exchange %d", run) << true;
            QTest::addRow("two renames %d", run) << false;
        }
    }
    void killedAtRandomMoments()
    {
        QFETCH(bool, exchange);
        saveOldCart();
        QProcess child;
        startChild(child, QString(), exchange);
        QVERIFY(child.waitForReadyRead(120000));
        QThread::usleep(QRandomGenerator::global()->bounded(40000));
        child.kill();
        QVERIFY(child.waitForFinished(120000));
        const int count = checkCartOpens();
        QVERIFY2(count == 1 || count == 2, qPrintable(QString::number(count)));
    }

private:
    // Fifty pictures, each as wide as 100 plus its number, once each; then
    // the sources go, so that the cart's pictures are the package's own.
    void saveOldCart()
    {
        const QString sources = m_edition->folder() + QStringLiteral("/sources");
        QStringList pictures;
        for (int n = 0; n < kPictures; ++n)
            pictures << writePicture(sources + QStringLiteral("/p%1.jpg").arg(n), QSize(100 + n, 20));
        orderPrints(m_edition->printsOf(m_edition->catalogue.print9x13), pictures, 1);
        Error error;
        if (!cartpackage::saveCartAtPath(*m_edition->cart, m_path, &error))
            qFatal("the old cart was not saved: %s", qPrintable(error.localizedRecoverySuggestion()));
        QDir(sources).removeRecursively();
    }

    void startChild(QProcess &child, const QString &step, bool exchange)
    {
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments({kChildSwitch, m_path, step, exchange ? QStringLiteral("1") : QStringLiteral("0")});
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start();
        QVERIFY(child.waitForStarted());
    }

    // Opens the package as the user would: without an error, every picture
    // the package's own and the right one. Answers the count every picture
    // has (1 old, 2 new), or -1 for anything else.
    int checkCartOpens()
    {
        m_edition->cart->resetCart();
        BRImagePool::pool()->removeAllImagesForTests();
        Error error;
        if (!cartpackage::loadCartAtPath(*m_edition->cart, m_path, &error)) {
            qWarning("the cart did not open: %s", qPrintable(error.localizedRecoverySuggestion()));
            return -1;
        }
        const LMPrintEntryList entries = m_edition->printsOf(m_edition->catalogue.print9x13)->images();
        const int count = entries.value(0).count;
        const int first = count == 2 ? 1 : 0; // the new cart has lost the first picture
        if (entries.size() != kPictures - first)
            return -1;
        for (int index = 0; index < entries.size(); ++index) {
            const LMPrintEntry &entry = entries.at(index);
            if (entry.count != count || !entry.path.startsWith(m_path + kStorage)
                || QImage(entry.path).width() != 100 + first + index) {
                qWarning("wrong picture: %s (%d)", qPrintable(entry.path), QImage(entry.path).width());
                return -1;
            }
        }
        return count;
    }

    std::unique_ptr<CartEdition> m_edition;
    QString m_path;
};

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.value(1) == kChildSwitch)
        return runChild(arguments);
    tst_CartSaveKill test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_CartSaveKill.moc"
