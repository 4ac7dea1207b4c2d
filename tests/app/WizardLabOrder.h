#pragma once

// The cart screen's order sent as a customer sends it: by mail and uploaded,
// the cart screen's order button, the wizard's pages from the log-in to the
// summary, the upload to the fake lab. The lab's new order then holds each
// declared file as the order folder has it, byte for byte.
#include <QtTest>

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
#include "support/FakeLab.h"

#include "DemoLabOrder.h"
#include "DemoLabWindow.h"
#include "OrderWizardWalk.h"

namespace wizardorder {

// Orders the cart shown; images counts the order images (JPEG files) the lab received.
inline void orderTheCart(DemoLabWindow &window, int *images)
{
    *images = -1;
    AppController *controller = window.controller.get();
    QCOMPARE(controller->displayMode(), int(AppController::ShoppingCart));
    auto *dodi = dynamic_cast<DODIProtocol *>(LMProtocolController::sharedController()->networkProtocol());
    QVERIFY2(dodi, "the demo edition talks DODI");
    dodi->core().setControllerURL(FakeLab::controllerURL(FakeLab::shared().http(), window.lab()));
    BRPreferences::preferences()->setValue(true, LMOrderFolder::KeepFilesKey);
    window.alerts->alerts.clear();
    const QStringList ordersBefore = FakeLab::shared().orders(window.lab()).keys();

    auto *cart = static_cast<CartDisplayAdapter *>(controller->screens().cartDisplay.get());
    ShoppingCartDisplay *screen = cart->display();
    orderwizard::choose(screen->transferField(), int(ShoppingCartDisplay::Online));
    if (screen->shippingList()->count() > 0)
        orderwizard::choose(screen->shippingList(), int(TMSShippingMail));
    orderwizard::click(screen->orderButton());
    auto *wizard = static_cast<NewOrderController *>(cart->wizard());
    QVERIFY(QTest::qWaitFor([&] { return wizard->window() && wizard->window()->isVisible(); }, 30000));
    QVERIFY(orderwizard::idle(wizard));
    QCOMPARE(orderwizard::currentPage(wizard), static_cast<QWidget *>(wizard->loginPage()));
    orderwizard::walkToTheSummary(wizard, *window.alerts,
                                  {QStringLiteral("anna@example.org"), QStringLiteral("kiwi-7"), QString(), QString(),
                                   TMSPaymentCreditCard});
    if (QTest::currentTestFailed())
        return;
    orderwizard::click(wizard->overviewPage()->nextButton());
    auto *upload = dynamic_cast<LMOrderUpload *>(cart->finishing());
    QVERIFY(upload);
    QVERIFY(QTest::qWaitFor([&] {
        return upload->state() == LMOrderUpload::State::Finished || upload->state() == LMOrderUpload::State::Aborted;
    }, 240000));
    QVERIFY2(upload->state() == LMOrderUpload::State::Finished,
             qPrintable(upload->abortedPage()->heading()->text() + u' ' + upload->abortedPage()->message()->text()));

    const QVariantMap orders = FakeLab::shared().orders(window.lab());
    QCOMPARE(orders.size(), ordersBefore.size() + 1);
    QVariantMap order;
    for (auto it = orders.cbegin(); it != orders.cend(); ++it)
        if (!ordersBefore.contains(it.key()))
            order = it.value().toMap();
    QCOMPARE(order.value(QStringLiteral("finished")).toString(), QStringLiteral("normal"));
    const QVariantMap received = order.value(QStringLiteral("received")).toMap();
    int jpegs = 0;
    for (const QVariant &name : order.value(QStringLiteral("files")).toList()) {
        const QString file = LMOrderFolder::path() + u'/' + name.toString();
        QVERIFY2(QFile::exists(file), qPrintable(file));
        QCOMPARE(received.value(name.toString()).toMap().value(QStringLiteral("sha256")).toString(),
                 demolaborder::sha256(testsupport::readFile(file)));
        jpegs += name.toString().endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive) ? 1 : 0;
    }
    orderwizard::click(upload->finishedPage()->closeButton());
    QVERIFY(QTest::qWaitFor([&] { return !wizard->window()->isVisible(); }, 10000));
    *images = jpegs;
}

} // namespace wizardorder
