// Orders that go wrong on the way to the lab, sent from the cart screen of
// the demo editions against the fake lab: a refused card, a cut or
// unanswered upload, a lost final reply, an abort, a closed window, a lab that
// forgot the order, quitting mid-upload, an order folder that cannot be made.
// The cart stays until its order is sent, and what can go out again does,
// each file stored once.
#include <QtTest>

#include <QElapsedTimer>
#include <QThreadPool>

#include "protocols/http/LMHTTPExchange.h"
#include "support/UserInput.h"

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
    void abortEndsAtOnceAndTryAgainSendsTheRest_data();
    void abortEndsAtOnceAndTryAgainSendsTheRest();
    void closeMidUploadThenOrderAgain();
    void labThatForgotTheOrderSaysToOrderAgain();
    void quittingDuringAStalledUploadEndsAtOnce();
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
    const QString failure = sendFromTheSummary(false);
    QVERIFY2(!failure.isEmpty(), "the cut upload was reported finished");
    QTest::qWait(200);
    QVERIFY(!filesBelow(LMOrderFolder::path()).isEmpty());
    QVERIFY(!BRShoppingCart::sharedShoppingCart()->isEmpty());
    QCOMPARE(upload()->abortedPage()->heading()->text(), QStringLiteral("Upload Failed"));
    tryAgainFinishes();
    labHoldsOneOrderEachFileOnce();
    QVERIFY(QTest::qWaitFor([] { return filesBelow(LMOrderFolder::path()).isEmpty(); }, 10000));
    QVERIFY(BRShoppingCart::sharedShoppingCart()->isEmpty());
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

void tst_OrderSendFaults::abortEndsAtOnceAndTryAgainSendsTheRest_data()
{
    QTest::addColumn<bool>("korb");
    QTest::newRow("DODI") << false;
    QTest::newRow("KORB") << true;
}

// The lab stops taking the upload: the page says it waits instead of a rate
// long gone; Abort ends the transfer at once, and "Try again" sends the rest
// of the same order once the lab reads on. The lab sees one order, each file
// once, and what was sent leaves the cart.
void tst_OrderSendFaults::abortEndsAtOnceAndTryAgainSendsTheRest()
{
    QFETCH(bool, korb);
    if (korb)
        korbAtTheSummary(QStringLiteral("sendabortk"), TMSShippingStorePickup,
                         {QStringLiteral("anna@example.org"), QStringLiteral("demo"), QString(), QString(), TMSPaymentInvoice});
    else
        dodiAtTheSummary(QStringLiteral("sendabort"));
    if (QTest::currentTestFailed())
        return;
    // The DODI lab stops reading the file; the KORB lab holds its reply.
    const QString hold = korb ? QStringLiteral("upload_pause_reply") : QStringLiteral("upload_pause_after");
    sendWhileTheLabHolds(hold, korb ? QVariant(true) : QVariant(1000));
    if (QTest::currentTestFailed())
        return;
    LMUploadPage *sending = upload()->uploadPage();
    QVERIFY(QDir().mkpath(m_folder));
    QVERIFY(wizard()->window()->grab().save(m_folder + QStringLiteral("/send-upload-waiting.png")));

    QElapsedTimer clock;
    clock.start();
    USER_CLICK(sending->abortButton());
    QVERIFY(QTest::qWaitFor([&] { return upload()->state() == LMOrderUpload::State::Aborted; }, 5000));
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    LMAbortedPage *aborted = upload()->abortedPage();
    QCOMPARE(page(), aborted);
    QCOMPARE(aborted->message()->text(),
             QStringLiteral("The upload was aborted. Click Try Again to send the rest of the order, or Close to cancel it."));
    QVERIFY(aborted->tryAgainButton()->isVisible());
    QVERIFY(wizard()->window()->grab().save(m_folder + QStringLiteral("/send-aborted.png")));

    // Bytes already in flight may still reach the lab once it reads on: the
    // held upload ends there (stored or cut) before the rest is sent.
    const auto receipts = [this] {
        return FakeLab::shared().controlState(m_lab, QStringLiteral("upload_receipts")).toMap().value(QStringLiteral("receipts")).toList().size();
    };
    const qsizetype before = receipts();
    QVERIFY(FakeLab::shared().setSwitches(m_lab, {{hold, QVariant()}}));
    if (!korb)
        QVERIFY(QTest::qWaitFor([&] { return receipts() > before; }, 10000));
    USER_CLICK(aborted->tryAgainButton());
    QVERIFY2(ends(), qPrintable(aborted->message()->text()));
    if (korb) {
        QCOMPARE(callsTo(QStringLiteral("finishOrder")), 1);
        korbLabHoldsOneOrderEachFileOnce();
    } else {
        labHoldsOneOrderEachFileOnce();
    }
    closeWithTheCartSent();
}

// The window closed while the lab holds the upload: the lab is told the
// order is aborted, the cart keeps what was not sent, and ordering again
// sends a new order that finishes.
void tst_OrderSendFaults::closeMidUploadThenOrderAgain()
{
    dodiAtTheSummary(QStringLiteral("sendclose"));
    if (QTest::currentTestFailed())
        return;
    sendWhileTheLabHolds(QStringLiteral("upload_pause_after"), 1000);
    if (QTest::currentTestFailed())
        return;
    wizard()->window()->close();
    QVERIFY(idle());
    QCOMPARE(upload()->state(), LMOrderUpload::State::Idle);
    QVERIFY(QTest::qWaitFor([&] {
        return FakeLab::shared().orders(m_lab).first().toMap().value(QStringLiteral("finished")).toString()
            == QStringLiteral("abort");
    }, 10000));
    QVERIFY(FakeLab::shared().setSwitches(m_lab, {{QStringLiteral("upload_pause_after"), QVariant()}}));
    QVERIFY(!BRShoppingCart::sharedShoppingCart()->isEmpty());

    orderToTheSummary({QStringLiteral("anna@example.org"), QStringLiteral("kiwi-7"), QString(), QString(), TMSPaymentCreditCard});
    if (QTest::currentTestFailed())
        return;
    const QString failure = sendFromTheSummary(false);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    const QVariantMap orders = FakeLab::shared().orders(m_lab);
    QCOMPARE(orders.size(), 2);
    QCOMPARE(orders.last().toMap().value(QStringLiteral("finished")).toString(), QStringLiteral("normal"));
}

// After an abort the lab no longer knows the session (as after its
// restart): trying again shows the lab's words and that only a new order can
// go out, never a text key; a new order then goes out whole.
void tst_OrderSendFaults::labThatForgotTheOrderSaysToOrderAgain()
{
    dodiAtTheSummary(QStringLiteral("sendforgot"));
    if (QTest::currentTestFailed())
        return;
    sendWhileTheLabHolds(QStringLiteral("upload_pause_after"), 1000);
    if (QTest::currentTestFailed())
        return;
    USER_CLICK(upload()->uploadPage()->abortButton());
    QVERIFY(QTest::qWaitFor([&] { return upload()->state() == LMOrderUpload::State::Aborted; }, 5000));
    QVERIFY(FakeLab::shared().setSwitches(m_lab, {{QStringLiteral("upload_pause_after"), QVariant()}}));
    auto *dodi = dynamic_cast<DODIProtocol *>(LMProtocolController::sharedController()->networkProtocol());
    QVERIFY(dodi);
    Error ended;
    dodi->core().endsession_request(false, &ended);

    LMAbortedPage *aborted = upload()->abortedPage();
    USER_CLICK(aborted->tryAgainButton());
    QVERIFY(QTest::qWaitFor([&] { return upload()->state() == LMOrderUpload::State::Aborted; }, 30000));
    const QString message = aborted->message()->text();
    QVERIFY2(!message.contains(QStringLiteral("DODIError")) && !message.contains(QStringLiteral("msg")), qPrintable(message));
    // The edition's words for the lab's code.
    QVERIFY2(message.startsWith(QStringLiteral("The session with the lab has ended.")), qPrintable(message));
    QVERIFY2(message.endsWith(QStringLiteral("Close this window and order again: the whole order is then sent anew.")),
             qPrintable(message));
    QVERIFY(aborted->tryAgainButton()->isHidden());
    QVERIFY(wizard()->window()->grab().save(m_folder + QStringLiteral("/send-lab-forgot.png")));
    USER_CLICK(aborted->closeButton());
    QVERIFY(idle());

    orderToTheSummary({QStringLiteral("anna@example.org"), QStringLiteral("kiwi-7"), QString(), QString(), TMSPaymentCreditCard});
    if (QTest::currentTestFailed())
        return;
    const QString failure = sendFromTheSummary(false);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QCOMPARE(FakeLab::shared().orders(m_lab).last().toMap().value(QStringLiteral("finished")).toString(),
             QStringLiteral("normal"));
}

// Quitting while the lab holds an upload and answers nothing else: the
// transfer and every exchange still queued end at once, so the process is
// not kept alive after its windows are gone.
void tst_OrderSendFaults::quittingDuringAStalledUploadEndsAtOnce()
{
    dodiAtTheSummary(QStringLiteral("sendquit"));
    if (QTest::currentTestFailed())
        return;
    sendWhileTheLabHolds(QStringLiteral("upload_pause_after"), 1000);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(FakeLab::shared().setSwitches(m_lab, {{QStringLiteral("silent"), true}}));
    const auto cleanUp = qScopeGuard([this] {
        LMHTTPExchange::resetCancelAllForTests();
        FakeLab::shared().setSwitches(m_lab, {{QStringLiteral("silent"), QVariant()}, {QStringLiteral("upload_pause_after"), QVariant()}});
    });

    QElapsedTimer clock;
    clock.start();
    m_controller->applicationWillTerminate();
    m_alerts.reset();
    m_controller.reset();
    QVERIFY(QThreadPool::globalInstance()->waitForDone(1000));
    // The protocol goes as at the end of the run, joining its upload thread.
    LMProtocolController::resetForTests();
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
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

    if (korb) {
        QCOMPARE(callsTo(QStringLiteral("finishOrder")), call == QStringLiteral("finishOrder") ? 2 : 1);
        korbLabHoldsOneOrderEachFileOnce();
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
