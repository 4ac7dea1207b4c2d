#include "order/LMOrderUpload.h"

#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QImage>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

#include "core/BRBundleKeys.h"
#include "core/BRPreferences.h"
#include "helpers/LMAlertPresenter.h"
#include "helpers/LMFileCrypter.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "model/cart/BRPrintsCartItem.h"
#include "model/cart/BRShoppingCart.h"
#include "model/protocol/TMSProtocol.h"
#include "model/protocol/TMSProtocolError.h"
#include "order/LMAbortedPage.h"
#include "order/LMBurnSetupDialog.h"
#include "order/LMDiscBurner.h"
#include "order/LMDockProgress.h"
#include "order/LMFinishedPage.h"
#include "order/LMFinishedTexts.h"
#include "order/LMInfoWriter.h"
#include "order/LMOrderFolder.h"
#include "order/LMOrderHost.h"
#include "order/LMOrderWindow.h"
#include "order/LMPaymentPage.h"
#include "order/LMUploadFigures.h"
#include "order/LMUploadPage.h"
#include "order/NewOrderController.h"
#include "order/ShoppingCartDisplay.h"
#include "platform/Error.h"
#include "platform/MainThread.h"

namespace {

constexpr int kUploadStoppedByUser = 1;
constexpr int kUploadCardRefused = 613;
constexpr int kUploadNoReply = 1000;
const QString kUploadCD = QStringLiteral("CD");
// Seconds between two updates of the rate and time left.
constexpr double kFiguresInterval = 0.1;
// Seconds without a byte moving after which the figures give way to a
// waiting text: a rate and a time left from before would be a lie by then.
constexpr double kStalledAfter = 3;

QString uploadText(const char *key)
{
    return LMLocalizedString(QString::fromLatin1(key));
}

// Removes what went to the lab: the designed items and the pictures of the
// prints marked to order; a prints format nothing was ordered from stays.
void removeOrderedItems(BRShoppingCart &cart)
{
    const BRCartItemList items = cart.items();
    for (const BRCartItemPtr &item : items)
        cart.removeItem(item);
    const QList<BRPrintsCartItemPtr> prints = cart.prints();
    for (const BRPrintsCartItemPtr &item : prints)
        if (item->willOrder())
            cart.removeItem(item);
    cart.setIsModified(false);
}

// An error's title and its reason read as two sentences: most titles carry
// no full stop of their own.
QString titleAndReason(const Error &error)
{
    QString title = error.localizedDescription().trimmed();
    const QString reason = error.localizedRecoverySuggestion().trimmed();
    if (reason.isEmpty())
        return title;
    if (!title.isEmpty() && !QStringLiteral(".!?:…").contains(title.back()))
        title += u'.';
    return title.isEmpty() ? reason : title + u' ' + reason;
}

// What the lab's error says, never a text key: the words the error carries
// (the lab's own, or what was wrong with its reply), else the edition's
// words for its code, else that the lab refused with that code.
QString labErrorMessage(const Error &error)
{
    if (error.userInfo().contains(Error::LocalizedDescriptionKey))
        return titleAndReason(error);
    if (TMSProtocolErrors::isShortMessage(error))
        return QStringLiteral("%1 %2").arg(uploadText("msgAnErrorOccured"),
                                           TMSProtocolErrors::localizedDescriptionString(error));
    return titleAndReason(error);
}

// What the customer can know of an order the lab may have completed without
// saying so: its number, and that the lab's mail tells.
QString unconfirmedOrderMessage(const QString &orderNumber, bool canTryAgain)
{
    QString message =
        orderNumber.isEmpty()
            ? uploadText("The lab did not answer when the order was to be completed, so Lumaro cannot tell whether the "
                         "lab has taken it.")
            // One literal: the translations are checked against the keys as the source spells them.
            : LMLocalizedString(
                  QStringLiteral("The lab did not answer when order %@ was to be completed, so Lumaro cannot tell whether the lab has taken it."),
                  orderNumber);
    message += u' ' + uploadText("The lab's confirmation mail tells you: once it arrives, the order is placed. If none "
                                 "arrives, please ask the lab about this order. Until you know, please do not order these "
                                 "pictures again.");
    if (canTryAgain)
        message += u' ' + uploadText("Click Try Again to ask the lab once more to complete this same order.");
    return message;
}

double uploadNow()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// The customer's address as the summary would show it, for when no summary says.
QString uploadAddressOf(const QVariantMap &user)
{
    const auto value = [&user](const char *key) { return user.value(QString::fromLatin1(key)).toString().trimmed(); };
    QStringList lines;
    for (const QString &line : {value("company_name"), (value("firstname") + u' ' + value("lastname")).trimmed(),
                                value("street"), (value("zip") + u' ' + value("city")).trimmed()})
        if (!line.isEmpty())
            lines << line;
    return lines.join(u'\n');
}

} // namespace

LMOrderUpload::LMOrderUpload(NewOrderController *wizard, QObject *parent)
    : QObject(parent), m_wizard(wizard), m_clock(uploadNow), m_dock(new LMDockProgress(this)),
      m_stallCheck(new QTimer(this)), m_barsCatchUp(new QTimer(this)),
      m_cancel(std::make_shared<std::atomic<bool>>(false))
{
    m_barsCatchUp->setSingleShot(true);
    connect(m_barsCatchUp, &QTimer::timeout, this, [this] {
        m_barsShownAt = m_clock();
        barsValue(m_barsPending);
    });
    m_stallCheck->setInterval(1000);
    connect(m_stallCheck, &QTimer::timeout, this, &LMOrderUpload::checkForStall);
}

LMOrderUpload::~LMOrderUpload()
{
    if (m_uploadThread.isEmpty() || !m_wizard || !m_wizard->protocol())
        return;
    m_wizard->protocol()->stopUpload(m_uploadThread, nullptr);
}

QWidget *LMOrderUpload::configureOverview()
{
    QWidget *page = m_overview ? m_overview->configureOverview() : nullptr;
    m_summaryPage = page;
    return page;
}

void LMOrderUpload::setState(State state)
{
    m_state = state;
    emit stateChanged();
}

void LMOrderUpload::makePages()
{
    LMOrderWindow *window = m_wizard->window();
    if (m_uploadPage && m_uploadPage->window() == window)
        return;
    m_uploadPage = new LMUploadPage(window);
    m_finishedPage = new LMFinishedPage(window);
    m_abortedPage = new LMAbortedPage(window);
    connect(m_uploadPage->abortButton(), &QPushButton::clicked, this, &LMOrderUpload::uploadAbort);
    connect(m_finishedPage->confirmationButton(), &QPushButton::clicked, this, &LMOrderUpload::showConfirmation);
    connect(m_finishedPage->closeButton(), &QPushButton::clicked, this, &LMOrderUpload::uploadClose);
    connect(m_abortedPage->closeButton(), &QPushButton::clicked, this, &LMOrderUpload::uploadClose);
    connect(m_abortedPage->tryAgainButton(), &QPushButton::clicked, this, &LMOrderUpload::tryAgain);
    connect(window, &LMOrderWindow::windowWillClose, this, &LMOrderUpload::windowClosing);
}

// ---- Starting

void LMOrderUpload::uploadAndOrder()
{
    LMOrderWindow *window = m_wizard->window();
    if (!window || !m_wizard->protocol()) {
        LMLogError("no order window or lab to send the order with");
        return;
    }
    if (!m_summaryPage || m_summaryPage->window() != window)
        m_summaryPage = window->currentPage();
    m_active = true;
    m_formPaymentAborted = false;
    m_orderMade = false;
    m_resumed = false;
    m_unconfirmedOrder.reset();
    m_cancel = std::make_shared<std::atomic<bool>>(false);
    m_wizard->setAddressData();
    m_wizard->setPaymentData();
    // The order's files are written and the order made on the worker while
    // the page is built: what the worker reports comes after it.
    uploadAndOrderThread();
    makePages();
    const QString icon = m_wizard->interfaceInformation().value(QStringLiteral("uploadBackground")).toString();
    m_uploadPage->setIconPath(icon);
    m_uploadPage->clearPreview();
    m_uploadPage->figures()->clear();
    updateUploadStatus(QString());
    m_uploadPage->abortButton()->setEnabled(true);
    m_uploadPage->abortButton()->setText(LMLocalizedString(QStringLiteral("Abort")));
    m_wizard->displayView(m_uploadPage);
    m_dock->setWindow(window);
    barsRange(100);
    barsIndeterminate(true);
    barsVisible(true);
    m_startTimeInterval = 0;
    updateUploadStatus(uploadText(m_wizard->flags().cdOrder ? "Preparing CD..." : "Preparing upload..."));
    setState(State::Preparing);
}

void LMOrderUpload::uploadAndOrderThread()
{
    TMSProtocol *lab = m_wizard->protocol();
    const LMOrderTypes::Flags flags = m_wizard->flags();
    const bool createsOrder = flags.onlineOrder || flags.onlineCDOrder || flags.onlineOrderWithExternalProcessing;
    const bool disc = lab->isCDOrder();
    const std::shared_ptr<std::atomic<bool>> cancel = m_cancel;
    QPointer<LMOrderUpload> self(this);
    // Behind the wizard's other exchanges with the lab, so that closing the
    // window ends the session only after this.
    m_wizard->runWork([self, lab, createsOrder, disc, cancel]() -> std::function<void()> {
        Error error;
        bool pickupOffered = false;
        const QString folder = LMOrderFolder::path();
        if (LMOrderFolder::prepare(disc, &error)) {
            lab->createOrderImagesForCart(BRShoppingCart::sharedShoppingCart(), folder, &error);
            // Abort while the pictures were written: nothing is declared.
            if (error.isNull() && *cancel)
                error = Error(TMSErrorDomain, kUploadStoppedByUser);
            if (error.isNull()) {
                if (!disc && self)
                    platform::invokeQueued(self, [self] {
                        if (self)
                            self->updateUploadStatus(uploadText("Sending order information..."));
                    });
                if (createsOrder) {
                    lab->createOrderForCart(BRShoppingCart::sharedShoppingCart(), &error);
                } else {
                    LMLogWarn("creating order.xml for cd offline order...");
                    lab->createOrderXMLForCDOrderWithCart(BRShoppingCart::sharedShoppingCart(), folder, QVariant(), &error);
                    LMLogWarn("...done.");
                }
            }
            if (error.isNull()) {
                const QVariantList methods =
                    lab->availableShippingMethodsForCart(BRShoppingCart::sharedShoppingCart()).value_or(QVariantList());
                pickupOffered = std::any_of(methods.cbegin(), methods.cend(), [](const QVariant &m) { return m.toInt() == 0; });
            }
        }
        return [self, error, pickupOffered] {
            if (self) {
                self->m_storePickupOffered = pickupOffered;
                self->uploadAndOrderFinishedWithError(error);
            }
        };
    });
}

void LMOrderUpload::uploadAndOrderFinishedWithError(const Error &error)
{
    if (!m_active)
        return;
    if (error.code() == kUploadCardRefused) {
        barsVisible(false);
        setState(State::Idle);
        m_wizard->paymentPage()->paymentError()->setText(uploadText("Invalid Credit Card Data"));
        m_wizard->returnToStep(LMOrderControl::Step::SelectPaymentMethod);
        m_wizard->displayView(m_wizard->paymentPage());
        return;
    }
    if (!error.isNull()) {
        protocolUploadFinishedSuccessfully(false, &error, QStringLiteral("Done"));
        return;
    }
    m_orderMade = true;
    // A cancel that came after the last call: the order exists but is not sent.
    if (*m_cancel) {
        const Error stopped(TMSErrorDomain, kUploadStoppedByUser);
        protocolUploadFinishedSuccessfully(false, &stopped, QVariant());
        return;
    }
    startTransfer();
}

void LMOrderUpload::startTransfer()
{
    m_uploadPage->abortButton()->setEnabled(true);
    const auto barsFromZero = [this] {
        barsIndeterminate(false);
        barsRange(100);
        barsValue(0);
    };
    m_uploadThread.clear();
    const LMOrderTypes::Flags flags = m_wizard->flags();
    if ((flags.cdOrder && flags.pickup) || flags.offlineCDOrder) {
        barsFromZero();
        m_uploadThread = kUploadCD;
        setState(State::Transferring);
        burnCDOrder();
        return;
    }
    LMLogWarn("upload thread");
    Error error;
    // The transfer starts before the bars are drawn: its reports queue behind them.
    const QVariant marker = m_wizard->protocol()->startUpload(this, &error);
    barsFromZero();
    if (!error.isNull()) {
        protocolUploadFinishedSuccessfully(false, &error, QStringLiteral("Done"));
        return;
    }
    m_uploadThread = marker.isValid() ? marker.toString() : QStringLiteral("upload");
    m_startTimeInterval = 0;
    m_figuresShownAt = 0;
    m_barsShownAt = 0;
    m_lastProgressAt = m_clock();
    m_stallCheck->start();
    setState(State::Transferring);
}

void LMOrderUpload::checkForStall()
{
    if (m_state != State::Transferring || m_uploadThread == kUploadCD) {
        m_stallCheck->stop();
        return;
    }
    if (m_clock() - m_lastProgressAt >= kStalledAfter)
        m_uploadPage->figures()->setText(uploadText("Waiting for the lab to respond..."));
}

void LMOrderUpload::updateUploadStatus(const QString &text)
{
    if (m_uploadPage)
        m_uploadPage->info()->setText(text);
}

// ---- Progress

void LMOrderUpload::protocolUploadStartedForImage(const QVariantMap &image)
{
    if (!m_active || !m_uploadPage)
        return;
    m_lastProgressAt = m_clock();
    updateUploadStatus(QString());
    loadPreview(image.value(QStringLiteral("path")).toString());
}

void LMOrderUpload::loadPreview(const QString &path)
{
    // Pictures are read off the main thread, one at a time: a fast upload
    // names its files quicker than they are read, and a read of every one
    // would take the cores the transfer needs. Only the newest is shown.
    if (m_previewLoading) {
        m_pendingPreview = path;
        return;
    }
    m_previewLoading = true;
    const int request = ++m_previewRequest;
    auto *watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, request, path] {
        const QImage image = watcher->result();
        watcher->deleteLater();
        m_previewLoading = false;
        if (!m_pendingPreview.isEmpty()) {
            loadPreview(std::exchange(m_pendingPreview, QString()));
            return;
        }
        if (request != m_previewRequest || !m_uploadPage)
            return;
        if (image.isNull()) {
            LMLogWarn("Can't show preview for: %@", QFileInfo(path).fileName());
            return;
        }
        m_uploadPage->setPreview(image);
    });
    watcher->setFuture(QtConcurrent::run([path] {
        // Decoded at twice the page's side: a sharp preview on a high-density
        // screen, without the read of a whole large picture.
        return cryptography::previewWithContentsOfEncryptedPrivateFile(path, 440);
    }));
}

void LMOrderUpload::protocolUploadReachedKiloBytes(qint64 bytes, double percent)
{
    if (!m_active || m_state != State::Transferring)
        return;
    const double now = m_clock();
    m_lastProgressAt = now;
    if (m_startTimeInterval == 0) {
        m_startTimeInterval = now;
    } else if (now - m_figuresShownAt < kFiguresInterval) {
        // The transport reports every few kilobytes; figures changing faster
        // cannot be read, and laying them out each time slows the transfer.
    } else if (const std::optional<LMUploadFigures> figures =
                   LMUploadFigures::figures(m_startTimeInterval, now, bytes, percent)) {
        m_figuresShownAt = now;
        m_uploadPage->figures()->setText(figures->text());
        LMLOG(LMLog::Debug, "%@", figures->logLine(bytes, percent));
    }
    barsProgress(std::clamp(percent, 0.0, 100.0), now);
}

// ---- Form payment

void LMOrderUpload::protocolNeedsFormPayment()
{
    TMSProtocol *lab = m_wizard->protocol();
    if (!m_active || !lab || !lab->formBasedPayment(lab->paymentType()))
        return;
    const QString title = uploadText("msgFormBasedPaymentTitle");
    while (true) {
        m_wizard->openBrowser();
        LMAlert inform;
        inform.title = title;
        inform.message = uploadText("msgFormBasedPaymentInformalMessage");
        inform.defaultButton = uploadText("msgFormBasedPaymentOkButton");
        LMAlertPresenter::shared()->run(inform);
        // Asking the lab runs on the worker; the window stays live meanwhile.
        bool paid = false;
        Error error;
        QEventLoop loop;
        // A window closed meanwhile drops the answer: the wait ends with it.
        connect(m_wizard->window(), &LMOrderWindow::windowWillClose, &loop, &QEventLoop::quit);
        m_wizard->runWork([lab, &paid, &error, &loop]() -> std::function<void()> {
            Error asked;
            const bool made = lab->formBasedPaymentMadeForOrder(&asked);
            return [&paid, &error, &loop, made, asked] {
                paid = made;
                error = asked;
                loop.quit();
            };
        });
        loop.exec();
        if (!m_active)
            return;
        if (paid)
            return;
        LMAlert failed;
        failed.title = title;
        failed.message = QStringLiteral("%1 %2").arg(uploadText("msgFormBasedPaymentFailMessage"),
                                                      error.localizedRecoverySuggestion());
        failed.defaultButton = uploadText("msgFormBasedPaymentRetryButton");
        failed.alternateButton = uploadText("msgFormBasedPaymentAbortButton");
        if (LMAlertPresenter::shared()->run(failed) == LMAlertButton::Default)
            continue;
        // Stopped before answering, so that the waiting upload never finishes the order unpaid.
        m_formPaymentAborted = true;
        lab->stopUpload(m_uploadThread, nullptr);
        m_wizard->returnToStep(LMOrderControl::Step::ShowSummary);
        barsVisible(false);
        if (m_summaryPage)
            m_wizard->displayView(m_summaryPage);
        return;
    }
}

// ---- The result

void LMOrderUpload::protocolUploadFinishedSuccessfully(bool success, const Error *error, const QVariant &info)
{
    if (!m_active)
        return;
    m_stallCheck->stop();
    barsVisible(false);
    m_uploadPage->figures()->clear();
    const LMOrderTypes::Flags flags = m_wizard->flags();
    if (!success) {
        m_uploadThread.clear();
        if (m_formPaymentAborted && error && error->code() == kUploadStoppedByUser) {
            // The customer chose to go back to the summary; it stays.
            m_formPaymentAborted = false;
            setState(State::Idle);
            return;
        }
        showAborted(error, info);
        return;
    }
    const QVariantMap infoMap = info.toMap();
    const bool burnResult = infoMap.value(QStringLiteral("orderID")).toString() == kUploadCD;
    if (flags.onlineCDOrder && !burnResult && info.typeId() != QMetaType::QVariantMap) {
        writeDiscDescriptionThenBurn(info.toString());
        return;
    }
    showFinished(info);
}

void LMOrderUpload::showAborted(const Error *error, const QVariant &info)
{
    QString heading = uploadText("Upload Failed");
    QString message = uploadText("User aborted upload");
    bool canTryAgain = false;
    m_tryAgainPrepares = false;
    const bool resumed = std::exchange(m_resumed, false);
    if (error) {
        if (error->domain() == QStringLiteral("OSErrorDomain")) {
            LMLogError("os error is %@", error->localizedDescription());
            // Which folder and why, instead of an abort the customer never made.
            if (!error->localizedRecoverySuggestion().isEmpty())
                message = titleAndReason(*error);
        } else if (error->code() == kUploadStoppedByUser) {
            // The lab keeps what it has: the order goes on from there, or is
            // made anew when the abort came before the lab had it.
            canTryAgain = m_state == State::Aborting
                && (m_abortedWhile == State::Transferring || m_abortedWhile == State::Preparing);
            m_tryAgainPrepares = canTryAgain && !m_orderMade;
            if (canTryAgain)
                message += u' ' + uploadText("Try again to send the rest of the order, or close the window to cancel it.");
        } else {
            LMLogError("tms error is %@ %d", error->domain(), error->code());
            message = labErrorMessage(*error);
            // A cut connection: the same order can go out again. While it was
            // made, the lab may hold it without having said so; trying again
            // asks the lab before making another.
            canTryAgain = error->domain() == TMSErrorDomain && error->code() == kUploadNoReply
                && (m_state == State::Transferring || m_state == State::Preparing);
            m_tryAgainPrepares = canTryAgain && m_state == State::Preparing;
            if (TMSProtocolErrors::leavesOrderUnconfirmed(*error))
                m_unconfirmedOrder = TMSProtocolErrors::unconfirmedOrder(*error);
            if (resumed && !canTryAgain) {
                // The lab answered, but no longer knows the order it was sending
                // (it may have been restarted). Its completion was never asked
                // for: the order is not placed, and only a new one can go out.
                // The lab's words for its code would ask to try again.
                message = uploadText("The lab no longer knows this order (it may have been restarted), so the order was not placed. "
                                     "Close this window and order again: the whole order is then sent anew.");
            } else if (canTryAgain) {
                message += u' ' + uploadText("Try again to send the rest of the order, or close the window to cancel it.");
            }
        }
        // Whatever the lab said after its completion went unanswered, it may
        // hold the order completed: no word may lead to ordering it twice.
        if (m_unconfirmedOrder && error->domain() != QStringLiteral("OSErrorDomain")) {
            heading = uploadText("Order Not Confirmed");
            message = unconfirmedOrderMessage(*m_unconfirmedOrder, canTryAgain);
        }
    } else if (info.toMap().value(QStringLiteral("orderID")).toString() == kUploadCD) {
        heading = uploadText("CD Creation Failed");
        const QString key = info.toMap().value(QStringLiteral("errorMessage")).toString();
        const QString target = info.toMap().value(QStringLiteral("errorTarget")).toString();
        message = key.isEmpty() ? uploadText("User aborted CD Burning") : LMLocalizedString(key, target);
    }
    m_abortedPage->show(heading, message.trimmed(), canTryAgain);
    m_wizard->displayView(m_abortedPage);
    setState(State::Aborted);
}

void LMOrderUpload::showFinished(const QVariant &info)
{
    const LMFinishedTexts::Result result = LMFinishedTexts::unpack(info);
    if (!result.openURL.isEmpty()) {
        if (LMOrderHost *host = m_wizard->orderHost())
            host->openUrl(result.openURL);
    }
    m_uploadThread.clear();
    TMSProtocol *lab = m_wizard->protocol();
    const Summary summary = m_summaryProvider ? m_summaryProvider() : Summary{uploadAddressOf(m_wizard->userData())};
    LMFinishedTexts::Inputs in;
    in.type = m_wizard->orderType();
    in.pickup = m_wizard->flags().pickup;
    in.storePickupOffered = m_storePickupOffered;
    in.staticAddress = LMLocalizedString(QStringLiteral("staticAddress"));
    if (in.staticAddress == QStringLiteral("staticAddress"))
        in.staticAddress = QStringLiteral("noaddr");
    in.address = summary.address;
    in.billingAddress = summary.billingAddress;
    in.billingLabelHidden = summary.billingLabelHidden;
    in.orderID = result.orderID;
    const LMFinishedTexts::Page page = LMFinishedTexts::page(in);
    m_finishedPage->finishedTitle()->setText(page.title);
    m_finishedPage->address()->setVisible(page.addressShown);
    m_finishedPage->address()->setText(page.address);
    m_finishedPage->billingAddress()->setVisible(page.billingShown);
    m_finishedPage->billingAddress()->setText(page.billingAddress);
    m_finishedPage->billingLabel()->setVisible(page.billingLabelShown);
    m_finishedPage->orderID()->setVisible(page.orderIDShown);
    m_finishedPage->orderID()->setText(page.orderID);
    m_finishedPage->orderIDLabel()->setVisible(page.orderIDLabelShown);
    m_finishedPage->confirmationButton()->setVisible(page.confirmationShown);
    QVariantMap data = m_wizard->userData();
    data.insert(summary.infoParams);
    data.insert(LMInfoAddressB, summary.billingAddress);
    data.insert(LMInfoAddress, summary.address);
    data.insert(LMInfoPaymentType, summary.paymentType);
    data.insert(LMInfoShippingType, ShoppingCartDisplay::LM_shippingMethodTitleForTag(lab->shippingMethod()));
    data.insert(LMInfoIsCDOrder, lab->isCDOrder());
    data.insert(LMInfoIsPickupOrder, lab->shippingMethod() == 0);
    Error error;
    m_htmlFile = LMInfoWriter::sharedWriter()->writeHTMLForOrder(
        result.orderID == kUploadCD ? QString() : result.orderID, data, &error);
    if (m_htmlFile.isEmpty()) {
        LMLogError("the confirmation could not be written: %@", error.localizedRecoverySuggestion());
        m_finishedPage->confirmationButton()->setVisible(false);
    }
    // The order reached the lab or the disc: its files are of no more use,
    // and what it held leaves the cart, so that nothing is ordered twice.
    emptyOrderFolder();
    removeOrderedItems(*BRShoppingCart::sharedShoppingCart());
    if (LMOrderWizardDelegate *cartPanel = m_wizard->delegate())
        cartPanel->orderSent();
    m_wizard->displayView(m_finishedPage);
    setState(State::Finished);
    m_wizard->performNext();
}

void LMOrderUpload::emptyOrderFolder()
{
    if (LMOrderFolder::keepsFiles())
        return;
    // Off the main thread, behind the wizard's other work.
    m_wizard->runWork([]() -> std::function<void()> {
        LMOrderFolder::empty();
        return {};
    });
}

void LMOrderUpload::writeDiscDescriptionThenBurn(const QString &orderID)
{
    TMSProtocol *lab = m_wizard->protocol();
    QPointer<LMOrderUpload> self(this);
    m_wizard->runWork([self, lab, orderID]() -> std::function<void()> {
        Error error;
        lab->createOrderXMLForCDOrderWithCart(BRShoppingCart::sharedShoppingCart(), LMOrderFolder::path(), orderID,
                                              &error);
        return [self, error] {
            if (!self || !self->m_active)
                return;
            if (!error.isNull()) {
                self->protocolUploadFinishedSuccessfully(false, &error, QVariant());
                return;
            }
            // The burn gets its bars again: the customer sees it run.
            self->barsVisible(true);
            self->m_uploadThread = kUploadCD;
            self->burnCDOrder();
        };
    });
}

// ---- Aborting, closing, trying again

void LMOrderUpload::uploadAbort()
{
    barsIndeterminate(true);
    m_uploadPage->abortButton()->setEnabled(false);
    const State was = m_state;
    m_abortedWhile = was;
    m_stallCheck->stop();
    setState(State::Aborting);
    if (m_currentBurn) {
        updateUploadStatus(uploadText("Aborting burn..."));
        m_currentBurn->abort();
        return;
    }
    updateUploadStatus(uploadText("Aborting upload..."));
    if (was == State::Preparing) {
        // Acts when the running call returns, before anything is declared or sent.
        *m_cancel = true;
        return;
    }
    m_wizard->protocol()->stopUpload(m_uploadThread, nullptr);
}

void LMOrderUpload::tryAgain()
{
    if (!m_active || m_state != State::Aborted)
        return;
    if (m_tryAgainPrepares) {
        m_tryAgainPrepares = false;
        uploadAndOrder();
        return;
    }
    m_wizard->displayView(m_uploadPage);
    barsVisible(true);
    updateUploadStatus(QString());
    m_resumed = true;
    startTransfer();
}

void LMOrderUpload::uploadClose()
{
    if (LMOrderWindow *window = m_wizard->window())
        window->close();
}

void LMOrderUpload::windowClosing()
{
    if (!m_active)
        return;
    m_active = false;
    *m_cancel = true;
    m_stallCheck->stop();
    if (m_currentBurn)
        m_currentBurn->abort();
    else if (!m_uploadThread.isEmpty() && m_uploadThread != kUploadCD)
        m_wizard->protocol()->stopUpload(m_uploadThread, nullptr);
    m_uploadThread.clear();
    barsVisible(false);
    if (m_burnSetup)
        m_burnSetup->reject();
    setState(State::Idle);
}

// ---- Confirmation

void LMOrderUpload::showConfirmation()
{
    QPrinter printer;
    QPrintDialog dialog(&printer, m_wizard->window());
    if (dialog.exec() != QDialog::Accepted)
        return;
    printConfirmation(&printer);
}

bool LMOrderUpload::printConfirmation(QPrinter *printer)
{
    QFile file(m_htmlFile);
    if (m_htmlFile.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        LMAlert alert;
        alert.title = uploadText("The confirmation could not be printed");
        alert.message = LMLocalizedString(QStringLiteral("The file “%@” could not be read."), m_htmlFile);
        alert.defaultButton = uploadText("OK");
        LMAlertPresenter::shared()->run(alert);
        return false;
    }
    QTextDocument document;
    document.setBaseUrl(QUrl::fromLocalFile(m_htmlFile));
    document.setHtml(QString::fromUtf8(file.readAll()));
    document.print(printer);
    return true;
}
