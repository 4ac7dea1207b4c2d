#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <optional>

#include "helpers/XMLTree.h"
#include "app/AppScreens.h"
#include "app/LMMainWindow.h"
#include "app/LMMainWindowLayout.h"
#include "chrome/LMHTMLPanel.h"
#include "chrome/LMPhotobookFonts.h"
#include "preferences/PreferenceControllerHost.h"
#include "chrome/LMButtonsView.h"
#include "chrome/LMSplitView.h"
#include "browser/LMImageDisplayHost.h"
#include "images/LMImageNode.h"
#include "editors/BookDisplayHost.h"
#include "editors/LMProductEditorHost.h"
#include "editors/ProductDisplayHost.h"
#include "order/LMOrderHost.h"
#include "prints/ListDisplayHost.h"

class AppAutoFillPictures;
class AppBookQuestions;
class AppInfoPanels;
class AppPictureLoading;
class AppPriceUpdate;
class BRBackgroundView;
class BRZoomSlider;
class Error;
class LMBottomView;
class LMButtonsController;
class LMHTMLPanel;
class LMProductEditor;
class LMTestWindowController;
class LMTitleView;
class PreferenceController;
class QAction;
class QIcon;
class QPixmap;
class QLabel;
class QMenu;
class QMenuBar;
class QStackedWidget;
class QVariantAnimation;

// A cart item as the cart panel hands it over for editing or deleting.
struct AppCartItem
{
    QVariant item;          // the cart's own handle
    QString categoryName;   // the category of the item's product
    QString type;           // the item's product type
    BRProductPtr product;   // the item's product
};

// The application's controller and the controller of the single main window:
// start-up, the display modes and categories, the image browser glue, the
// documents, the menus and panels, launch completion and quitting. Main
// thread only.
class AppController : public QObject,
                      public PreferenceControllerHost,
                      public LMSplitViewDelegate,
                      public LMButtonsViewDelegate,
                      public LMImageDisplayHost,
                      public ListDisplayHost,
                      public LMOrderHost,
                      public ProductDisplayHost,
                      public BookDisplayHost,
                      public LMProductEditorHost
{
    Q_OBJECT
    Q_PROPERTY(QVariantList buttonsArray READ buttonsArray WRITE setButtonsArray NOTIFY buttonsArrayChanged)
public:
    enum DisplayMode { Browsing = 0, BookEditor = 1, ProductEditor = 2, CalendarEditor = 3, ShoppingCart = 4 };
    static constexpr int CartCategoryNumber = 5;
    static constexpr int PhotoBooksCategoryNumber = 4;

    explicit AppController(AppScreens screens = {}, QObject *parent = nullptr);
    ~AppController() override;

    // --- Start-up ---
    // The one-time start-up; later calls do nothing. false: the customer
    // declined the license agreement and the run ends.
    bool awakeFromNib();
    static void getSystemVersion(unsigned *major, unsigned *minor, unsigned *bugFix);
    void closeEULAStartupWindow();
    void wantsClientToRegister();
    // { "name": "<program> (<long version>)" }, carried by the beta-test registration and unregistration.
    QVariantMap betaTestClientInfo() const;
    // The path the desktop handed over before launching finished.
    QString pendingFile() const { return m_file; }

    LMMainWindow *mainWindow() const { return m_mainWindow; }
    QWidget *mainLeftView() const;
    QWidget *mainCenterView() const override;
    QWidget *mainRightView() const override;
    LMSplitView *splitView() const { return m_splitView; }
    LMButtonsView *buttonsView() const { return m_buttonsView; }
    LMButtonsController *buttonsController() const override { return m_buttonsController; }
    LMBottomView *bottomView() const { return m_bottomView; }
    QMenuBar *menuBar() const { return m_menuBar; }
    ImageGridInterface *imageView() const { return m_imageView; }
    ImageGridInterface *eventsView() const { return m_eventsView; }
    bool showingEvents() const override { return m_eventsShown; }
    bool showingEventDetails() const { return m_eventDetailsShown; }
    bool showingBookEditor() const override { return m_displayMode == BookEditor; }
    // The bar above the picture grid while photo-library events are open.
    QWidget *eventDetailsView() const { return m_eventDetailsView; }
    int displayMode() const { return m_displayMode; }
    void setDisplayMode(int mode);
    QString selectedCategoryName() const { return m_selectedCategoryName; }
    PreferenceController *preferenceController() const { return m_preferenceController; }
    const AppScreens &screens() const { return m_screens; }

    // --- Display modes and categories ---
    void showPhotoBookDesigner() override;
    void showPhotoBookDesignerWithImages(const QVariantList &images) override;
    void showProductDesigner() override;
    void showCalendarDesigner() override;
    void BR_loadPhotoBookView();
    void BR_preparePhotoBookViewWithProduct(const BRProductPtr &product);
    void setupViewsForDisplayMode(int mode);
    // Each answers whether the editor was left (NO: cancelled or the save failed).
    bool revertDesignerViewsToCategory(int category, const QString &productName);
    bool revertPhotoBookDesignerViews() override;
    bool revertPhotoBookDesignerViewsToCart() override
    {
        return revertPhotoBookDesignerViewsToCategory(CartCategoryNumber);
    }
    bool savePhotoBookWithError(Error *error) override;
    void presentBookError(const Error &error) override { presentError(error); }
    bool revertPhotoBookDesignerViewsToCategory(int category);
    bool revertProductDesignerViewsForCategoryName(const QString &name) override;
    void changeProductCategory(const QString &name) override;
    // A sender: its title names the category, tag 6 means the cart.
    void changeProductCategoryFromSender(const QString &title, int tag);
    void setSelectedCategoryName(const QString &name);
    std::optional<QVariantMap> selectedButtonInfo() const;
    int buttonIndexForName(const QString &name) const;
    void showShoppingCart() override;
    void processImages(const QVariantList &images) override;
    void cartViewEditItem(const AppCartItem &item);
    void cartViewDeleteItem(const AppCartItem &item);
    // The cart list's Edit and Remove.
    void cartViewEditItem(const BRCartItemPtr &item) override;
    void cartViewDeleteItem(const BRCartItemPtr &item) override;
    // Answers the count in force afterwards.
    int productAtIndexChangedCountTo(int index, int count);

    // --- The second product editor (AppControllerSecondEditor.cpp) ---
    // No menu or button opens it: these two are its only entry points. A
    // product of category 0 is left alone (YES); any other opens the editor
    // in the photo book editor's mode (NO).
    bool showEditorForProduct(const BRProductPtr &product);
    // The item's product takes the item's design first.
    bool showEditorForItem(const BRCartItemPtr &item);
    LMProductEditor *productEditor() const { return m_productEditor.get(); }
    bool showingProductEditor() const { return m_productEditorShown; }
    QWidget *mainWindowWidget() const override;
    std::optional<QString> runProductBookSavePanel() override;

    // --- What the product lists ask ---
    void placeViewInPane(QWidget *view, QWidget *pane) override;
    QWidget *imageGridView() const override;
    void openPhotoBook() override { openDocument(); }

    // --- Image browser glue ---
    void reloadImageViewForNodes(const QList<LMImageNode::Ptr> &nodes, bool withDelay) override;
    void abortLoadingImages() override;
    void showNumberOfSelectedImages(int count) override;
    void showCurrentNumberOfDisplayedImages();
    void showImageLoadProgress() override;
    // The grids of the current mode when they are picture grids.
    BRImageView *browserImageView() const override;
    BRImageView *browserEventsView() const override;
    QWidget *sheetWindow() const override;
    void newImageLoaded();
    void BR_setShowsEvents(bool shows);
    void setupViewsForEventDetails(bool shows);
    void BR_reloadImageView();
    void BR_applyPrefsToImageView(ImageGridInterface *grid);
    void toggleDisplayTitles();
    void changedBackgroundColor(double white);
    void changeZoomOfCurrentView(double value);
    double zoomValueOfCurrentView() const;
    QString displayedImageNumberText() const;
    QString displayedImageNumberBookViewText() const;
    bool isSpinnerShown() const;

    // --- Photo book fonts ---
    const LMPhotobookFonts &photobookFonts() const { return m_fonts; }
    bool fontIsAvailableForTextElement(const QString &fontName, double fontSize) const;
    std::optional<QMap<QString, QFont>> fontsForUnavailablePhotobookFontNames(const QStringList &names);
    void testFontSheet();

    // --- Category button records ---
    void loadButtonsForGroupsOfProduct(const BRProductPtr &root, const XMLTreePtr &infoFile);
    QVariantList buttonsArray() const { return m_buttons; }
    void setButtonsArray(const QVariantList &buttons);

    // --- Main window layout ---
    LMMainWindowLayout::Panes currentPanes() const;
    int constrainMinCoordinate(int dividerIndex) const;
    int constrainMaxCoordinate(int dividerIndex) const;
    bool canCollapseSubview(QWidget *pane) const;
    void splitViewResizeSubviewsWithOldSize(LMSplitView *splitView, const QSize &oldSize) override;
    int splitViewConstrainMinCoordinate(LMSplitView *splitView, int proposedMinimum, int dividerIndex) override;
    int splitViewConstrainMaxCoordinate(LMSplitView *splitView, int proposedMaximum, int dividerIndex) override;
    void toggleLeftView();
    void toggleRightView();
    void resizeSplitterForCategoryWithName(const QString &name, bool animated);
    void toggleNavigation();
    // Edit > Select All: the focused text or list, else every picture the browser shows.
    void selectAll();
    bool isNavigationShown() const;
    bool isNavigationAnimating() const { return m_navigationAnimation != nullptr; }

    // --- Documents ---
    void openDocument();
    void openFileAtPath(const QString &path);
    void saveDocument();
    void saveDocumentAs();
    void saveProduct();
    void savePhotoBook();
    void savePhotoBookAs();
    bool savePhotoBookAsWithError(Error *error) override;
    void saveShoppingCart();
    // True when the cart was written.
    bool saveShoppingCartAs();
    bool saveShoppingCartAsWithError(Error *error);
    bool proceedToLoadPrintReadyPhotobook();

    // --- Menus, commands and panels ---
    QString menuAboutTitle() const;
    QString menuHideTitle() const;
    QString menuQuitTitle() const;
    QString menuHelpTitle() const;
    QString menuZarnpageTitle() const;
    bool zarnpageAvailable() const;
    QString versionNumber() const;
    QString productTitleLong() const;
    // The image named by the bundle value "CFBundleIconFile"; also the windows' icon.
    QIcon programIcon() const;
    bool isLogoHidden() const;
    bool isLogoClickable() const;
    QString conditionsAndTerms() const;
    static QString termsFileNameForCountry(const QString &countryCode);
    QString EULAPath() const;
    QVariantMap loginMethodInfo() const override;
    bool hasPhotobooks() const override;
    // The menu item of a command ("showPrices", "savePhotoBook", ...); null when removed.
    QAction *menuItem(const QString &action) const;
    QMenu *viewMenu() const { return m_viewMenu; }
    // The menu bar's item of the prints screen's product menu; null without one.
    QAction *productMenuItem() const { return m_productMenuItem; }
    // Enables (and may retitle) the item for the current state.
    bool validateMenuItem(QAction *item);
    void menuNeedsUpdate(QMenu *menu);
    // Enables every command for the current state (before a key equivalent acts).
    void validateAllMenuItems();
    void showPreferences();
    void showPrices();
    void showTermsAndConditions();
    void showAdditionalCustomerInfoWindow();
    void showAdditionalCustomerInfoWindowTwo();
    void showStartupInfoWindow();
    void showAboutPanel();
    void openTesmorWebsite();
    void openSupportWebsite();
    void openSecondaryWebsite();
    void openSupportMail();
    void logoClicked();
    // Registers the two named value transformers the Preferences bindings use.
    static void initTransformers();
    void viewMenuButtonClicked(int index);
    void toggleZarnpage();
    LMHTMLPanel *termsPanel() override;
    LMHTMLPanel *pricesPanel() const;
    // End the panel's sheet, if one runs, and hide the panel.
    void orderOutTermsPanel() override;
    void openUrl(const QUrl &url) override;
    void orderOutPricesPanel();
    // Made when first asked for: the first window does not show it.
    LMHTMLPanel *aboutPanel();
    LMHTMLPanel *informationWindow(int index) const;

    // --- Launch completion, price update and quitting ---
    void applicationDidFinishLaunching();
    bool applicationOpenFile(const QString &path);
    // Opens the first; the others are named in an alert as not opened.
    void applicationOpenFiles(const QStringList &paths);
    // Whether Help › Price List has anything to show.
    bool hasPriceList() const;
    // byUser NO: the automatic update at launch. The lab is asked on a
    // worker; the window stays responsive and the result is told when it
    // answers. Does nothing while an update runs.
    void doPriceUpdate(bool byUser);
    bool isPriceUpdateRunning() const;
    bool windowShouldClose();
    bool applicationShouldTerminateAfterLastWindowClosed() const;
    // Whether the application may terminate now.
    bool applicationShouldTerminate();
    void applicationWillTerminate();
    // Asks before quitting with a cart that holds unsaved items: save it,
    // leave it, or stay; whether the run may end.
    bool cartMayBeLeft();
    // The Quit command: asks, and ends the run when allowed.
    void terminate();
    bool isLoaded() const { return m_isLoaded; }
    bool mainWindowShouldClose() const { return m_mainWindowShouldClose; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void buttonsArrayChanged();
    void avaliablePhotobookFontsChanged();
    void menuZarnpageTitleChanged();
    void conditionsAndTermsChanged();

private:
    QWidget *makeAboutLogoButton();
    QPixmap bigLogo() const;
    // Start-up steps.
    bool checkSystemVersion();
    void reportStartupProblems();
    void keepCategoriesAndMenusReachable();
    // Stops the picture loader and joins the thread pool before the program ends.
    void stopBackgroundWork();
    // The price update's steps after the lab answered, on the main thread.
    void finishPriceUpdate(bool byUser, bool changed);
    // Names the documents handed over beside the one opened.
    void reportFilesNotOpened();
    // One alert a run that the settings are not kept, with the reason.
    void reportSettingsNotWritten(const QString &reason);
    bool runAgreementIfNeeded();
    void setUpWindowTitleAndSize();
    void setUpInformationWindows();
    void pruneHelpMenu();
    void loadAboutText();
    void loadCatalogue();
    void setUpStandardViews();
    void readProductInfo();
    void loadScreens();
    void observeSettings();
    void selectFirstCategory();
    void addTestMenu();
    void askForLanguage();

    // Window building.
    void buildMainWindow();
    // The browsing slider zooms whichever grid of the pair is shown.
    void attachZoomSlider();
    void buildMenus();
    QAction *addCommand(QMenu *menu, const QString &name, const QString &title, std::function<void()> handler,
                        const QKeySequence &shortcut = {});
    BRBackgroundView *makePaneView();
    void layoutContent();
    QWidget *currentMainView() const;
    QRect mainViewFrame() const;
    void placeMainView(QWidget *view, const QRect &frame);
    void showInRightPane(QWidget *view);
    // An editor's view in place of the browsing grids; null puts the grids back.
    void showInCentrePane(QWidget *view);
    void removeRightPaneViews();

    // Display modes.
    void setupProductEditorView();
    void setupCalendarEditorView();
    void showListForCategory(const QString &name);
    // The screen menus of the menu bar follow the screen in front.
    void updateScreenMenus();
    void leaveCartScreen();
    void BR_reloadImageViewDelayedBy(const QList<LMImageNode::Ptr> &nodes);
    void BR_stopSpinner();
    void applyDisplayOptionsAfterChange();

    // Documents and alerts.
    void presentError(const Error &error) const;
    // Tells the user why a document handed over cannot be opened.
    bool canOpenDocumentAtPath(const QString &path) const;
    int runAlert(const QString &title, const QString &message, const QString &defaultButton,
                 const QString &alternateButton = {}, const QString &otherButton = {}) const;
    bool bookEditorHasUnsavedChanges() const;

    // Menus.
    void setEnabledAndTitle(QAction *item, bool enabled, const QString &title = {});
    void openBundleUrl(const QString &key);

    AppScreens m_screens;
    LMPhotobookFonts m_fonts;
    std::unique_ptr<LMProductEditor> m_productEditor;
    // The second product editor stands in the book editor's place.
    bool m_productEditorShown = false;

    // Main window.
    QPointer<LMMainWindow> m_mainWindow;
    QWidget *m_content = nullptr;
    QWidget *m_mainView = nullptr;
    LMSplitView *m_splitView = nullptr;
    BRBackgroundView *m_mainLeftView = nullptr;
    BRBackgroundView *m_mainCenterView = nullptr;
    BRBackgroundView *m_mainRightView = nullptr;
    LMTitleView *m_title = nullptr;
    LMTitleView *m_altSourceTitle = nullptr;
    QWidget *m_iPhotoContainerView = nullptr;
    QWidget *m_imagesContainerView = nullptr;
    QWidget *m_bookImagesContainerView = nullptr;
    QWidget *m_bookSourceContainer = nullptr;
    QPointer<QWidget> m_centreEditorView;
    QStackedWidget *m_mainTab = nullptr;
    QStackedWidget *m_booksTab = nullptr;
    QWidget *m_eventDetailsView = nullptr;
    QLabel *m_displayedImageNumber = nullptr;
    QLabel *m_displayedImageNumberBookView = nullptr;
    BRZoomSlider *m_zoomSlider = nullptr;
    LMBottomView *m_bottomView = nullptr;
    LMButtonsView *m_buttonsView = nullptr;
    LMButtonsController *m_buttonsController = nullptr;
    QMenuBar *m_menuBar = nullptr;
    QMenu *m_viewMenu = nullptr;
    QMenu *m_helpMenu = nullptr;
    // The prints screen's product menu in the menu bar; shown with the screen.
    QAction *m_productMenuItem = nullptr;
    QHash<QString, QAction *> m_actions;
    bool m_viewMenuFilled = false;

    // Panels.
    std::unique_ptr<AppInfoPanels> m_panels;
    PreferenceController *m_preferenceController = nullptr;
    std::unique_ptr<LMTestWindowController> m_testWindowController;
    // The book file manager's questions, answered here.
    std::unique_ptr<AppBookQuestions> m_bookQuestions;
    // The browser's pictures that auto fill lays into a book.
    std::unique_ptr<AppAutoFillPictures> m_autoFillPictures;
    // The price update's exchange with the lab, and its progress while the user waits.
    std::unique_ptr<AppPriceUpdate> m_priceUpdate;

    // State.
    QVariantList m_buttons;
    XMLTreePtr m_infoFile;
    ImageGridInterface *m_imageView = nullptr;
    ImageGridInterface *m_eventsView = nullptr;
    // The delayed reloads of the picture grid and the spinner while pictures arrive.
    std::unique_ptr<AppPictureLoading> m_pictureLoading;
    QVariantAnimation *m_navigationAnimation = nullptr;
    QString m_file;
    QStringList m_filesNotOpened;
    bool m_settingsNotWrittenReported = false;
    QString m_selectedCategoryName;
    int m_displayMode = Browsing;
    bool m_isLoaded = false;
    bool m_eventsShown = false;
    bool m_eventDetailsShown = false;
    bool m_alreadyAwokenFromNib = false;
    bool m_mainWindowShouldClose = false;
    // The customer chose to leave the cart's items when quitting.
    bool m_cartMayBeLeft = false;
    bool m_navigationShown = true;
    bool m_changingSelection = false;
    // While the customer's click on a category button is handled.
    bool m_categoryTabClicked = false;
};
