// Orders that go wrong on the way to the lab, sent from the cart screen of
// the DODI demo edition against the fake lab: a refused card, a cut or
// unanswered upload, a lost final reply, an abort, a closed window, an order
// folder that cannot be made. The cart stays, and what can go out again does,
// each file stored once.
#include <QtTest>

#include "OrderSendFixture.h"

class tst_OrderSendFaults : public OrderSendFixture
{
    Q_OBJECT
private slots:
    void initTestCase() { initCase(); }
    void cleanup() { cleanupCase(); }
    void refusedCardThenSent();
    void cutUploadTriedAgain();
    void silentLabDuringTheUpload();
    void abortAndCloseMidUpload();
    void lostFinalReplyTriedAgain_data();
    void lostFinalReplyTriedAgain();
    void orderFolderThatCannotBeMade();
};

// The lab refuses the card with the declaration: the payment page again
// with the lab's reason; corrected, the order goes out and each file once.
void tst_OrderSendFaults::refusedCardThenSent()
{
    dodiAtTheSummary(QStringLiteral("sendrefused"));
    if (QTest::currentTestFailed())
        return;
    QVERIFY(FakeLab::shared().setSwitches(m_lab, {{QStringLiteral("declaration_refused"), true}}));
    click(wizard()->overviewPage()->nextButton());
    QVERIFY(QTest::qWaitFor([&] { return page() == wizard()->paymentPage(); }, 60000));
    QCOMPARE(wizard()->paymentPage()->paymentError()->text(), QStringLiteral("The credit card data are not valid."));
    QVERIFY(upload()->state() != LMOrderUpload::State::Aborted);
    QVERIFY(FakeLab::shared().orders(m_lab).isEmpty());

    QVERIFY(FakeLab::shared().setSwitches(m_lab, {{QStringLiteral("declaration_refused"), QVariant()}}));
    const Customer corrected{QString(), QString(), QString(), QString(), TMSPaymentCreditCard};
    walkToTheSummary(corrected);
    if (QTest::currentTestFailed())
        return;
    const QString failure = sendFromTheSummary(false);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    labHoldsOneOrderEachFileOnce();
}

// A connection cut in the middle of a file ends on the aborted page;
// "Try again" sends the same order on, each file stored once.
void tst_OrderSendFaults::cutUploadTriedAgain()
{
    dodiAtTheSummary(QStringLiteral("sendcut"));
    if (QTest::currentTestFailed())
        return;
    const QVariantMap cut{{QStringLiteral("point"), QStringLiteral("send")}, {QStringLiteral("after"), 2000},
                          {QStringLiteral("cap"), 1}, {QStringLiteral("limit"), 1}};
    QVERIFY(FakeLab::shared().setSwitches(
        m_lab, {{QStringLiteral("upload_cut"),
                 QVariantMap{{QStringLiteral("target"), QVariantMap{{QStringLiteral("kind"), QStringLiteral("dodi_upload")}}},
                             {QStringLiteral("value"), cut}}}}));
    // The order folder as a customer has it: emptied once the lab has the order, not before.
    BRPreferences::preferences()->setValue(false, LMOrderFolder::KeepFilesKey);
    const int rows = int(BRShoppingCart::sharedShoppingCart()->items().size());
    const QString failure = sendFromTheSummary(false);
    QVERIFY2(!failure.isEmpty(), "the cut upload was reported finished");
    QTest::qWait(200);
    QVERIFY(!filesBelow(LMOrderFolder::path()).isEmpty());
    QCOMPARE(int(BRShoppingCart::sharedShoppingCart()->items().size()), rows);
    QCOMPARE(upload()->abortedPage()->heading()->text(), QStringLiteral("Upload Failed"));
    tryAgainFinishes();
    labHoldsOneOrderEachFileOnce();
    QVERIFY(QTest::qWaitFor([] { return filesBelow(LMOrderFolder::path()).isEmpty(); }, 10000));
    QCOMPARE(int(BRShoppingCart::sharedShoppingCart()->items().size()), rows);
}

// The lab stops answering the upload: the aborted page says so and offers
// to try again, since nobody gave up.
void tst_OrderSendFaults::silentLabDuringTheUpload()
{
    dodiAtTheSummary(QStringLiteral("sendsilent"));
    if (QTest::currentTestFailed())
        return;
    BRPreferences::preferences()->setValue(1, QStringLiteral("BRPrefsConnectTimeout"));
    BRPreferences::preferences()->setValue(1, QStringLiteral("BRPrefsLowSpeedTimeout"));
    QVERIFY(FakeLab::shared().setSwitches(
        m_lab, {{QStringLiteral("silent"),
                 QVariantMap{{QStringLiteral("target"), QVariantMap{{QStringLiteral("kind"), QStringLiteral("dodi_upload")}}},
                             {QStringLiteral("value"), true}}}}));
    const QString failure = sendFromTheSummary(false);
    QVERIFY(FakeLab::shared().setSwitches(m_lab, {{QStringLiteral("silent"), QVariant()}}));
    QVERIFY2(!failure.isEmpty(), "an unanswered upload was reported finished");
    LMAbortedPage *aborted = upload()->abortedPage();
    QCOMPARE(page(), aborted);
    QCOMPARE(aborted->heading()->text(), QStringLiteral("Upload Failed"));
    QVERIFY2(aborted->message()->text().contains(QStringLiteral("could not be reached")), qPrintable(aborted->message()->text()));
    QVERIFY(aborted->tryAgainButton()->isVisible());
    QVERIFY(FakeLab::shared().orders(m_lab).first().toMap().value(QStringLiteral("finished")).isNull());
}

// Abort while the lab holds the upload, then an order closed mid-upload:
// neither is finished at the lab, the cart stays, and ordering again works.
void tst_OrderSendFaults::abortAndCloseMidUpload()
{
    dodiAtTheSummary(QStringLiteral("sendabort"));
    if (QTest::currentTestFailed())
        return;
    const int rows = int(BRShoppingCart::sharedShoppingCart()->items().size());
    const auto holdAndSend = [&] {
        QVERIFY(FakeLab::shared().setSwitches(m_lab, {{QStringLiteral("upload_pause_after"), 1000}}));
        click(wizard()->overviewPage()->nextButton());
        QVERIFY(QTest::qWaitFor([&] { return upload()->state() == LMOrderUpload::State::Transferring; }, 60000));
        // The lab holds the file's upload.
        QVERIFY(QTest::qWaitFor([&] {
            const QVariantMap receipts = FakeLab::shared().controlState(m_lab, QStringLiteral("upload_receipts")).toMap();
            const QVariantList records = FakeLab::shared().records(m_lab);
            return std::any_of(records.cbegin(), records.cend(), [](const QVariant &record) {
                return record.toMap().value(QStringLiteral("path")).toString().contains(QStringLiteral("/upload/"));
            }) || !receipts.value(QStringLiteral("receipts")).toList().isEmpty();
        }, 30000) || upload()->uploadPage()->progress()->value() > 0);
    };
    holdAndSend();
    click(upload()->uploadPage()->abortButton());
    QCOMPARE(upload()->uploadPage()->info()->text(), QStringLiteral("Aborting the upload…"));
    // The transfer ends once the lab reads on (or its time-out passes).
    QVERIFY(FakeLab::shared().setSwitches(m_lab, {{QStringLiteral("upload_pause_after"), QVariant()}}));
    QVERIFY(QTest::qWaitFor([&] { return upload()->state() == LMOrderUpload::State::Aborted; }, 60000));
    QCOMPARE(upload()->abortedPage()->message()->text(), QStringLiteral("The upload was aborted."));
    QVERIFY(upload()->abortedPage()->tryAgainButton()->isHidden());
    click(upload()->abortedPage()->closeButton());
    QVERIFY(idle());
    QCOMPARE(int(BRShoppingCart::sharedShoppingCart()->items().size()), rows);

    // Again, and the window closed while the lab holds the upload.
    orderToTheSummary({QStringLiteral("anna@example.org"), QStringLiteral("kiwi-7"), QString(), QString(), TMSPaymentCreditCard});
    if (QTest::currentTestFailed())
        return;
    holdAndSend();
    wizard()->window()->close();
    QVERIFY(idle());
    QVERIFY(QTest::qWaitFor([&] { return upload()->state() == LMOrderUpload::State::Idle; }, 30000));
    QVERIFY(FakeLab::shared().setSwitches(m_lab, {{QStringLiteral("upload_pause_after"), QVariant()}}));
    QTest::qWait(500);
    for (const QVariant &order : FakeLab::shared().orders(m_lab))
        QVERIFY(order.toMap().value(QStringLiteral("finished")).toString() != QStringLiteral("normal"));
    QCOMPARE(int(BRShoppingCart::sharedShoppingCart()->items().size()), rows);

    // Ordering again works.
    orderToTheSummary({QStringLiteral("anna@example.org"), QStringLiteral("kiwi-7"), QString(), QString(), TMSPaymentCreditCard});
    if (QTest::currentTestFailed())
        return;
    const QString failure = sendFromTheSummary(false);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void tst_OrderSendFaults::lostFinalReplyTriedAgain_data()
{
    QTest::addColumn<bool>("korb");
    QTest::addColumn<QString>("call");

    QTest::newRow("DODI declaration") << false << "orderdeclaration";
    QTest::newRow("DODI order finish") << false << "orderfinish";
    QTest::newRow("KORB startOrder") << true << "startOrder";
    QTest::newRow("KORB finishOrder") << true << "finishOrder";
}

// The lab makes or finishes the order but its answer never arrives: the
// customer is told the upload failed and may try again, which finishes that
// same order at the lab, sends no file twice and creates no second order.
void tst_OrderSendFaults::lostFinalReplyTriedAgain()
{
    QFETCH(bool, korb);
    QFETCH(QString, call);
    if (korb)
        korbAtTheSummary(QStringLiteral("sendlostk"), TMSShippingStorePickup,
                         {QStringLiteral("anna@example.org"), QStringLiteral("demo"), QString(), QString(), TMSPaymentInvoice});
    else
        dodiAtTheSummary(QStringLiteral("sendlost"));
    if (QTest::currentTestFailed())
        return;
    QVERIFY(FakeLab::shared().setSwitches(m_lab, {{QStringLiteral("lose_reply_of"), QVariantList{call}}}));
    const QString failure = sendFromTheSummary(false);
    QVERIFY2(!failure.isEmpty(), "an order without the lab's answer was reported finished");
    tryAgainFinishes();

    const QVariantList records = FakeLab::shared().records(m_lab);
    const auto calls = [&records](const QString &name) {
        return std::count_if(records.cbegin(), records.cend(), [&name](const QVariant &record) {
            return record.toMap().value(QStringLiteral("body")).toString().contains(name);
        });
    };
    if (korb) {
        QCOMPARE(calls(QStringLiteral("startOrder")), 1);
        QCOMPARE(calls(QStringLiteral("finishOrder")), call == QStringLiteral("finishOrder") ? 2 : 1);
        const QVariantMap sessions = FakeLab::shared().controlState(m_lab, QStringLiteral("korb_uploads")).toMap();
        QCOMPARE(sessions.size(), 1);
        const auto uploads = std::count_if(records.cbegin(), records.cend(), [](const QVariant &record) {
            return record.toMap().value(QStringLiteral("path")).toString().endsWith(QStringLiteral("/korb/upload"));
        });
        QCOMPARE(uploads, sessions.first().toMap().size());
        QVERIFY(upload()->finishedPage()->orderID()->text().toInt() >= 8000);
        return;
    }
    labHoldsOneOrderEachFileOnce();
}

// The order folder's place is taken by a file: the aborted page names the
// folder and why, nothing reaches the lab, and the cart stays.
void tst_OrderSendFaults::orderFolderThatCannotBeMade()
{
    dodiAtTheSummary(QStringLiteral("sendfolder"));
    if (QTest::currentTestFailed())
        return;
    const int rows = int(BRShoppingCart::sharedShoppingCart()->items().size());
    const QString folder = LMOrderFolder::path();
    QDir(folder).removeRecursively();
    QVERIFY(testsupport::writeFile(folder, "not a folder"));
    const QString failure = sendFromTheSummary(false);
    QVERIFY2(!failure.isEmpty(), "an order without its folder was reported finished");
    LMAbortedPage *aborted = upload()->abortedPage();
    QCOMPARE(page(), aborted);
    QCOMPARE(aborted->heading()->text(), QStringLiteral("Upload Failed"));
    QVERIFY2(aborted->message()->text().contains(folder), qPrintable(aborted->message()->text()));
    QVERIFY(!aborted->message()->text().contains(QStringLiteral("User aborted")));
    QVERIFY(aborted->tryAgainButton()->isHidden());
    QVERIFY(FakeLab::shared().orders(m_lab).isEmpty());
    QVERIFY(QDir().mkpath(m_folder));
    QVERIFY(wizard()->window()->grab().save(m_folder + QStringLiteral("/send-folder-failed.png")));
    click(aborted->closeButton());
    QVERIFY(idle());
    QCOMPARE(int(BRShoppingCart::sharedShoppingCart()->items().size()), rows);
}

QTEST_MAIN(tst_OrderSendFaults)
#include "tst_OrderSendFaults.moc"
