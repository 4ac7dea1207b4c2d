#pragma once

// The cart screen's order sent as a customer sends it: uploaded, the cart
// screen's order button, the wizard's pages from the log-in to the
// summary, the upload to the fake lab. The lab's new order then holds each
// declared file as the order folder has it, byte for byte.
#include <QtTest>

#include <QDirIterator>

#include "app/AppController.h"
#include "app/CartDisplayAdapter.h"
#include "chrome/LMMainButton.h"
#include "chrome/LMPopUpButton.h"
#include "core/BRPreferences.h"
#include "model/protocol/LMProtocolController.h"
#include "order/LMAbortedPage.h"
#include "order/LMFinishedPage.h"
#include "order/LMOrderFolder.h"
#include "order/LMOrderUpload.h"
#include "order/LMOverviewPage.h"
#include "order/ShoppingCartDisplay.h"
#include "protocols/dodi/DODICore.h"
#include "protocols/dodi/DODIProtocol.h"
#include "protocols/korb/KORBProtocol.h"
#include "support/FakeLab.h"

#include "DemoLabOrder.h"
#include "DemoLabWindow.h"
#include "OrderWizardWalk.h"

namespace wizardorder {

// Orders the cart shown: sent by mail and paid by card at a DODI lab, picked
// up at the edition's store and paid by invoice at a KORB lab. images counts
// the order images (JPEG files) the lab received; labFiles, when given, takes
// each received file's name and where the lab keeps it.
inline void orderTheCart(DemoLabWindow &window, int *images, QMap<QString, QString> *labFiles = nullptr)
{
    *images = -1;
    AppController *controller = window.controller.get();
    QCOMPARE(controller->displayMode(), int(AppController::ShoppingCart));
    auto *dodi = dynamic_cast<DODIProtocol *>(LMProtocolController::sharedController()->networkProtocol());
    const bool korb = dynamic_cast<KORBProtocol *>(LMProtocolController::sharedController()->networkProtocol());
    QVERIFY2(dodi || korb, "the demo edition talks DODI or KORB");
    if (dodi)
        dodi->core().setControllerURL(FakeLab::controllerURL(FakeLab::shared().http(), window.lab()));
    BRPreferences::preferences()->setValue(true, LMOrderFolder::KeepFilesKey);
    window.alerts->alerts.clear();
    const QStringList ordersBefore = FakeLab::shared().orders(window.lab()).keys();
    const QStringList sessionsBefore =
        FakeLab::shared().controlState(window.lab(), QStringLiteral("korb_uploads")).toMap().keys();

    auto *cart = static_cast<CartDisplayAdapter *>(controller->screens().cartDisplay.get());
    ShoppingCartDisplay *screen = cart->display();
    orderwizard::choose(screen->transferField(), int(ShoppingCartDisplay::Online));
    const int shipping = korb ? int(TMSShippingStorePickup) : int(TMSShippingMail);
    if (screen->shippingList()->count() > 0)
        orderwizard::choose(screen->shippingList(), shipping);
    orderwizard::click(screen->orderButton());
    auto *wizard = static_cast<NewOrderController *>(cart->wizard());
    QVERIFY(QTest::qWaitFor([&] { return wizard->window() && wizard->window()->isVisible(); }, 30000));
    QVERIFY(orderwizard::idle(wizard));
    QCOMPARE(orderwizard::currentPage(wizard), static_cast<QWidget *>(wizard->loginPage()));
    const orderwizard::Customer customer =
        korb ? orderwizard::Customer{QStringLiteral("anna@example.org"), QStringLiteral("demo"), QString(), QString(),
                                     TMSPaymentInvoice}
             : orderwizard::Customer{QStringLiteral("anna@example.org"), QStringLiteral("kiwi-7"), QString(), QString(),
                                     TMSPaymentCreditCard};
    orderwizard::walkToTheSummary(wizard, *window.alerts, customer);
    if (QTest::currentTestFailed())
        return;
    orderwizard::click(wizard->overviewPage()->nextButton());
    auto *upload = dynamic_cast<LMOrderUpload *>(cart->finishing());
    orderwizard::uploadFinishes(upload);
    if (QTest::currentTestFailed())
        return;

    // name -> what the lab keeps of it ("path", "sha256" at a DODI lab).
    QVariantMap received;
    if (korb) {
        const QVariantMap sessions = FakeLab::shared().controlState(window.lab(), QStringLiteral("korb_uploads")).toMap();
        QCOMPARE(sessions.size(), sessionsBefore.size() + 1);
        for (auto it = sessions.cbegin(); it != sessions.cend(); ++it)
            if (!sessionsBefore.contains(it.key()))
                received = it.value().toMap();
    } else {
        const QVariantMap orders = FakeLab::shared().orders(window.lab());
        QCOMPARE(orders.size(), ordersBefore.size() + 1);
        QVariantMap order;
        for (auto it = orders.cbegin(); it != orders.cend(); ++it)
            if (!ordersBefore.contains(it.key()))
                order = it.value().toMap();
        QCOMPARE(order.value(QStringLiteral("finished")).toString(), QStringLiteral("normal"));
        received = order.value(QStringLiteral("received")).toMap();
        QCOMPARE(received.size(), order.value(QStringLiteral("files")).toList().size());
    }
    QVERIFY(!received.isEmpty());
    // Each file as the order folder has it, byte for byte.
    const QDir orderFolder(LMOrderFolder::path());
    int jpegs = 0;
    for (auto it = received.cbegin(); it != received.cend(); ++it) {
        const QString labPath = it.value().toMap().value(QStringLiteral("path")).toString();
        QString local = orderFolder.filePath(it.key());
        for (QDirIterator files(orderFolder.path(), QDir::Files, QDirIterator::Subdirectories);
             !QFileInfo::exists(local) && files.hasNext();)
            if (const QString path = files.next(); QFileInfo(path).fileName() == it.key())
                local = path;
        QVERIFY2(QFile::exists(local), qPrintable(local));
        QCOMPARE(demolaborder::sha256(testsupport::readFile(labPath)), demolaborder::sha256(testsupport::readFile(local)));
        jpegs += it.key().endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive) ? 1 : 0;
        if (labFiles)
            labFiles->insert(it.key(), labPath);
    }
    orderwizard::click(upload->finishedPage()->closeButton());
    QVERIFY(QTest::qWaitFor([&] { return !wizard->window()->isVisible(); }, 10000));
    *images = jpegs;
}

} // namespace wizardorder
