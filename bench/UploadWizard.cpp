// The wizard row of the upload bench: the order wizard on the cart tests'
// edition, its lab a scripted one for every step before the upload and the
// DODI protocol against the fake lab for the order's creation and upload.
#include "UploadOrder.h"

#include "OrderWizardSupport.h"
#include "StallWatch.h"

#include "order/LMDockProgress.h"
#include "order/LMOrderFolder.h"
#include "order/LMOrderUpload.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <unistd.h>

#include <vector>

namespace uploadbench {

namespace {

// The cart's order files are the bench's files, linked into the order
// folder; the order is declared and sent by the DODI protocol.
class WizardLab : public wizardtest::ScriptedOrderProtocol
{
public:
    void createOrderImagesForCart(BRShoppingCart *, const QString &folder, Error *error) override
    {
        for (const QString &name : names) {
            const QString from = source + u'/' + name, to = folder + u'/' + name;
            if (::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0
                && !QFile::copy(from, to)) {
                if (error)
                    *error = Error::withTexts(TMSErrorDomain, 2, "order file", "The bench could not link " + to);
                return;
            }
        }
        orderFolder = folder;
    }
    int createOrderForCart(BRShoppingCart *, Error *error) override
    {
        return declareOrder(dodi, controller, orderFolder, names, size, error) < 0 ? 1 : 0;
    }
    QVariant startUpload(TMSProtocolDelegate *delegate, Error *error) override
    {
        return dodi.startUpload(delegate, error);
    }
    void stopUpload(const QVariant &marker, Error *error) override { dodi.stopUpload(marker, error); }

    DODIProtocol dodi;
    QString controller, source, orderFolder;
    QStringList names;
    qint64 size = 0;
};

// The main thread's longest stall while it runs, and when the launcher's
// signals went out, to a tick of the stall watch.
class LauncherWatch
{
public:
    explicit LauncherWatch(const LMDockProgress *dock)
        : m_sent(dock->signalsSent()), m_stalls([this, dock] {
              for (; m_sent < dock->signalsSent(); ++m_sent)
                  m_signalTimes.push_back(m_since.nsecsElapsed());
          })
    {
        m_since.start();
    }
    double longestMs() const { return m_stalls.longestMs(); }
    // The most signals within any one second.
    int busiestSecond() const
    {
        int most = 0;
        for (size_t first = 0, last = 0; last < m_signalTimes.size(); ++last) {
            while (m_signalTimes[last] - m_signalTimes[first] >= 1'000'000'000)
                ++first;
            most = std::max(most, int(last - first + 1));
        }
        return most;
    }

private:
    int m_sent;
    QElapsedTimer m_since;
    std::vector<qint64> m_signalTimes;
    StallWatch m_stalls; // last: its ticks read the members above
};

} // namespace

WizardRun uploadWithWizard(const QString &controller, const QString &folder, const QStringList &names, qint64 size)
{
    WizardRun run;
    wizardtest::WizardFixture f;
    LMProtocolController::resetForTests();
    LMProtocolController::setProtocolFactory([](LMProtocolController::ProtocolKind) -> std::unique_ptr<TMSProtocol> {
        return std::make_unique<WizardLab>();
    });
    auto *lab = static_cast<WizardLab *>(LMProtocolController::sharedController()->networkProtocol());
    f.lab = lab;
    lab->controller = controller;
    lab->source = folder;
    lab->names = names;
    lab->size = size;
    LMOrderUpload upload(f.wizard.get());
    upload.setOverview(&f.finishing);
    f.wizard->setFinishing(&upload);
    if (!f.start()) {
        run.failure = QStringLiteral("the wizard did not open");
        return run;
    }
    // At the summary, as the step machine stands before the upload.
    f.wizard->displayView(upload.configureOverview());
    f.wizard->returnToStep(LMOrderControl::Step::UploadOrder);
    run.sessionBus = QDBusConnection::sessionBus().isConnected();

    QEventLoop ended;
    QObject::connect(&upload, &LMOrderUpload::stateChanged, &ended, [&] {
        if (upload.state() == LMOrderUpload::State::Finished || upload.state() == LMOrderUpload::State::Aborted)
            ended.quit();
    });
    const int signalsBefore = upload.dockProgress()->signalsSent();
    LauncherWatch watch(upload.dockProgress());
    QElapsedTimer timer;
    timer.start();
    upload.uploadAndOrder();
    ended.exec();
    run.seconds = double(timer.nsecsElapsed()) / 1e9;
    run.longestStallMs = watch.longestMs();
    run.launcherSignals = upload.dockProgress()->signalsSent() - signalsBefore;
    run.busiestSecond = watch.busiestSecond();
    run.ok = upload.state() == LMOrderUpload::State::Finished;
    if (!run.ok)
        run.failure = upload.abortedPage()->message()->text();

    f.wizard->window()->close();
    f.idle();
    return run;
}

} // namespace uploadbench
