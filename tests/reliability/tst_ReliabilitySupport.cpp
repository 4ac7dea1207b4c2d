#include "ReliabilitySupport.h"

#include "support/TestSupport.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <thread>

// The suite's own instruments: a watchdog that missed a stall or a tally that
// lost its line would let a fault pass as survived.
class tst_ReliabilitySupport : public QObject
{
    Q_OBJECT

private slots:
    void watchdogMeasuresABlockedMainThread()
    {
        reliability::MainThreadWatchdog watchdog;
        QTest::qWait(50);
        // Blocks the main thread the way a synchronous lab call on it would.
        // Long beside the limit: on a loaded machine the watchdog's own wait
        // for a processor is taken off, and has reached 90 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        QTest::qWait(50);
        QVERIFY2(watchdog.longestStallMs() >= 250, qPrintable(QString::number(watchdog.longestStallMs())));
    }

    // The verdict the lab-wait tests give: a main thread held for most of a
    // wait, as a lab call on it holds it, fails; one that only waited passes,
    // whatever the machine's load added to either.
    void aWaitWatchJudgesTheMainThreadAgainstTheWait_data()
    {
        QTest::addColumn<int>("heldMs");
        QTest::addColumn<bool>("responsive");
        QTest::newRow("waiting only") << 0 << true;
        QTest::newRow("held by a call") << 1000 << false;
    }

    void aWaitWatchJudgesTheMainThreadAgainstTheWait()
    {
        QFETCH(int, heldMs);
        QFETCH(bool, responsive);
        reliability::WaitWatch wait;
        if (heldMs > 0) {
            QTest::qWait(50);
            std::this_thread::sleep_for(std::chrono::milliseconds(heldMs));
            QTest::qWait(50);
        } else {
            QTest::qWait(2000);
        }
        wait.stop();
        const QString figures = wait.figures();
        QVERIFY2(wait.responsive() == responsive, qPrintable(figures));
        // The figures stay once the watch has stopped.
        QTest::qWait(100);
        QCOMPARE(wait.figures(), figures);
    }

    void aTallyReportsWhatWasInjectedEvenWhenTheTestStopsEarly()
    {
        QTemporaryDir dir;
        const QString report = dir.filePath(QStringLiteral("report.jsonl"));
        qputenv("LUMARO_RELIABILITY_REPORT", report.toUtf8());
        qputenv("LUMARO_RELIABILITY_SEED", "42");
        {
            reliability::Tally tally(QStringLiteral("example"));
            tally.injected(3);
            tally.survived(2);
            tally.stall(12.5);
        }
        qunsetenv("LUMARO_RELIABILITY_REPORT");
        qunsetenv("LUMARO_RELIABILITY_SEED");
        const QList<QByteArray> lines = testsupport::readFile(report).trimmed().split('\n');
        QCOMPARE(lines.size(), 1);
        const QJsonObject line = QJsonDocument::fromJson(lines.first()).object();
        QCOMPARE(line.value(QStringLiteral("family")).toString(), QStringLiteral("example"));
        QCOMPARE(line.value(QStringLiteral("injected")).toInt(), 3);
        QCOMPARE(line.value(QStringLiteral("survived")).toInt(), 2);
        QCOMPARE(line.value(QStringLiteral("stall_ms")).toDouble(), 12.5);
        QCOMPARE(line.value(QStringLiteral("seed")).toString(), QStringLiteral("42"));
    }

    void leakedSecretsNamesWhereEachWasFound()
    {
        QTemporaryDir dir;
        QVERIFY(testsupport::writeFile(dir.filePath(QStringLiteral("order.xml")),
                                       "<card>" + reliability::PlantedSecrets::cardNumber().toUtf8() + "</card>"));
        const QStringList found = reliability::leakedSecrets(
            reliability::PlantedSecrets::all(), QStringLiteral("login with ") + reliability::PlantedSecrets::password(), {dir.path()});
        QCOMPARE(found.size(), 2);
        QVERIFY(found.first().startsWith(QStringLiteral("log: ")));
        QVERIFY(found.last().contains(QStringLiteral("order.xml")));
    }

    void aSecretOfDigitsCountsOnlyAsAWordOfItsOwn_data()
    {
        QTest::addColumn<QString>("log");
        QTest::addColumn<bool>("leaked");
        const QString cvv = reliability::PlantedSecrets::cvv();
        QTest::newRow("alone") << cvv << true;
        QTest::newRow("in an element") << QStringLiteral("<cvv>%1</cvv>").arg(cvv) << true;
        QTest::newRow("after a name") << QStringLiteral("cvv=%1, month 7").arg(cvv) << true;
        QTest::newRow("in a longer number") << QStringLiteral("read 1%1 bytes").arg(cvv) << false;
        QTest::newRow("in a pointer") << QStringLiteral("at 0x7f%1ab").arg(cvv) << false;
        QTest::newRow("in a longer number, then alone") << QStringLiteral("pid 2%1: %1").arg(cvv) << true;
    }

    void aSecretOfDigitsCountsOnlyAsAWordOfItsOwn()
    {
        QFETCH(QString, log);
        QFETCH(bool, leaked);
        QCOMPARE(!reliability::leakedSecrets(reliability::PlantedSecrets::all(), log, {}).isEmpty(), leaked);
    }
};

QTEST_MAIN(tst_ReliabilitySupport)
#include "tst_ReliabilitySupport.moc"
