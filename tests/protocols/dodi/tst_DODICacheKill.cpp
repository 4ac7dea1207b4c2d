// A list update cut off at any moment leaves the old cached list or the new
// one, never a part: a child process updates large lists over and over and
// is killed at each step of writing the cache, and at random moments.
#include "DODIProtocolTestSupport.h"

#include "protocols/dodi/DODICore.h"

#include "core/BRPreferences.h"
#include "helpers/XMLTree.h"
#include "platform/Bundle.h"

#include <QProcess>

#include <csignal>
#include <QRandomGenerator>
#include <QtTest>

using namespace dodiprotocoltest;

namespace {

const QString kChildSwitch = QStringLiteral("--update-child");
constexpr int kArticles = 30000;

// The content of an article list of many articles, all at one price.
QString bigList(int price)
{
    QString text = QStringLiteral("<content>");
    text.reserve(kArticles * 150);
    for (int n = 0; n < kArticles; ++n)
        text += QStringLiteral("<article format_id=\"F%1\"><prices><price delivery_type=\"0\" input_source=\"0\" "
                               "discount_level=\"0\" art_id=\"%1\" price=\"%2\"/></prices></article>")
                    .arg(n)
                    .arg(price);
    return text + QStringLiteral("</content>");
}

// Child: a lab answering every other update with the other list; killed
// at killStep of the second write when one is given.
int runChild(const QString &bundle, const QString &killStep)
{
    Bundle::setMainBundlePath(bundle);
    BRPreferences::resetForTests();
    DODIProtocol protocol;
    protocol.loadProtocolConfiguration(nullptr);
    const QString lists[] = {bigList(19), bigList(21)};
    int round = 0;
    protocol.core().setPoster([&](const QUrl &, const QString &document) {
        QString content;
        if (document.contains(QLatin1String("<session_request")))
            content = QStringLiteral("<content><ocsid>S1</ocsid></content>");
        else if (document.contains(QLatin1String("<articlelist_request")))
            content = lists[round % 2];
        else
            content = QStringLiteral("<content/>");
        return XMLTree::treeWithData(
            (QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE r SYSTEM \"r.dtd\">\n<r><head/>") + content + QStringLiteral("</r>"))
                .toUtf8());
    });
    DODIProtocol::setCacheWriteStepHookForTests([&](const QString &step) {
        if (round == 1 && step == killStep)
            std::raise(SIGKILL);
    });
    for (;; ++round) {
        protocol.performUpdate(nullptr);
        if (round == 0) {
            std::fputs("ready\n", stdout);
            std::fflush(stdout);
        }
    }
}

} // namespace

class tst_DODICacheKill : public QObject
{
    Q_OBJECT

private slots:
    void killedAtEveryStep_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("fresh");
        QTest::newRow("opened") << "opened" << false;
        QTest::newRow("written") << "written" << false;
        QTest::newRow("committed") << "committed" << true;
    }

    void killedAtEveryStep()
    {
        QFETCH(QString, step);
        QFETCH(bool, fresh);
        LabEdition lab(QStringLiteral("unused"));
        QProcess child;
        start(child, lab, step);
        QVERIFY(child.waitForFinished(120000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        QCOMPARE(cachedList(lab), fresh ? bigList(21).toUtf8() : bigList(19).toUtf8());
    }

    void killedAtRandomMoments_data()
    {
        QTest::addColumn<int>("run");
        for (int run = 0; run < 6; ++run)
            QTest::addRow("run %d", run) << run;
    }

    void killedAtRandomMoments()
    {
        LabEdition lab(QStringLiteral("unused"));
        QProcess child;
        start(child, lab, QString());
        QVERIFY(child.waitForReadyRead(120000));
        QThread::usleep(QRandomGenerator::global()->bounded(60000));
        child.kill();
        QVERIFY(child.waitForFinished(120000));
        const QByteArray cached = cachedList(lab);
        QVERIFY2(cached == bigList(19).toUtf8() || cached == bigList(21).toUtf8(),
                 qPrintable(QStringLiteral("%1 bytes").arg(cached.size())));
    }

private:
    void start(QProcess &child, const LabEdition &lab, const QString &killStep)
    {
        lab.writeConfiguration({{QStringLiteral("Prints"), QStringLiteral("K1")}}, {});
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments({kChildSwitch, lab.edition.path(), killStep});
        // The child's console lines (one per update) would only drown the test's.
        child.setStandardErrorFile(QProcess::nullDevice());
        child.start();
        QVERIFY(child.waitForStarted());
    }

    QByteArray cachedList(const LabEdition &lab)
    {
        return testsupport::readFile(lab.cacheFile(DODIProtocol::articleListFileName(QStringLiteral("K1"))));
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.value(1) == kChildSwitch)
        return runChild(arguments.value(2), arguments.value(3));
    tst_DODICacheKill test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_DODICacheKill.moc"
