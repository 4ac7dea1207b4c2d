// The main menu, its enabling by display mode and state, the View menu's
// category items, the values the menus and the About panel show, and the
// price list, terms and information panels with the edition's web links.
#include "app/AppController.h"

#include <QAction>
#include <QEvent>
#include <QApplication>
#include <QFile>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>

#include "helpers/LMConfiguration.h"
#include "helpers/LMFileFormats.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "helpers/LMRunAlertPanel.h"
#include "model/protocol/LMProductModel.h"
#include "model/protocol/LMProtocolController.h"
#include "model/protocol/TMSProtocol.h"
#include "app/AppControllerSupport.h"
#include "app/AppInfoPanels.h"
#include "app/LMCategoryButtons.h"
#include "chrome/LMHTMLPanel.h"
#include "app/LMMainWindow.h"
#include "chrome/LMRTFConverter.h"
#include "preferences/PreferenceController.h"
#include "chrome/BRBackgroundView.h"
#include "chrome/LMButtonsController.h"
#include "chrome/LMTitleView.h"
#include "core/BRBundleKeys.h"
#include "core/BRPrefsKeys.h"
#include "platform/Bundle.h"
#include "platform/Error.h"
#include "platform/Format.h"

using namespace appsupport;

namespace {
// Bundle keys and resource names used here. The country format is filled in by
// termsFileNameForCountry, so "de" gives the resource name "AGB_de", and plain "AGB" is the
// fallback.
const QString ExecutableKey = QStringLiteral("CFBundleExecutable");
const QString VersionKey = QStringLiteral("CFBundleVersion");
const QString LoginMethodKey = QStringLiteral("isEMailLogin");
const QString IsoCountryKey = QStringLiteral("iso_country");
const QString TermsName = QStringLiteral("AGB");
const QString TermsCountryFormat = QStringLiteral("AGB_%@");
const QString RtfType = QStringLiteral("rtf");
const QString MakerWebsiteKey = QStringLiteral("LMBundleMakerWebsiteURL");
// The side panel's tabs as the book editor numbers them.
constexpr int BackgroundsItemTag = 0;
// These numbers are handed to openStylesDrawerAtIndex unchanged, so they follow the editor's tab
// order and not the order in the menu, where Layouts comes first. menuNeedsUpdate also finds the
// effects entry by its number.
constexpr int EffectsItemTag = 1;
constexpr int LayoutsItemTag = 2;
constexpr int ElementsItemTag = 3;
// Marks the empty View entry whose place the category items take. It must differ from the tab
// numbers above, because tagOf reads both kinds from the same data slot.
constexpr int CategoryPlaceholderTag = 666;
// Category entries at index 10 and above get no shortcut.
constexpr int MaximumKeyEquivalents = 10;

// "Hide Navigation", "Quit Lumaro": a translation that puts the verb last
// ("%@ beenden") carries its own place for the object.
QString titled(const char *first, const QString &second)
{
    // The raw text: a lookup through the format would fill its "%@" with nothing.
    const QString verb = LMConfiguration::shared()->localizedString(QString::fromUtf8(first));
    // With "%@ beenden" the object goes in front of the verb. A plain verb such as "Hide" falls
    // through to the line below and gives "Hide Navigation".
    if (verb.contains(QLatin1String("%@")))
        return platform::format(verb, second);
    return platform::format(QStringLiteral("%@ %@"), verb, second);
}

// An item without data yields -1. A bare toInt() would yield 0 for it, which is the number of the
// backgrounds tab, so separators and plain commands would pass for that entry.
int tagOf(const QAction *item)
{
    return item->data().isValid() ? item->data().toInt() : -1;
}
} // namespace

// --- Building ---

QAction *AppController::addCommand(QMenu *menu, const QString &name, const QString &title,
                                   std::function<void()> handler, const QKeySequence &shortcut)
{
    // The menu is the parent and owns the item. m_actions holds a plain pointer to it, so code
    // that deletes a command has to take it out of that table too, as pruneHelpMenu does.
    auto *item = new QAction(title, menu);
    // The object name is more than a label: validateMenuItem chooses its rule by it, and menuItem
    // and pruneHelpMenu look the command up by it. Renaming a command means changing it in those
    // places as well.
    item->setObjectName(name);
    item->setShortcut(shortcut);
    connect(item, &QAction::triggered, this, [handler = std::move(handler)] { handler(); });
    menu->addAction(item);
    // One name holds one item: a second insert under the same name would replace the first in the
    // table, though both would stay in the menu. Names passed to addCommand therefore have to be
    // unique.
    m_actions.insert(name, item);
    return item;
}

// Creates the menus once for every edition; pruneHelpMenu then takes out what an edition lacks,
// and menuNeedsUpdate fills in the categories later. The main window must exist before this runs,
// and m_viewMenu is set here, which validateAllMenuItems relies on without a check.
void AppController::buildMenus()
{
    m_menuBar = m_mainWindow->menuBar();
    const QString program = bundleString(ExecutableKey);

    QMenu *appMenu = m_menuBar->addMenu(program);
    addCommand(appMenu, QStringLiteral("showAboutPanel"), menuAboutTitle(), [this] { showAboutPanel(); });
    appMenu->addSeparator();
    addCommand(appMenu, QStringLiteral("showPreferences"), localized(QStringLiteral("Preferences...")),
               [this] { showPreferences(); }, QKeySequence(QStringLiteral("Ctrl+,")));
    addCommand(appMenu, QStringLiteral("doPriceUpdate"), localized(QStringLiteral("Update Prices and Products")),
               [this] { doPriceUpdate(true); });
    // The handler fetches its own item from the table when it is triggered, since the item does
    // not exist yet while the handler is being written.
    addCommand(appMenu, QStringLiteral("checkForUpdates"), localized(QStringLiteral("Check for Updates...")),
               [this] { m_screens.services->checkForUpdates(m_actions.value(QStringLiteral("checkForUpdates"))); });
    appMenu->addSeparator();
    QAction *quit = addCommand(appMenu, QStringLiteral("terminate"), menuQuitTitle(), [this] { terminate(); },
                               QKeySequence(QStringLiteral("Ctrl+Q")));
    // Quit also while a panel (About, price list, terms) is the active window.
    quit->setShortcutContext(Qt::ApplicationShortcut);

    QMenu *fileMenu = m_menuBar->addMenu(localized(QStringLiteral("File")));
    addCommand(fileMenu, QStringLiteral("openDocument"), localized(QStringLiteral("Open...")), [this] { openDocument(); },
               QKeySequence(QStringLiteral("Ctrl+O")));
    fileMenu->addSeparator();
    addCommand(fileMenu, QStringLiteral("saveDocument"), localized(QStringLiteral("Save")), [this] { saveDocument(); },
               QKeySequence(QStringLiteral("Ctrl+S")));
    addCommand(fileMenu, QStringLiteral("saveDocumentAs"), localized(QStringLiteral("Save As...")),
               [this] { saveDocumentAs(); }, QKeySequence(QStringLiteral("Ctrl+Shift+S")));

    QMenu *editMenu = m_menuBar->addMenu(localized(QStringLiteral("Edit")));
    editMenu->setObjectName(QStringLiteral("editMenu"));
    addCommand(editMenu, QStringLiteral("selectAll"), localized(QStringLiteral("Select All")), [this] { selectAll(); },
               QKeySequence::SelectAll);

    m_viewMenu = m_menuBar->addMenu(localized(QStringLiteral("View")));
    m_viewMenu->setObjectName(QStringLiteral("viewMenu"));
    // An entry without text or object name that only holds the place for the category items.
    // Having no name, it is passed over when the menu's items are validated on opening.
    QAction *placeholder = m_viewMenu->addAction(QString());
    placeholder->setData(CategoryPlaceholderTag);
    m_viewMenu->addSeparator();
    QAction *titles = addCommand(m_viewMenu, QStringLiteral("toggleDisplayTitles"), localized(QStringLiteral("Show Titles")),
                                 [this] { toggleDisplayTitles(); });
    titles->setCheckable(true);
    // "Left" and "Right" are only the starting titles. validateMenuItem replaces them with the
    // name in the pane's title bar and switches between "Show" and "Hide".
    addCommand(m_viewMenu, QStringLiteral("toggleLeftView"), titled("Hide", localized(QStringLiteral("Left"))),
               [this] { toggleLeftView(); });
    addCommand(m_viewMenu, QStringLiteral("toggleRightView"), titled("Hide", localized(QStringLiteral("Right"))),
               [this] { toggleRightView(); });
    addCommand(m_viewMenu, QStringLiteral("toggleNavigation"), titled("Hide", localized(QStringLiteral("Navigation"))),
               [this] { toggleNavigation(); });
    m_viewMenu->addSeparator();
    // One item a tab of the book editor's side panel; the tag is the editor's own number of that tab.
    const std::pair<const char *, int> sidePanelTabs[] = {
        {"Layouts", LayoutsItemTag}, {"Backgrounds", BackgroundsItemTag},
        {"Effects", EffectsItemTag}, {"Elements", ElementsItemTag}};
    for (const auto &tab : sidePanelTabs) {
        const int tag = tab.second;
        // Built by hand and not through addCommand, because the four tabs share one object name
        // and would overwrite each other in m_actions. The shared name lets a single rule in
        // validateMenuItem cover them all; the tag tells them apart.
        QAction *item = new QAction(localized(QString::fromLatin1(tab.first)), m_viewMenu);
        item->setObjectName(QStringLiteral("openStylesDrawerAtIndex"));
        item->setData(tag);
        connect(item, &QAction::triggered, this, [this, tag] {
            if (m_screens.bookDisplay)
                m_screens.bookDisplay->openStylesDrawerAtIndex(tag);
        });
        m_viewMenu->addAction(item);
    }

    QMenu *bookMenu = m_menuBar->addMenu(localized(QStringLiteral("Photobook")));
    // Turns a BookDisplayInterface method into a menu handler. The book display is looked up on
    // each trigger and not when the menu is built, so the command acts on the display present at
    // that moment and does nothing if there is none.
    auto book = [this](void (BookDisplayInterface::*operation)()) {
        return [this, operation] {
            if (m_screens.bookDisplay)
                (m_screens.bookDisplay.get()->*operation)();
        };
    };
    addCommand(bookMenu, QStringLiteral("showBookPreview"), localized(QStringLiteral("Preview")),
               book(&BookDisplayInterface::showBookPreview));
    addCommand(bookMenu, QStringLiteral("autoFill"), localized(QStringLiteral("Auto Fill")), book(&BookDisplayInterface::autoFill));
    addCommand(bookMenu, QStringLiteral("toggleZarnpage"), menuZarnpageTitle(), [this] { toggleZarnpage(); });
    addCommand(bookMenu, QStringLiteral("toggleBookCutAreas"), localized(QStringLiteral("showCutAreasMenuItem")),
               book(&BookDisplayInterface::toggleBookCutAreas));
    bookMenu->addSeparator();
    addCommand(bookMenu, QStringLiteral("splitDoublePage"), localized(QStringLiteral("Split Double Page")),
               book(&BookDisplayInterface::splitDoublePage));
    addCommand(bookMenu, QStringLiteral("combineToDoublePage"), localized(QStringLiteral("Combine to Double Page")),
               book(&BookDisplayInterface::combineToDoublePage));
    bookMenu->addSeparator();
    addCommand(bookMenu, QStringLiteral("showNextBookPage"), localized(QStringLiteral("Next Page")),
               book(&BookDisplayInterface::showNextPage), QKeySequence(QStringLiteral("Ctrl+Right")));
    addCommand(bookMenu, QStringLiteral("showPreviousBookPage"), localized(QStringLiteral("Previous Page")),
               book(&BookDisplayInterface::showPreviousPage), QKeySequence(QStringLiteral("Ctrl+Left")));

    m_helpMenu = m_menuBar->addMenu(menuHelpTitle());
    addCommand(m_helpMenu, QStringLiteral("openSupportWebsite"), localized(QStringLiteral("Support Website")),
               [this] { openSupportWebsite(); });
    addCommand(m_helpMenu, QStringLiteral("openSupportMail"), localized(QStringLiteral("Support Mail")),
               [this] { openSupportMail(); });
    // The divider gets a name and a place in m_actions only so that pruneHelpMenu can remove it.
    // The loops that validate items skip separators, so it never reaches validateMenuItem.
    QAction *divider = m_helpMenu->addSeparator();
    divider->setObjectName(QStringLiteral("supportDivider"));
    m_actions.insert(divider->objectName(), divider);
    addCommand(m_helpMenu, QStringLiteral("showTermsAndConditions"), localized(QStringLiteral("Terms and Conditions")),
               [this] { showTermsAndConditions(); });
    addCommand(m_helpMenu, QStringLiteral("showPrices"), localized(QStringLiteral("Price List")), [this] { showPrices(); });
    addCommand(m_helpMenu, QStringLiteral("showImageInfo"), localized(QStringLiteral("Photo Information")),
               [this] { m_screens.imageDisplay->toggleInformation(); });
    m_helpMenu->addSeparator();
    addCommand(m_helpMenu, QStringLiteral("showAdditionalCustomerInfoWindow"), localized(QStringLiteral("Additional Information")),
               [this] { showAdditionalCustomerInfoWindow(); });
    addCommand(m_helpMenu, QStringLiteral("showAdditionalCustomerInfoWindowTwo"),
               localized(QStringLiteral("More Information")), [this] { showAdditionalCustomerInfoWindowTwo(); });
    addCommand(m_helpMenu, QStringLiteral("showStartupInfoWindow"), localized(QStringLiteral("Welcome")),
               [this] { showStartupInfoWindow(); });

    // Enabling is worked out as each menu opens.
    for (QMenu *menu : {appMenu, fileMenu, m_viewMenu, bookMenu, m_helpMenu}) {
        // The View menu must be filled before its items are walked, otherwise the category entries
        // created on the first opening would be shown without having been validated.
        connect(menu, &QMenu::aboutToShow, this, [this, menu] {
            if (menu == m_viewMenu)
                menuNeedsUpdate(menu);
            for (QAction *item : menu->actions()) {
                // Items without a name have no rule to select, so they are left as they are.
                if (!item->isSeparator() && !item->objectName().isEmpty())
                    validateMenuItem(item);
            }
        });
    }
}

// Brings the table's commands and the category entries up to date in one go, for shortcuts pressed
// while the menus are closed. The side panel tab entries are not covered, as they have no shortcut
// and are validated when the View menu opens.
void AppController::validateAllMenuItems()
{
    // as_const keeps the range loop from detaching, and so copying, the shared Qt container.
    for (QAction *item : std::as_const(m_actions)) {
        if (!item->isSeparator())
            validateMenuItem(item);
    }
    // The category entries are created in menuNeedsUpdate without going through m_actions, so they
    // have to be found in the menu by name. Before the menu has been filled this loop finds none.
    for (QAction *item : m_viewMenu->actions()) {
        if (item->objectName() == QLatin1String("viewMenuButtonClicked"))
            validateMenuItem(item);
    }
}

bool AppController::eventFilter(QObject *watched, QEvent *event)
{
    // Menus are enabled as they open; a key equivalent can act while its
    // menu is closed, so the state is worked out before shortcuts are matched.
    if (event->type() == QEvent::ShortcutOverride && m_mainWindow && m_mainWindow->isActiveWindow())
        validateAllMenuItems();
    // The event is only observed: the base class returns false, so it goes on to its receiver and
    // shortcut matching continues with the fresh state.
    return QObject::eventFilter(watched, event);
}

// Gives null for an unknown name and also for a command that pruneHelpMenu has removed, so callers
// have to check the result.
QAction *AppController::menuItem(const QString &action) const
{
    return m_actions.value(action);
}

// Removes for good the entries this edition has no use for, whereas validateMenuItem only greys
// out entries for the time being. It has to run after buildMenus, since it works on the table
// filled there. Despite its name it also removes the update check from the program menu.
void AppController::pruneHelpMenu()
{
    // take() drops the pointer from the table before the item is deleted, so no dangling entry is
    // left for validateAllMenuItems. Deleting a QAction also takes it out of its menu. For a name
    // that is not in the table, take() gives null and the delete does nothing.
    auto remove = [this](const QString &name) { delete m_actions.take(name); };
    const bool noSupportUrl = bundleString(BRBundleSupportURL).isEmpty();
    const bool noSupportMail = bundleString(BRBundleSupportMailAddress).isEmpty();
    if (noSupportUrl)
        remove(QStringLiteral("openSupportWebsite"));
    if (noSupportMail)
        remove(QStringLiteral("openSupportMail"));
    // The divider goes only when both support entries are gone; with one of them left it still has
    // something to separate.
    if (noSupportUrl && noSupportMail)
        remove(QStringLiteral("supportDivider"));
    const bool cart = cartEnabled();
    // With a cart, a missing key keeps the entry and only a key that is present and false removes
    // it. Without a cart the entry goes whatever the key says.
    if (!cart || (hasBundleKey(BRBundleEnableTermsAndConditions) && !bundleBool(BRBundleEnableTermsAndConditions)))
        remove(QStringLiteral("showTermsAndConditions"));
    if (!cart || bundleBool(BRBundleDisablePriceList))
        remove(QStringLiteral("showPrices"));
    // An edition without an update service has nothing to look for.
    if (bundleString(LMBundleUpdateServer).isEmpty())
        remove(QStringLiteral("checkForUpdates"));
    // The same reading of the key: an edition that does not mention it keeps the entry.
    if (hasBundleKey(BRPrefsImageViewHasContextMenu) && !bundleBool(BRPrefsImageViewHasContextMenu))
        remove(QStringLiteral("showImageInfo"));
}

// --- Enabling ---

void AppController::setEnabledAndTitle(QAction *item, bool enabled, const QString &title)
{
    // An empty title means "leave the text alone", so a caller can change the enabled state by
    // itself.
    item->setEnabled(enabled);
    if (!title.isEmpty())
        item->setText(title);
}

bool AppController::validateMenuItem(QAction *item)
{
    // The object name given in addCommand or menuNeedsUpdate selects the rule. A name that matches
    // no branch leaves the item enabled, so a new command needs a branch here only if it can be
    // unavailable.
    const QString action = item->objectName();
    // Null outside the book editor even if a book display still exists, so the book rules below
    // need to test only this one pointer.
    BookDisplayInterface *book = m_displayMode == BookEditor ? m_screens.bookDisplay.get() : nullptr;
    bool enabled = true;
    // 1. The category entries, unless a dialog is open.
    if (action == QLatin1String("viewMenuButtonClicked")) {
        enabled = QApplication::activeModalWidget() == nullptr;
    // 2. Terms and prices, where there are some.
    } else if (action == QLatin1String("showTermsAndConditions")) {
        enabled = !LMProtocolController::sharedController()->networkProtocol()->isCDOrder();
    } else if (action == QLatin1String("showPrices")) {
        // Uses the same conditions under which showPrices has something to show. A change to one
        // of the two methods needs the same change in the other.
        enabled = hasPriceList();
    // 3. The book editor's own entries.
    } else if (action == QLatin1String("openStylesDrawerAtIndex") || action == QLatin1String("showBookPreview")
               || action == QLatin1String("autoFill") || action == QLatin1String("toggleBookCutAreas")) {
        // Without an open book the text falls back to the "show" form, and the entry is disabled
        // just below.
        if (action == QLatin1String("toggleBookCutAreas"))
            item->setText(localized(book && book->hasVisibleCutAreas() ? QStringLiteral("hideCutAreasMenuItem")
                                                                      : QStringLiteral("showCutAreasMenuItem")));
        enabled = book != nullptr;
    // 4. Double pages, as the book allows.
    } else if (action == QLatin1String("splitDoublePage") || action == QLatin1String("combineToDoublePage")) {
        // The book display decides by the command's name, so these two names must match what it
        // expects.
        enabled = book && book->validateMenuItem(action);
    // 5. A next page, if there is one.
    } else if (action == QLatin1String("showNextBookPage")) {
        // indexOfPage counts from zero. With 10 pages, index 8 gives 10 > 9 and the entry is
        // enabled; on the last page, index 9, 10 > 10 is false.
        enabled = book && book->bookPageCount() > book->indexOfPage() + 1;
    // 6. A previous page, if there is one.
    } else if (action == QLatin1String("showPreviousBookPage")) {
        enabled = book && book->indexOfPage() > 0;
    // 7. Saving, when the book or the cart has changed.
    } else if (action == QLatin1String("saveDocument") || action == QLatin1String("saveDocumentAs")) {
        // In a mode other than the book editor or the cart there is nothing to save, so both
        // entries are disabled.
        if (m_displayMode == BookEditor)
            enabled = book && book->bookIsModified();
        else if (m_displayMode == ShoppingCart)
            enabled = m_screens.cartDisplay->cartIsModified();
        else
            enabled = false;
    // 8. The side panes, named by what they hold.
    } else if (action == QLatin1String("toggleLeftView") || action == QLatin1String("toggleRightView")) {
        const bool left = action == QLatin1String("toggleLeftView");
        QWidget *pane = left ? static_cast<QWidget *>(m_mainLeftView) : m_mainRightView;
        // The name is looked up on every validation so that it follows the title bar currently in
        // the pane. The bar's identifier serves as the translation key; a pane without a bar is
        // called "Left" or "Right".
        const LMTitleView *titleBar = pane->findChild<LMTitleView *>();
        const QString name = titleBar ? localized(titleBar->identifier())
                                      : localized(left ? QStringLiteral("Left") : QStringLiteral("Right"));
        item->setText(titled(m_splitView->isSubviewCollapsed(pane) ? "Show" : "Hide", name));
        enabled = m_displayMode != ShoppingCart
                  && !m_splitView->isHiddenView(left ? static_cast<QWidget *>(m_mainLeftView) : m_mainCenterView);
    // 9. Navigation and the spread page.
    } else if (action == QLatin1String("toggleNavigation")) {
        // Only the text changes here; the entry itself stays enabled in every mode.
        item->setText(titled(m_navigationShown ? "Hide" : "Show", localized(QStringLiteral("Navigation"))));
    } else if (action == QLatin1String("toggleZarnpage")) {
        item->setText(menuZarnpageTitle());
        enabled = zarnpageAvailable();
    }
    // 10. Enable or disable the entry.
    item->setEnabled(enabled);
    // The result repeats the state just set on the item, for callers that want the answer without
    // asking the item.
    return enabled;
}

void AppController::menuNeedsUpdate(QMenu *menu)
{
    // The filling happens once. Later openings return here, so the category entries keep the
    // number, titles and shortcuts they had the first time.
    if (menu != m_viewMenu || m_viewMenuFilled)
        return;
    // 1. No effects entry where the edition has none.
    if (!bundleBool(BRBundleContainsEffects)) {
        LMLogDebug("we remove the effects menu item");
        // actions() returns its own list, so deleting an item, which takes it out of the menu,
        // does not disturb the loop.
        for (QAction *item : menu->actions()) {
            if (tagOf(item) == EffectsItemTag)
                delete item;
        }
    }
    // 2. Find the place for the categories.
    QAction *placeholder = nullptr;
    for (QAction *item : menu->actions()) {
        if (tagOf(item) == CategoryPlaceholderTag)
            placeholder = item;
    }
    if (!placeholder)
        return;
    // Set only once the placeholder is found. A call that finds none returns above with the flag
    // still false, so a later call tries again.
    m_viewMenuFilled = true;
    // 3. An entry for each category button.
    const QVariantList records = m_buttonsController->arrangedObjects();
    // With a cart, the last record is treated as the cart's and gets Ctrl+0 as its shortcut in
    // place of its number.
    const bool cart = cartEnabled();
    QAction *before = placeholder;
    // Goes backwards because each item is inserted in front of the one before it. With three
    // records, 2 goes before the placeholder, 1 before 2 and 0 before 1, which leaves 0, 1, 2 in
    // the menu.
    for (qsizetype i = records.size() - 1; i >= 0; --i) {
        const QVariantMap record = records.at(i).toMap();
        auto *item = new QAction(record.value(LMCategoryButtons::TitleKey).toString(), menu);
        item->setObjectName(QStringLiteral("viewMenuButtonClicked"));
        item->setData(static_cast<int>(i));
        if (i < MaximumKeyEquivalents) {
            // With five records and a cart, indexes 0 to 3 get Ctrl+1 to Ctrl+4 and index 4 gets
            // Ctrl+0. Without a cart index 4 gets Ctrl+5.
            const QString key = (cart && i == records.size() - 1) ? QStringLiteral("0") : QString::number(i + 1);
            item->setShortcut(QKeySequence(QStringLiteral("Ctrl+") + key));
        }
        const int index = static_cast<int>(i);
        connect(item, &QAction::triggered, this, [this, index] { viewMenuButtonClicked(index); });
        menu->insertAction(before, item);
        before = item;
    }
    // 4. The placeholder has served.
    delete placeholder;
}

void AppController::viewMenuButtonClicked(int index)
{
    const QVariantList records = m_buttonsController->arrangedObjects();
    // The index was fixed when the menu was filled, while the buttons are read afresh, so it may
    // no longer have a counterpart.
    if (index < 0 || index >= records.size())
        return;
    // As a click on the bar's button: the selection change selects the category.
    m_buttonsController->setSelectionIndexes({index});
}

// --- Values for menus and the About panel ---

QString AppController::menuAboutTitle() const
{
    return titled("About", bundleString(ExecutableKey));
}

QString AppController::menuHideTitle() const
{
    return titled("Hide", bundleString(ExecutableKey));
}

QString AppController::menuQuitTitle() const
{
    return titled("Quit", bundleString(ExecutableKey));
}

QString AppController::menuHelpTitle() const
{
    // Linux desktops title the menu itself "Help"; the "<program> Help" form
    // names the item of a help book, which this program has none of.
    return localized(QStringLiteral("Help"));
}

QString AppController::menuZarnpageTitle() const
{
    // The title names what a click would do: "enable" only while an open book has the quillet
    // switched off, "disable" in every other case, including when no book is being edited.
    if (m_displayMode == BookEditor && m_screens.bookDisplay && !m_screens.bookDisplay->useQuillet())
        return localized(QStringLiteral("EnableZarnPageItem"));
    return localized(QStringLiteral("DisableZarnPageItem"));
}

bool AppController::zarnpageAvailable() const
{
    // Decides whether toggleZarnpage is enabled. The mode is checked as well as the pointer, since
    // the display may exist while another mode is showing.
    return m_displayMode == BookEditor && m_screens.bookDisplay && m_screens.bookDisplay->quilletAvailable();
}

QString AppController::versionNumber() const
{
    const QString version = bundleString(VersionKey);
    const QString build = bundleString(BRBundleBuildAppVersion);
    // Version "3.2" with build "417" reads "3.2 (417)"; without a build it is just "3.2".
    return build.isEmpty() ? version : platform::format(QStringLiteral("%@ (%@)"), version, build);
}

QString AppController::productTitleLong() const
{
    const QString title = bundleString(QStringLiteral("LMProductTitleLong"));
    // Falls back to the program's name, so an edition without a long title still has something to
    // show.
    return title.isEmpty() ? bundleString(ExecutableKey) : title;
}

bool AppController::isLogoHidden() const
{
    return bundleBool(BRBundleNoLMALogo);
}

bool AppController::isLogoClickable() const
{
    return bundleBool(BRBundleLogoIsClickable);
}

QString AppController::termsFileNameForCountry(const QString &countryCode)
{
    // The code comes from the lab: only a plain country code may name a file.
    static const QRegularExpression plainCode(QStringLiteral("\\A[A-Za-z]{2,3}\\z"));
    // Because the code becomes part of a file name, anything but two or three ASCII letters is
    // answered with the general name: "de" gives "AGB_de", while "../x" or an empty code gives
    // "AGB". \z is used since $ would also accept a trailing line break.
    if (!plainCode.match(countryCode).hasMatch())
        return TermsName;
    return platform::format(TermsCountryFormat, countryCode);
}

// Finds the terms in two steps: the file for the customer's country, then the general one. The
// result can be empty if the bundle lacks the general file too.
QString AppController::conditionsAndTerms() const
{
    // There may be no user data yet. The country is then empty and the general terms are used
    // without an error in the log.
    const std::optional<QVariantMap> userData = LMProtocolController::sharedController()->networkProtocol()->userData();
    const QString country = userData ? userData->value(IsoCountryKey).toString() : QString();
    if (!country.isEmpty()) {
        const QString name = termsFileNameForCountry(country);
        // Getting the general name back means the code was rejected, so the search is skipped and
        // the code is logged below, just as when the country's file is missing.
        if (name != TermsName) {
            const QString path = Bundle::main().pathForResource(name, RtfType);
            if (!path.isEmpty())
                return path;
        }
        LMLogError("No AGBs for %@", country);
    }
    return Bundle::main().pathForResource(TermsName, RtfType);
}

QString AppController::EULAPath() const
{
    return Bundle::main().pathForResource(QStringLiteral("EULA"), RtfType);
}

// Describes how the customer logs in: the method, a flag for login by e-mail address, and the
// translated label of the login field. The method returned is one of the two known ones, whatever
// the bundle holds.
QVariantMap AppController::loginMethodInfo() const
{
    QString method = bundleString(BRBundleLoginMethod);
    // A missing setting is normal and means e-mail address. An unknown value leads to the same
    // method but is logged, since it points to a mistake in the edition's settings.
    if (method.isEmpty()) {
        method = LoginMethodPerEMailAddress;
    } else if (method != LoginMethodPerEMailAddress && method != LoginMethodPerUsername) {
        LMLogError("Login Method %@ could not be understood", method);
        method = LoginMethodPerEMailAddress;
    }
    // The label's translation key is built from the method's own name followed by ".loginIdent",
    // so each method needs an entry of that form in the translations.
    return {{LoginMethodIdentifierKey, method},
            {LoginMethodKey, method == LoginMethodPerEMailAddress},
            {LocalizedLoginIdentifierKey, LMLocalizedString(platform::format(QStringLiteral("%@.loginIdent"), method))}};
}

// --- Commands ---

void AppController::showPreferences()
{
    if (m_preferenceController)
        m_preferenceController->showPreferences();
}

// Tries the sources in a fixed order: online page, notice that there are no prices, generated
// page. The order matters, because an edition with a web address must not have a local list
// written for it.
void AppController::showPrices()
{
    // 1. An edition with its prices online shows that page.
    if (hasBundleKey(BRBundleURLprices)) {
        openBundleUrl(BRBundleURLprices);
        return;
    }
    // 2. An edition without prices says so.
    if (bundleBool(BRIsUnbrandedOrvikVersion)) {
        runAlert(localized(QStringLiteral("No Prices")), localized(QStringLiteral("There are no prices available for this version.")),
                 QStringLiteral("OK"));
        return;
    }
    // 3. No page, no window: an empty one would say nothing. A page that
    // could not be written is an alert, not an empty panel.
    if (!m_screens.services->canWritePriceList()) {
        LMLogWarn("no price list page to show");
        return;
    }
    Error error;
    // An empty path is the sign of failure, and only then is the error read for the alert.
    const QString path = m_screens.services->writePriceListHTML(LMProductModel::sharedModel()->rootProduct(), &error);
    if (path.isEmpty()) {
        // The recovery suggestion goes on a second line only if there is one, so the alert does
        // not end in a blank line.
        runAlert(localized(QStringLiteral("The price list could not be shown.")),
                 error.localizedRecoverySuggestion().isEmpty()
                     ? error.localizedDescription()
                     : error.localizedDescription() + u'\n' + error.localizedRecoverySuggestion(),
                 QStringLiteral("OK"));
        return;
    }
    m_panels->showPriceList(localized(QStringLiteral("Price List")), path,
                            {Bundle::main().resourcePath(), LMFileFormats::cachesDirectory()});
}

LMHTMLPanel *AppController::pricesPanel() const
{
    return m_panels->pricesPanel();
}

bool AppController::hasPriceList() const
{
    // The notice for an edition without prices counts as well: the entry stays enabled there so
    // that showPrices can tell the customer.
    return hasBundleKey(BRBundleURLprices) || bundleBool(BRIsUnbrandedOrvikVersion)
           || m_screens.services->canWritePriceList();
}

// Converts the terms file anew on every call and hands the panel its HTML. The signal goes out
// first, so listeners also learn that the terms may have changed.
LMHTMLPanel *AppController::termsPanel()
{
    // The terms may differ by the customer's country: reload them each time.
    emit conditionsAndTermsChanged();
    return m_panels->termsPanel(localized(QStringLiteral("Terms and Conditions")),
                                LMRTFConverter::htmlFromRTFFile(conditionsAndTerms()));
}

void AppController::openUrl(const QUrl &url)
{
    m_screens.services->openUrl(url);
}

void AppController::orderOutTermsPanel()
{
    m_panels->orderOutTerms();
}

void AppController::orderOutPricesPanel()
{
    m_panels->orderOutPrices();
}

void AppController::showTermsAndConditions()
{
    // The presence of the key decides, not its value: with the key the terms open as a web page,
    // without it they appear in the program's own panel.
    if (!hasBundleKey(LMBundleEnableTermsAndConditionsURL)) {
        termsPanel()->show();
        return;
    }
    openBundleUrl(LMBundleASPTermsAndConditionsURL);
}

void AppController::showAdditionalCustomerInfoWindow()
{
    // Both conditions have to hold: the window must exist and the edition must have switched it
    // on. Otherwise the command does nothing. The two methods that follow work the same way with
    // windows 1 and 2.
    if (LMHTMLPanel *window = m_panels->informationWindow(0); window && bundleBool(LMBundleEnableAdditionalCustomerInfoWindow))
        window->show();
}

void AppController::showAdditionalCustomerInfoWindowTwo()
{
    if (LMHTMLPanel *window = m_panels->informationWindow(1); window && bundleBool(LMBundleEnableAdditionalCustomerInfoWindowTwo))
        window->show();
}

void AppController::showStartupInfoWindow()
{
    if (LMHTMLPanel *window = m_panels->informationWindow(2); window && bundleBool(LMBundleEnableStartupInfoWindow))
        window->show();
}

LMHTMLPanel *AppController::informationWindow(int index) const
{
    return m_panels->informationWindow(index);
}

// The panel is made on first request and reused afterwards. loadAboutText has to leave it in
// m_panels, because showAboutPanel calls show() on the result without a check.
LMHTMLPanel *AppController::aboutPanel()
{
    if (!m_panels->aboutPanel())
        loadAboutText();
    return m_panels->aboutPanel();
}

void AppController::showAboutPanel()
{
    aboutPanel()->show();
}

// The common way to open an address the edition sets. An empty or missing value does nothing, so
// callers need no check of their own.
void AppController::openBundleUrl(const QString &key)
{
    const QString address = bundleString(key);
    if (!address.isEmpty())
        m_screens.services->openUrl(QUrl(address));
}

void AppController::openTesmorWebsite()
{
    // Only the edition names the maker's site: no built-in address to fall back on.
    openBundleUrl(MakerWebsiteKey);
}

void AppController::openSupportWebsite()
{
    // The flag alone is not enough: with an empty address the command would do nothing, so the
    // general support address is used in that case.
    if (hasBundleKey(LMBundleASPClientFlag) && !bundleString(LMBundleASPWebsiteURL).isEmpty())
        openBundleUrl(LMBundleASPWebsiteURL);
    else
        openBundleUrl(BRBundleSupportURL);
}

void AppController::openSecondaryWebsite()
{
    openBundleUrl(BRBundleSecondaryURL);
}

void AppController::openSupportMail()
{
    if (hasBundleKey(LMBundleASPClientFlag) && hasBundleKey(LMBundleASPSupportEmail)) {
        // This setting holds a bare address, so the "mailto:" is added here.
        m_screens.services->openUrl(QUrl(platform::format(QStringLiteral("mailto:%@"), bundleString(LMBundleASPSupportEmail))));
        return;
    }
    // This value is opened as it stands, so the edition has to give it as a complete URL, scheme
    // included.
    openBundleUrl(BRBundleSupportMailAddress);
}

void AppController::logoClicked()
{
    if (isLogoClickable())
        openSupportWebsite();
}

void AppController::toggleZarnpage()
{
    if (!m_screens.bookDisplay)
        return;
    // The signal follows the change because menuZarnpageTitle reads the new state; listeners
    // asking earlier would get the old title. The menu entry itself takes its text from
    // validateMenuItem the next time it is validated.
    m_screens.bookDisplay->setUseQuillet(!m_screens.bookDisplay->useQuillet());
    emit menuZarnpageTitleChanged();
}
