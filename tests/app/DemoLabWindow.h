#pragma once

// The main window on a demo edition, its lab the shared fake lab, as the
// screens' end-to-end tests drive it: started in one language, its category
// buttons clicked, grabbed into the build folder's "screenshots".
#include <QtTest>

#include <QThreadPool>

#include "app/AppController.h"
#include "app/AppImageDisplay.h"
#include "app/AppStartup.h"
#include "browser/BRImageView.h"
#include "browser/LMImageDisplay.h"
#include "chrome/LMButton.h"
#include "chrome/LMButtonsView.h"
#include "core/BRPreferences.h"
#include "core/LMLocale.h"
#include "images/LMImageProviderFactory.h"
#include "images/LMPictureSources.h"
#include "model/cart/BRShoppingCart.h"
#include "model/printing/LMPrintsCutter.h"
#include "model/protocol/LMProductModel.h"
#include "model/protocol/LMProtocolController.h"
#include "platform/Bundle.h"
#include "platform/CredentialStore.h"
#include "support/FakeLab.h"
#include "support/TestSupport.h"
#include "support/UserInput.h"

#include "GrabbingPresenter.h"
#include "QuietServices.h"

class DemoLabWindow
{
public:
    // For initTestCase: the fake lab runs, the screenshot folder beside the
    // bundle exists, the lab's name for this test is picked.
    void prepare(const QString &labName)
    {
        QVERIFY2(FakeLab::shared().isRunning(), "the fake lab did not start");
        const QString bundle = qEnvironmentVariable("LUMARO_BUNDLE");
        QVERIFY(QFileInfo::exists(bundle));
        m_folder = QFileInfo(bundle).absolutePath() + QStringLiteral("/screenshots");
        QDir().mkpath(m_folder);
        m_lab = FakeLab::uniqueName(labName);
    }

    // The controller awake, its window shown at 1280 x 800, in a home of its own.
    void start(const QString &language, const QString &bundle, std::unique_ptr<AppServices> services = nullptr)
    {
        m_home = std::make_unique<TemporaryHome>();
        CredentialStore::setShared(std::make_unique<MemoryCredentialStore>());
        Bundle::setMainBundlePath(bundle);
        BRPreferences::resetForTests();
        LMLocale::resetForTests({language});
        // The cut options keep the titles of the language they were read in.
        LMPrintsCutter::resetForTests();
        LMProtocolController::resetForTests();
        LMProductModel::resetForTests();
        BRShoppingCart::resetForTests();
        AppStartup::registerLabProtocols();
        // The browser's picture sources, as the program registers them; the
        // edition's camera entry would start the real camera service.
        picturesources::registerPictureSources();
        LMImageProviderFactory::defaultFactory()->unregisterProviderClass(QStringLiteral("LMCameraDetection"));
        alerts = std::make_unique<GrabbingPresenter>(m_folder);
        AppScreens screens;
        screens.services = services ? std::move(services) : std::make_unique<QuietServices>();
        controller = std::make_unique<AppController>(std::move(screens));
        controller->mainWindow()->resize(1280, 800);
        QVERIFY(controller->awakeFromNib());
        controller->mainWindow()->show();
        QVERIFY(QTest::qWaitForWindowExposed(controller->mainWindow()));
    }

    // For cleanup: the window and everything shared forgotten.
    void stop()
    {
        controller.reset();
        alerts.reset();
        QThreadPool::globalInstance()->waitForDone();
        LMProductModel::resetForTests();
        LMProtocolController::resetForTests();
        LMProtocolController::setProtocolFactory(nullptr);
        BRShoppingCart::resetForTests();
        BRPreferences::resetForTests();
        LMLocale::resetForTests();
        m_home.reset();
    }

    void clickCategory(const QString &name)
    {
        const int index = controller->buttonIndexForName(name);
        for (LMButton *button : controller->buttonsView()->findChildren<LMButton *>()) {
            if (button->tag() == index && button->isVisible()) {
                QTest::mouseClick(button, Qt::LeftButton);
                QCoreApplication::processEvents();
                return;
            }
        }
        QFAIL(qPrintable(QStringLiteral("no button for ") + name));
    }

    // The category's button clicked where it shows, as a customer clicks it.
    void userClickCategory(const QString &name)
    {
        const int index = controller->buttonIndexForName(name);
        QVERIFY2(index >= 0, qPrintable(name));
        for (LMButton *button : controller->buttonsView()->findChildren<LMButton *>()) {
            if (button->tag() == index && button->isVisible()) {
                USER_CLICK(button);
                QCoreApplication::processEvents();
                return;
            }
        }
        QFAIL(qPrintable(QStringLiteral("no button for ") + name));
    }

    // The folder opened in the browser; its grid once it shows count pictures, else null.
    BRImageView *showFolder(const QString &folder, int count)
    {
        auto *sources = dynamic_cast<AppImageDisplay *>(controller->screens().imageDisplay.get());
        if (!sources || !sources->display())
            return nullptr;
        sources->display()->openPanelDidEnd(true, {folder});
        BRImageView *grid = controller->browserImageView();
        if (!grid || !QTest::qWaitFor([&] { return int(grid->images().size()) == count; }, 30000))
            return nullptr;
        return grid;
    }

    // Grabs widget to "screenshots/<name>.png", once the split view's animation is over.
    void save(QWidget *widget, const QString &name)
    {
        QCoreApplication::processEvents();
        QTest::qWait(400);
        QVERIFY(widget->grab().save(m_folder + u'/' + name + QStringLiteral(".png")));
    }

    const QString &screenshotFolder() const { return m_folder; }
    const QString &lab() const { return m_lab; }

    std::unique_ptr<GrabbingPresenter> alerts;
    std::unique_ptr<AppController> controller;

private:
    std::unique_ptr<TemporaryHome> m_home;
    QString m_folder;
    QString m_lab;
};
