// The image browser glue of the main window, the photo book fonts and the
// category button records.
#include "app/AppController.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTextEdit>

#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "model/product/BRProduct.h"
#include "app/AppControllerSupport.h"
#include "app/AppPictureLoading.h"
#include "browser/BRImageView.h"
#include "app/LMCategoryButtons.h"
#include "app/LMMainWindow.h"
#include "chrome/LMButtonsController.h"
#include "core/BRPreferences.h"
#include "core/BRPrefsKeys.h"
#include "platform/Format.h"

using namespace appsupport;

namespace {
const QString IsEventKey = QStringLiteral("isIPhotoEvent");

// A null node counts as no event, so the caller can pass a parent that may not exist without
// checking it first.
bool isEventNode(const LMImageNode *node)
{
    return node && node->attributeForKey(IsEventKey).toBool();
}

} // namespace

// --- Reloading ---

void AppController::reloadImageViewForNodes(const QList<LMImageNode::Ptr> &nodes, bool withDelay)
{
    // A burst of delayed reloads performs only the last one.
    m_pictureLoading->reload(nodes, withDelay);
}

// The grid is chosen before anything is reloaded, because both BR_reloadImageView and the count
// read m_eventsShown. One selected event whose parent is no event opens the events grid; two
// selected events, or an event inside another event, open the picture grid.
void AppController::BR_reloadImageViewDelayedBy(const QList<LMImageNode::Ptr> &nodes)
{
    // 1. Stop loading the pictures shown before.
    abortLoadingImages();
    // 2. A single event shows its pictures as events.
    if (nodes.size() == 1 && isEventNode(nodes.first().get()) && !isEventNode(nodes.first()->parent())) {
        setupViewsForEventDetails(false);
        BR_setShowsEvents(true);
        BR_reloadImageView();
        showCurrentNumberOfDisplayedImages();
        return;
    }
    // 3. Anything else shows pictures.
    BR_setShowsEvents(false);
    // This has to follow the switch to pictures: while m_eventsShown is still true,
    // setupViewsForEventDetails hides the strip whatever it is asked for.
    setupViewsForEventDetails(m_screens.imageDisplay->selectedEvents());
    BR_reloadImageView();
    showCurrentNumberOfDisplayedImages();
}

void AppController::abortLoadingImages()
{
    m_screens.services->clearPreviewQueue();
}

// Reloads only the grid chosen by m_eventsShown. The other one keeps what it had until it is shown
// and reloaded in its turn.
void AppController::BR_reloadImageView()
{
    ImageGridInterface *grid = m_eventsShown ? m_eventsView : m_imageView;
    grid->reloadData();
    grid->setNeedsDisplay();
}

// Page 1 of both tab widgets holds the events and page 0 the pictures, so the browser and the book
// view switch together. The flag is set first, so whatever runs from here on already finds the new
// choice.
void AppController::BR_setShowsEvents(bool shows)
{
    m_eventsShown = shows;
    m_mainTab->setCurrentIndex(shows ? 1 : 0);
    m_booksTab->setCurrentIndex(shows ? 1 : 0);
    attachZoomSlider();
}

// The flag keeps what was last asked for, while isVisibleTo tells whether the strip would show
// once its container does. Both are compared, since the strip may be hidden although it was asked
// for, as happens while events are shown. That also gives the right answer when the container
// itself is off screen.
void AppController::setupViewsForEventDetails(bool shows)
{
    // 1. Nothing to do when the strip already shows as asked.
    if (shows == m_eventDetailsShown && m_eventDetailsView->isVisibleTo(m_imagesContainerView) == shows)
        return;
    // 2.-3. The container's layout gives the grid the height the strip leaves.
    m_eventDetailsShown = shows;
    // The events grid never has the strip beside it. The request stays recorded in
    // m_eventDetailsShown, but the strip is hidden.
    if (m_eventsShown) {
        m_eventDetailsView->hide();
        return;
    }
    m_eventDetailsView->setVisible(shows);
}

// Gives null when there is no grid or its widget is not a BRImageView, so callers check the result
// before using it.
BRImageView *AppController::browserImageView() const
{
    return m_imageView ? qobject_cast<BRImageView *>(m_imageView->view()) : nullptr;
}

// Chooses between the focused widget and the shown grid. With the focus in the source list and the
// grid visible, the grid is selected; with the focus in a line edit, the text is; with the grid
// hidden, a focused list selects its own rows.
void AppController::selectAll()
{
    QWidget *focus = QApplication::focusWidget();
    BRImageView *grid = showingEvents() ? browserEventsView() : browserImageView();
    // A text field keeps its own Select All; a menu leaves the focus where it
    // was. Beside the shown grid (the source list, the slider) the customer
    // means the pictures; another screen's list keeps its own.
    const bool gridShown = grid && grid->isVisible();
    const bool textField = qobject_cast<QLineEdit *>(focus) || qobject_cast<QTextEdit *>(focus)
                           || qobject_cast<QPlainTextEdit *>(focus) || qobject_cast<QAbstractSpinBox *>(focus);
    // The widget with the focus wins only if it is outside the grid, is a text field or has no
    // visible grid to compete with, and really offers a selectAll() method. If one of these fails,
    // the grid is tried below.
    if (focus && !(grid && (focus == grid || grid->isAncestorOf(focus))) && (textField || !gridShown)
        && focus->metaObject()->indexOfMethod("selectAll()") >= 0) {
        // QWidget itself has no selectAll, so the method is called by name through the meta
        // object; the lookup above made sure that it exists.
        QMetaObject::invokeMethod(focus, "selectAll");
        return;
    }
    // With no visible grid and no suitable focused widget, the command does nothing.
    if (gridShown)
        grid->selectAll();
}

BRImageView *AppController::browserEventsView() const
{
    return m_eventsView ? qobject_cast<BRImageView *>(m_eventsView->view()) : nullptr;
}

QWidget *AppController::sheetWindow() const
{
    return m_mainWindow;
}

// --- Counts ---

void AppController::showCurrentNumberOfDisplayedImages()
{
    ImageDisplayInterface *source = m_screens.imageDisplay.get();
    // While events are shown, the groups of the events grid are counted, not the pictures in them,
    // and both labels get the same text.
    if (m_eventsShown) {
        const QString text = LMLocalizedPluralString(QStringLiteral("%d events"), source->numberOfGroupsInImageView(m_eventsView));
        m_displayedImageNumber->setText(text);
        m_displayedImageNumberBookView->setText(text);
        return;
    }
    // The two labels differ here: 12 cells in 3 groups give the main label both numbers, while the
    // book view label names only the 12 pictures. With one group or none, the main label leaves
    // the groups out as well.
    const int cells = source->numberOfCellsInImageView(m_imageView);
    const int groups = source->numberOfGroupsInImageView(m_imageView);
    const QString pictures = LMLocalizedPluralString(QStringLiteral("%d images"), cells);
    if (groups < 2)
        m_displayedImageNumber->setText(pictures);
    else
        m_displayedImageNumber->setText(LMLocalizedString(QStringLiteral("%@ in %@"), pictures,
                                                          LMLocalizedPluralString(QStringLiteral("%d groups"), groups)));
    m_displayedImageNumberBookView->setText(pictures);
}

// A count of zero or less means that nothing is selected, and the labels go back to the total for
// the current grid.
void AppController::showNumberOfSelectedImages(int count)
{
    if (count <= 0) {
        showCurrentNumberOfDisplayedImages();
        return;
    }
    const QString text = LMLocalizedPluralString(QStringLiteral("%d selected"), count);
    m_displayedImageNumber->setText(text);
    m_displayedImageNumberBookView->setText(text);
}

QString AppController::displayedImageNumberText() const
{
    return m_displayedImageNumber->text();
}

QString AppController::displayedImageNumberBookViewText() const
{
    return m_displayedImageNumberBookView->text();
}

// --- Spinner ---

void AppController::showImageLoadProgress()
{
    m_pictureLoading->keepSpinning();
}

void AppController::newImageLoaded()
{
    m_pictureLoading->keepSpinning();
}

void AppController::BR_stopSpinner()
{
    m_pictureLoading->stopSpinner();
}

bool AppController::isSpinnerShown() const
{
    return m_pictureLoading->isSpinnerShown();
}

// --- Display options ---

void AppController::BR_applyPrefsToImageView(ImageGridInterface *grid)
{
    // Callers hand over the grids of the book editor and the browser as they are, so a missing one
    // is skipped here.
    if (!grid)
        return;
    // The menu may have no such entry; the grid is set up all the same.
    if (QAction *showTitles = menuItem(QStringLiteral("toggleDisplayTitles")))
        showTitles->setChecked(userBool(BRPrefsImageViewDisplaysCaptions));
    // A picture grid asks the source browser for its pictures and tells it what the user did.
    grid->setDataSource(m_screens.imageDisplay->imageViewDataSource(), m_screens.imageDisplay->imageViewDelegate());
    m_screens.imageDisplay->applyDisplayOptionsToImageView(grid);
}

void AppController::applyDisplayOptionsAfterChange()
{
    // The book editor has its own pair of small grids, so only the pair belonging to the current
    // mode is set up again.
    if (m_displayMode == BookEditor) {
        BR_applyPrefsToImageView(m_screens.smallImageView.get());
        BR_applyPrefsToImageView(m_screens.smallEventsView.get());
    } else {
        BR_applyPrefsToImageView(m_imageView);
        BR_applyPrefsToImageView(m_eventsView);
    }
}

void AppController::toggleDisplayTitles()
{
    // The new state is the opposite of the stored preference, not of the menu's check mark, so the
    // menu, the preference and both grids end up with the same value.
    const bool displays = !userBool(BRPrefsImageViewDisplaysCaptions);
    if (QAction *showTitles = menuItem(QStringLiteral("toggleDisplayTitles")))
        showTitles->setChecked(displays);
    BRPreferences::preferences()->setValue(displays, BRPrefsImageViewDisplaysCaptions);
    m_imageView->setDisplaysImageCaptions(displays);
    m_eventsView->setDisplaysImageCaptions(displays);
}

void AppController::changedBackgroundColor(double white)
{
    // Both grids are changed, so the hidden one already has the new background when it is switched
    // to.
    for (ImageGridInterface *grid : {m_imageView, m_eventsView}) {
        grid->setBackgroundColorWhite(white);
        grid->setNeedsDisplay();
    }
}

void AppController::changeZoomOfCurrentView(double value)
{
    (m_eventsShown ? m_eventsView : m_imageView)->changeZoom(value);
}

double AppController::zoomValueOfCurrentView() const
{
    return m_imageView->zoomValue();
}

// --- Photo book fonts ---

bool AppController::fontIsAvailableForTextElement(const QString &fontName, double fontSize) const
{
    return m_fonts.fontIsAvailable(fontName, fontSize);
}

std::optional<QMap<QString, QFont>> AppController::fontsForUnavailablePhotobookFontNames(const QStringList &names)
{
    return LMPhotobookFonts::fontsForUnavailableFontNames(names, m_mainWindow);
}

// Tries the font replacement with six made-up names and logs each pair as name = family. Without a
// result from the sheet the logged list is empty.
void AppController::testFontSheet()
{
    const QStringList names{QStringLiteral("Unknown Font 1"), QStringLiteral("Unknown Font 2"),
                            QStringLiteral("Unknown Font 3"), QStringLiteral("Unknown Font 4"),
                            QStringLiteral("Unknown Font 5"), QStringLiteral("Unknown Font 6")};
    const auto replaced = fontsForUnavailablePhotobookFontNames(names);
    QStringList pairs;
    if (replaced) {
        for (auto it = replaced->cbegin(); it != replaced->cend(); ++it)
            pairs << it.key() + QStringLiteral(" = ") + it.value().family();
    }
    qInfo("replaced fonts: %s", qUtf8Printable(pairs.join(QStringLiteral(", "))));
}

// --- Category button records ---

void AppController::loadButtonsForGroupsOfProduct(const BRProductPtr &root, const XMLTreePtr &infoFile)
{
    // 2. The categories the catalogue offers.
    QStringList categoryIds;
    // Without a catalogue the category list stays empty, but the ids are still worked out from it
    // and the cart setting.
    if (root) {
        for (const BRProductPtr &child : root->children())
            categoryIds << child->productID();
    }
    const QStringList ids = LMCategoryButtons::buttonIds(categoryIds, cartEnabled());
    // 3. Say which buttons are made.
    LMLogTrace("Load buttons for ids: %@", ids.join(QStringLiteral(", ")));
    // 1., 4.-5. A button record for each id, with its title and picture.
    const QVariantList records = LMCategoryButtons::recordsForIds(ids, infoFile);
    // 6. How many.
    LMLogDebug("_buttons count %d", static_cast<int>(records.size()));
    // 7. Hand them to the button bar.
    setButtonsArray(records);
    LMLogTrace("_buttons are %@", QVariant(m_buttons));
}

void AppController::setButtonsArray(const QVariantList &buttons)
{
    // The list is stored first and the flag is true only while setContent runs, so code reached
    // from that call can tell this change from a customer's choice. The signal comes last, when
    // the new records are in place and the flag is down again.
    m_buttons = buttons;
    m_changingSelection = true;
    m_buttonsController->setContent(m_buttons);
    m_changingSelection = false;
    emit buttonsArrayChanged();
}
