#include "app/AppController.h"
#include "editors/LMProductEditor.h"

#include "platform/BackgroundWork.h"

#include "browser/LMImageInfoWindowController.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTimer>
#include <QToolButton>

#include "helpers/LMFileCrypter.h"
#include "helpers/LMFileFormats.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "helpers/LMRunAlertPanel.h"
#include "model/cart/BRShoppingCart.h"
#include "model/printing/LMPrintsCutter.h"
#include "model/product/BRProduct.h"
#include "model/product/BRProductCategory.h"
#include "model/protocol/LMProductModel.h"
#include "model/protocol/LMProtocolController.h"
#include "app/AppAutoFillPictures.h"
#include "app/AppBookQuestions.h"
#include "app/AppControllerSupport.h"
#include "app/AppInfoPanels.h"
#include "app/AppPictureLoading.h"
#include "app/AppPriceUpdate.h"
#include "app/AppStartup.h"
#include "chrome/LMHTMLPanel.h"
#include "app/LMMainWindow.h"
#include "chrome/LMRTFConverter.h"
#include "preferences/PreferenceController.h"
#include "chrome/BRBackgroundView.h"
#include "chrome/LMBottomView.h"
#include "chrome/LMButton.h"
#include "chrome/LMButtonsController.h"
#include "chrome/LMFontSheetController.h"
#include "chrome/LMTitleView.h"
#include "core/BRBundleKeys.h"
#include "core/BRPreferences.h"
#include "core/BRPrefsKeys.h"
#include "core/BRValueTransformer.h"
#include "core/LMLocale.h"
#include "core/LMTestWindowController.h"
#include "images/BRImage.h"
#include "layouts/BookBindingImagesController.h"
#include "layouts/BackgroundInventoryController.h"
#include "layouts/DecoInventoryController.h"
#include "platform/Bundle.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/Format.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

using namespace appsupport;

namespace {
const QString BetaRegisterNotification = QStringLiteral("BRBetaTestRegisterClient");
const QString BetaDiscoveryNotification = QStringLiteral("BRBetaTestToolDiscovery");
const QString BetaClientObject = QStringLiteral("LMA Client");
const QString BetaToolObject = QStringLiteral("LMA Tool");
const QString BackgroundColorChangedNotification = QStringLiteral("BRBackgroundColorChangedNotification");
const QString AboutBoxPlaceholder = QStringLiteral("{aboutBoxText}");
const QString HtmlFolder = QStringLiteral("html");
const QString VorirazaId = QStringLiteral("Voriraza");

const double PaneWhite = 0.8;
const int KeepClearOfTheEdge = 8;
const int MinimumWindowHeight = 480;

struct InformationWindow
{
    QString bundleKey;
    QString page;
    QString menuAction;
};
const InformationWindow &informationWindowAt(int index)
{
    static const InformationWindow windows[3] = {
        {LMBundleEnableAdditionalCustomerInfoWindow, QStringLiteral("AdditionalInformation.html"),
         QStringLiteral("showAdditionalCustomerInfoWindow")},
        {LMBundleEnableAdditionalCustomerInfoWindowTwo, QStringLiteral("AdditionalInformation2.html"),
         QStringLiteral("showAdditionalCustomerInfoWindowTwo")},
        {LMBundleEnableStartupInfoWindow, QStringLiteral("StartupInformation.html"),
         QStringLiteral("showStartupInfoWindow")},
    };
    return windows[index];
}

QStringList displayOptionKeys()
{
    return {BRPrefsImageViewDisplaysCaptions, BRPrefsImageViewDisplaysDates,    BRPrefsImageViewDisplaysRatings,
            BRPrefsImageViewDisplaysKeywords, BRPrefsImageViewDrawsShadows,     BRPrefsImageViewDrawsBorders,
            BRPrefsImageViewBackgroundColorWhite};
}

} // namespace

// --- Creation ---

AppController::AppController(AppScreens screens, QObject *parent)
    : QObject(parent), m_screens(std::move(screens)),
      m_priceUpdate(std::make_unique<AppPriceUpdate>(
          [this](bool byUser, bool changed) { finishPriceUpdate(byUser, changed); }))
{
    // 1. Nothing loaded and no file to open yet.
    m_isLoaded = false;
    m_file.clear();
    // 2.-3. The settings store and the logger following the user's log settings.
    AppStartup::startPreferences();
    // 4. The lab is chosen before any screen asks for it.
    LMProtocolController::sharedController()->networkProtocol();

    m_screens.makeMissingScreens();
    m_bookQuestions = std::make_unique<AppBookQuestions>(*this);
    m_autoFillPictures = std::make_unique<AppAutoFillPictures>(*this);
    m_panels = std::make_unique<AppInfoPanels>([this](const QUrl &url) { m_screens.services->openUrl(url); });
    m_pictureLoading = std::make_unique<AppPictureLoading>(
        [this](const QList<LMImageNode::Ptr> &nodes) { BR_reloadImageViewDelayedBy(nodes); });
    LMFontSheetController::setAvailableFontsProvider([this] { return m_fonts.availableFonts(); });
    LMProtocolController::setDefaultSaveAction([this] { return saveShoppingCartAs(); });
    buildMainWindow();
    qApp->installEventFilter(this);
}

AppController::~AppController()
{
    // A price update still waiting on the lab ends on the pool, joined below;
    // its finishing step (the result alert, the price list) is dropped here.
    m_priceUpdate.reset();
    stopBackgroundWork();
    NotificationCenter::defaultCenter()->removeObserver(this);
    DistributedNotificationCenter::defaultCenter()->removeObserver(this);
    LMFontSheetController::setAvailableFontsProvider(nullptr);
    LMProtocolController::setDefaultSaveAction(nullptr);
    m_screens.services->releaseSharedBookPreview();
    m_productEditor.reset();
    delete m_mainWindow;
    delete m_preferenceController;
}

void AppController::stopBackgroundWork()
{
    // The program ends after this: no worker may still run when the static
    // objects it uses are destroyed. A worker may hand a last step to this
    // thread on its way out, so events are handled while waiting.
    constexpr std::chrono::milliseconds kTurn(50);
    while (!backgroundwork::stopAll(kTurn))
        QCoreApplication::processEvents();
}

QWidget *AppController::mainLeftView() const
{
    return m_mainLeftView;
}

QWidget *AppController::mainCenterView() const
{
    return m_mainCenterView;
}

QWidget *AppController::mainRightView() const
{
    return m_mainRightView;
}

// --- Operating system version ---

void AppController::getSystemVersion(unsigned *major, unsigned *minor, unsigned *bugFix)
{
    // The running kernel's "major.minor.patch" stands for the system version.
    const QRegularExpression pattern(QStringLiteral("^(\\d+)\\.(\\d+)(?:\\.(\\d+))?"));
    const QRegularExpressionMatch match = pattern.match(QSysInfo::kernelVersion());
    unsigned values[3] = {10, 0, 0};
    if (match.hasMatch()) {
        values[0] = match.captured(1).toUInt();
        values[1] = match.captured(2).toUInt();
        values[2] = match.captured(3).toUInt();
    } else {
        qInfo("Unable to obtain system version: %ld", -1L);
    }
    if (major)
        *major = values[0];
    if (minor)
        *minor = values[1];
    if (bugFix)
        *bugFix = values[2];
}

// --- Start-up ---

bool AppController::awakeFromNib()
{
    if (m_alreadyAwokenFromNib)
        return true;
    // 1. Say which version starts.
    QElapsedTimer started;
    started.start();
    LMLogWarn("%@ %@ starting", bundleString(QStringLiteral("CFBundleExecutable")), versionNumber());
    // 2. Refuse a system that is too old.
    LMLogTrace("Start-up step %d: %s", 2, "system check");
    if (!checkSystemVersion())
        return false;
    // 3. Start-up is under way.
    m_alreadyAwokenFromNib = true;
    m_mainWindowShouldClose = false;
    // 4. The licence agreement, where it was not yet accepted.
    LMLogTrace("Start-up step %d: %s", 4, "license agreement");
    if (!runAgreementIfNeeded())
        return false;
    // 5. Value transformers for the screens.
    initTransformers();
    // 6.-8. The window's title, icon and size.
    LMLogTrace("Start-up step %d: %s", 6, "window title and size");
    setUpWindowTitleAndSize();
    // 9.-10. The information panels.
    LMLogTrace("Start-up step %d: %s", 9, "information windows");
    setUpInformationWindows();
    // 11. Help entries the edition has.
    LMLogTrace("Start-up step %d: %s", 11, "help menu");
    pruneHelpMenu();
    // 12. The About panel is made when first shown.
    // 13. The catalogue.
    LMLogTrace("Start-up step %d: %s", 13, "catalogue");
    loadCatalogue();
    // 14. The standard views.
    LMLogTrace("Start-up step %d: %s", 14, "standard views");
    setUpStandardViews();
    // 15. Product information and the photo book fonts.
    LMLogTrace("Start-up step %d: %s", 15, "product information and photo book fonts");
    readProductInfo();
    // 16. The screens.
    LMLogTrace("Start-up step %d: %s", 16, "screens");
    loadScreens();
    // 17. One button for each category.
    LMLogTrace("Start-up step %d: %s", 17, "category buttons");
    const BRProductPtr root = LMProductModel::sharedModel()->rootProduct();
    loadButtonsForGroupsOfProduct(root, m_infoFile);
    // 18. The cart panel sets itself up with the catalogue, the lab and the bar in place.
    m_screens.cartDisplay->setOrderHost(this);
    m_screens.cartDisplay->setPreferenceController(m_preferenceController);
    // 19. The grids take the display settings.
    BR_applyPrefsToImageView(m_imageView);
    BR_applyPrefsToImageView(m_eventsView);
    // Our picture sources report their nodes while they start, so the reload
    // for the restored selection is already pending here: run it now instead
    // of dropping it, or the grid stays empty until the user picks a source.
    m_pictureLoading->runPendingReload();
    // 20.-21. Follow changes of the settings.
    LMLogTrace("Start-up step %d: %s", 20, "settings observers");
    observeSettings();
    // 22. The panes' background.
    for (BRBackgroundView *pane : {m_mainLeftView, m_mainCenterView, m_mainRightView}) {
        pane->setBackgroundColor(QColor::fromRgbF(PaneWhite, PaneWhite, PaneWhite, 1.0));
        pane->update();
    }
    // 23. Select the first category.
    LMLogTrace("Start-up step %d: %s", 23, "first category");
    selectFirstCategory();
    // 24. A clicked category button changes the category.
    connect(m_buttonsController, &LMButtonsController::selectionIndexesChanged, this, [this] {
        if (m_changingSelection)
            return;
        if (const auto record = selectedButtonInfo()) {
            // The lists learn that a tab was clicked: it never returns to the cart.
            m_categoryTabClicked = true;
            changeProductCategory(record->value(QStringLiteral("name")).toString());
            m_categoryTabClicked = false;
        }
    });
    m_imageView->setNeedsDisplay();
    BR_stopSpinner();
    // 25. Registration for beta testers.
    LMLogTrace("Start-up step %d: %s", 25, "beta-test registration");
    wantsClientToRegister();
    DistributedNotificationCenter::defaultCenter()->addObserver(
        this, BetaDiscoveryNotification, BetaToolObject, [this](const QString &, const QString &) { wantsClientToRegister(); });
    // 26. Follow pictures as they load.
    NotificationCenter::defaultCenter()->addObserver(this, BRImageLoadedNotification,
                                                     [this](const Notification &) { newImageLoaded(); });
    // 27. The test menu.
    addTestMenu();
    // 28. Ask for the language, where the edition has several.
    LMLogTrace("Start-up step %d: %s", 28, "language question");
    askForLanguage();
    // 29. Show the main window.
    LMLogTrace("Start-up step %d: %s", 29, "main window");
    m_mainWindow->show();
    m_mainWindow->raise();
    m_mainWindow->activateWindow();
    keepCategoriesAndMenusReachable();
    // Problems met before the window was up are told now, over it.
    reportStartupProblems();
    // 30. Say how long start-up took.
    LMLogWarn("%s: %s took %.2fs", "awakeFromNib", "awakeFromNib", started.elapsed() / 1000.0);
    return true;
}

void AppController::keepCategoriesAndMenusReachable()
{
    // The window may not shrink past the last category button nor the last menu title,
    // the prints screen's menu counted while another screen hides it.
    const bool productMenuShown = m_productMenuItem && m_productMenuItem->isVisible();
    if (m_productMenuItem)
        m_productMenuItem->setVisible(true);
    int needed = m_menuBar->sizeHint().width();
    if (m_productMenuItem)
        m_productMenuItem->setVisible(productMenuShown);
    for (const LMButton *button : m_buttonsView->buttonsViews()) {
        if (!button->isHidden())
            needed = std::max(needed, m_buttonsView->mapTo(m_mainWindow, button->geometry().topRight()).x() + 1
                                          + KeepClearOfTheEdge);
    }
    // Nor past the width at which the side panes would be squeezed to nothing.
    const int besideTheSplit = m_mainWindow->width() - m_splitView->width();
    needed = std::max(needed, LMMainWindowLayout::minimumSplitWidth(m_splitView->dividerThickness()) + besideTheSplit);
    m_mainWindow->setMinimumSize(std::max(m_mainWindow->minimumWidth(), needed),
                                 std::max(m_mainWindow->minimumHeight(), MinimumWindowHeight));
}

void AppController::reportSettingsNotWritten(const QString &reason)
{
    if (m_settingsNotWrittenReported)
        return;
    m_settingsNotWrittenReported = true;
    runAlert(localized(QStringLiteral("Your settings cannot be saved")),
             LMLocalizedString(QStringLiteral("Lumaro cannot write its settings to %@ (%@). Changes to the settings, the picture folders and the account are kept only until Lumaro quits."),
                               QDir::toNativeSeparators(UserDefaults::standard()->filePath()), localized(reason)),
             localized(QStringLiteral("OK")));
}

void AppController::reportStartupProblems()
{
    const QString problem = UserDefaults::standard()->writeProblem();
    if (!problem.isEmpty())
        reportSettingsNotWritten(problem);
    const QString damaged = UserDefaults::standard()->damagedFilePath();
    if (!damaged.isEmpty())
        runAlert(localized(QStringLiteral("The settings were reset")),
                 LMLocalizedString(QStringLiteral("The settings file could not be read. Lumaro starts with its default settings; the old file was kept as %@."),
                                   QDir::toNativeSeparators(damaged)),
                 localized(QStringLiteral("OK")));
    const Error &catalogue = LMProductModel::sharedModel()->loadError();
    if (!catalogue.isNull())
        presentError(catalogue);
}

bool AppController::checkSystemVersion()
{
    unsigned major = 0, minor = 0, bugFix = 0;
    getSystemVersion(&major, &minor, &bugFix);
    if (major != 10 || minor >= 5)
        return true;
    qInfo("System is %u.%u.%u", major, minor, bugFix);
    runAlert(localized(QStringLiteral("requireLeopardTitle")), localized(QStringLiteral("requireLeopardMessage")),
             localized(QStringLiteral("reqQuit")));
    // The start-up ends here; main() returns without running the event loop.
    return false;
}

bool AppController::runAgreementIfNeeded()
{
    if (!bundleBool(LMBundleForceEULAAgree) || userBool(BRPrefsForcedEULAAgreed))
        return true;
    LMHTMLPanel window(localized(QStringLiteral("License Agreement")));
    window.setObjectName(QStringLiteral("EULAStartupWindow"));
    window.setHtml(LMRTFConverter::htmlFromRTFFile(EULAPath()));
    window.useAgreementButtons(localized(QStringLiteral("Agree")), localized(QStringLiteral("Disagree")));
    if (!m_screens.services->runAgreement(&window)) {
        LMLogWarn("The license agreement was declined");
        return false;
    }
    closeEULAStartupWindow();
    return true;
}

void AppController::closeEULAStartupWindow()
{
    BRPreferences::preferences()->setValue(true, BRPrefsForcedEULAAgreed);
}

void AppController::setUpWindowTitleAndSize()
{
    // 6. The window's title and icon.
    m_mainWindow->setWindowTitle(bundleString(QStringLiteral("CFBundleExecutable")));
    const QIcon icon = programIcon();
    m_mainWindow->setWindowIcon(icon);
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        QApplication::setWindowIcon(icon);
    // 7. The edition's window size.
    if (hasBundleKey(BRBundleMainWindowWidth) && hasBundleKey(BRBundleMainWindowHeight)) {
        LMLogDebug("main window frame has custom size");
        m_mainWindow->resize(qRound(bundleValue(BRBundleMainWindowWidth).toDouble()),
                             qRound(bundleValue(BRBundleMainWindowHeight).toDouble()));
    }
    // 8. The edition's minimum width.
    if (hasBundleKey(BRBundleMainWindowMinWidth)) {
        LMLogDebug("main window frame has custom minimum size");
        const int minimum = qRound(bundleValue(BRBundleMainWindowMinWidth).toDouble());
        m_mainWindow->setMinimumWidth(minimum);
        if (minimum > m_mainWindow->width())
            m_mainWindow->resize(minimum, m_mainWindow->height());
    }
}

void AppController::setUpInformationWindows()
{
    // 9. The About panel's secondary line starts empty; step 12 fills the link.
    // 10. A panel for each information page the edition has; the others lose their menu entries.
    const QString htmlFolder = Bundle::main().resourcePath() + QLatin1Char('/') + HtmlFolder;
    for (int i = 0; i < 3; ++i) {
        const InformationWindow &info = informationWindowAt(i);
        if (!bundleBool(info.bundleKey)) {
            delete m_actions.take(info.menuAction);
            continue;
        }
        m_panels->makeInformationWindow(i, bundleString(QStringLiteral("CFBundleExecutable")),
                                        htmlFolder + QLatin1Char('/') + info.page);
    }
    if (m_panels->informationWindow(2) && userBool(BRPrefsShowInfoWindowAtStart))
        QTimer::singleShot(100, this, &AppController::showStartupInfoWindow);
}

void AppController::loadAboutText()
{
    QFile file(Bundle::main().pathForResource(QStringLiteral("about"), QStringLiteral("html")));
    QString text = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    QString replacement;
    if (hasBundleKey(BRBundleSecondaryText) && hasBundleKey(BRBundleSecondaryLinkText)) {
        // The edition's texts go into HTML: escape them.
        replacement = platform::format(QStringLiteral("<a href=\"%@\">%@</a>"),
                                       bundleString(BRBundleSecondaryLinkText).toHtmlEscaped(),
                                       bundleString(BRBundleSecondaryText).toHtmlEscaped());
    } else {
        const QString translated = localized(AboutBoxPlaceholder);
        replacement = translated == AboutBoxPlaceholder ? QString() : translated.toHtmlEscaped();
    }
    text.replace(AboutBoxPlaceholder, replacement, Qt::CaseInsensitive);
    // The panel's own lines above the edition's text: the long title and the version.
    const QString heading = platform::format(QStringLiteral("<h3 align=\"center\">%@</h3><p align=\"center\">%@ %@</p>"),
                                             productTitleLong().toHtmlEscaped(), localized(QStringLiteral("Version")).toHtmlEscaped(),
                                             versionNumber().toHtmlEscaped());
    text = heading + text;
    m_panels->makeAboutPanel(menuAboutTitle(), text, makeAboutLogoButton());
}

QWidget *AppController::makeAboutLogoButton()
{
    auto *logo = new QToolButton;
    logo->setObjectName(QStringLiteral("aboutLogo"));
    logo->setAutoRaise(true);
    const QPixmap image = bigLogo();
    logo->setIcon(QIcon(image));
    logo->setIconSize(image.size());
    logo->setHidden(isLogoHidden() || image.isNull());
    logo->setCursor(isLogoClickable() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    connect(logo, &QToolButton::clicked, this, &AppController::logoClicked);
    return logo;
}

QIcon AppController::programIcon() const
{
    const QString name = bundleString(QStringLiteral("CFBundleIconFile"));
    if (name.isEmpty())
        return {};
    const QFileInfo file(name);
    const QString path = Bundle::main().pathForResource(file.completeBaseName(), file.suffix());
    return path.isEmpty() ? QIcon() : QIcon(path);
}

QPixmap AppController::bigLogo() const
{
    for (const QString &name : {QStringLiteral("Logo_about"), QStringLiteral("Logo")}) {
        const QString path = Bundle::main().pathForResource(name, QStringLiteral("png"));
        if (!path.isEmpty())
            return QPixmap(path);
    }
    return {};
}

void AppController::initTransformers()
{
    BRValueTransformer::setValueTransformer(std::make_shared<BRValueTransformer>(BRValueTransformer::StringNotEmpty),
                                            QStringLiteral("StringNotEmptyTransformer"));
    BRValueTransformer::setValueTransformer(std::make_shared<BRValueTransformer>(BRValueTransformer::ArrayNotEmpty),
                                            QStringLiteral("ArrayNotEmptyTransformer"));
}

void AppController::loadCatalogue()
{
    // The decorations first: template frames name them, and workers reading
    // designs later must find the inventory loaded.
    DecoInventoryController::loadDecoEffects();
    // Saved books whose background file is gone ask it for a replacement.
    BackgroundInventoryController::loadBackgroundInventory();
    LMProductModel *model = LMProductModel::sharedModel();
    model->rootProduct();
    m_buttonsView->setMain(true);
    m_buttonsView->bind(QString::fromLatin1(LMButtonsView::ButtonsBinding), m_buttonsController, "arrangedObjects");
    m_buttonsView->bind(QString::fromLatin1(LMButtonsView::SelectionIndexesBinding), m_buttonsController,
                        "selectionIndexes");
    // The cart exists before the protocol is loaded, which gives it its prints items.
    BRShoppingCart::sharedShoppingCart();
    model->loadProtocol();
    // The book packages' binding pictures, once, after the catalogue that names the books.
    BookBindingImagesController::loadBookBindingImagesOnce();
    LMLogTrace("Start-up step %d: %s", 13, "print cutter test hook");
    LMPrintsCutter::sharedCutter()->testAllCuts();
}

void AppController::setUpStandardViews()
{
    // Both containers live in their panes from the start; the browsing pair is in use.
    m_iPhotoContainerView->show();
    m_imagesContainerView->show();
    m_bookImagesContainerView->hide();
    m_imageView = m_screens.bigImageView.get();
    m_eventsView = m_screens.bigEventsView.get();
    // The panel floats above the main window; the sources start here.
    LMImageInfoWindowController::sharedInfo()->setParentWindow(m_mainWindow);
    m_screens.imageDisplay->awakeFromNib(this);
    if (QMenu *menu = m_screens.imageDisplay->browserMenu())
        m_menuBar->insertMenu(m_helpMenu->menuAction(), menu);
    m_screens.imageDisplay->displayOutlineViewInView(m_iPhotoContainerView);
    m_title->setTitle(localized(QStringLiteral("Pictures")));
    m_altSourceTitle->setTitle(localized(QStringLiteral("Pictures")));
}

void AppController::readProductInfo()
{
    const QByteArray data = cryptography::dataWithContentsOfEncryptedPrivateFile(LMFileFormats::productsInfoFilePath());
    m_infoFile = data.isEmpty() ? nullptr : XMLTree::treeWithData(data);
    if (!m_infoFile)
        LMLogError("No productinfo file");
    m_fonts.loadAvailableFonts(m_infoFile, Bundle::main().resourcePath());
    emit avaliablePhotobookFontsChanged();
}

void AppController::loadScreens()
{
    QElapsedTimer timer;
    timer.start();
    m_preferenceController = new PreferenceController(this);
    m_preferenceController->awakeFromNib();
    m_screens.productDisplay->awakeWithAppController(this);
    m_screens.printsDisplay->awakeWithAppController(this);
    if (QMenu *menu = m_screens.printsDisplay->productMenu()) {
        m_productMenuItem = m_menuBar->insertMenu(m_helpMenu->menuAction(), menu);
        updateScreenMenus();
    }
    if (!hasPhotobooks()) {
        LMLogWarn("Skip loading bookDisplay.nib");
        m_screens.bookDisplay.reset();
    } else {
        m_screens.bookDisplay->awakeWithHost(this);
    }
    LMLogWarn("%s: %s took %.2fs", "awakeFromNib", "loadNibs", timer.elapsed() / 1000.0);
}

bool AppController::hasPhotobooks() const
{
    return LMProductModel::sharedModel()->hasProductsOfCategory(BRCategoryPhotoBooks);
}

void AppController::observeSettings()
{
    // 20. The log settings are followed since the settings store started.
    const QStringList keys = displayOptionKeys();
    NotificationCenter::defaultCenter()->addObserver(
        this, BRPreferences::ChangedNotification,
        [this, keys](const Notification &note) {
            const QString key = note.userInfo.value(BRPreferences::ChangedKeyKey).toString();
            if (key.isEmpty() || keys.contains(key))
                applyDisplayOptionsAfterChange();
        },
        BRPreferences::preferences());
    // A setting that could not be written is told once, after what the user is doing.
    NotificationCenter::defaultCenter()->addObserver(
        this, BRPreferences::NotWrittenNotification,
        [this](const Notification &note) {
            const QString reason = note.userInfo.value(BRPreferences::NotWrittenReasonKey).toString();
            QTimer::singleShot(0, this, [this, reason] { reportSettingsNotWritten(reason); });
        },
        BRPreferences::preferences());
    // 21. Follow changes of the background colour.
    NotificationCenter::defaultCenter()->addObserver(this, BackgroundColorChangedNotification,
                                                     [this](const Notification &note) {
                                                         changedBackgroundColor(note.userInfo.value(QStringLiteral("white")).toDouble());
                                                     });
}

void AppController::selectFirstCategory()
{
    for (const BRProductPtr &category : LMProductModel::sharedModel()->categories()) {
        const int kind = category->categoryOfProduct();
        const QString id = category->productID();
        if (kind == BRCategoryPrints || kind == BRCategoryPhotoBooks || (kind == BRCategoryPhotoFun && id != VorirazaId)) {
            changeProductCategory(id);
            return;
        }
    }
}

void AppController::wantsClientToRegister()
{
    const QVariantMap client = betaTestClientInfo();
    LMLogTrace("Registering %@ with the beta-test tool", client.value(QStringLiteral("name")).toString());
    DistributedNotificationCenter::defaultCenter()->post(BetaRegisterNotification, BetaClientObject, client);
}

QVariantMap AppController::betaTestClientInfo() const
{
    return {{QStringLiteral("name"), platform::format(QStringLiteral("%@ (%@)"), bundleString(QStringLiteral("CFBundleExecutable")),
                                                      bundleString(BRBundleLongAppVersion))}};
}

void AppController::addTestMenu()
{
    if (!BRPreferences::preferences()->boolForCompanyKey(LMTestMenuEnabled))
        return;
    // The menu "Test" hangs under the menu bar item "Test2".
    QMenu *menu = m_menuBar->addMenu(localized(QStringLiteral("Test2")));
    menu->setObjectName(QStringLiteral("testMenu"));
    menu->menuAction()->setToolTip(localized(QStringLiteral("Test")));
    addCommand(menu, QStringLiteral("showTestWindow"), localized(QStringLiteral("Show Test Window")), [this] {
        if (!m_testWindowController)
            m_testWindowController = std::make_unique<LMTestWindowController>();
        m_testWindowController->showWindow();
    });
    addCommand(menu, QStringLiteral("checkProtocolData"), localized(QStringLiteral("Check Protocol Data")),
               [] { qInfo("checkProtocolData"); });
}

void AppController::askForLanguage()
{
    if (userValue(LMBundleSelectedLocaleID).isValid() || LMLocale::sharedLocale()->bundleLocaleInfo().size() <= 1)
        return;
    m_preferenceController->runSelectLocaleForWindow(nullptr);
}
