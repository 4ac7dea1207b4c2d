/*
 * Runs the side panel of the book editor: strips of layouts, cover layouts, backgrounds and
 * effects and a matrix of new elements, stacked as tabs. Layout thumbnails can be prepared on a
 * worker, but the strips are filled on the panel's own thread. adjustForSelectedElement makes the
 * panel follow an element: it enables the controls, marks the matching cells and places the zoom
 * panel. Double clicks and context menus work the other way and apply the selected cell to the
 * book. Page 0 is the cover throughout and has its own layouts strip.
 */
#include "editors/BRDesignDisplay.h"

#include <cmath>

#include <QAction>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QStackedWidget>
#include <QThread>
#include <QVBoxLayout>

#include "chrome/BRBackgroundView.h"
#include "chrome/LMChromeImages.h"
#include "core/BRBundleKeys.h"
#include "core/BRPreferences.h"
#include "designer/BRBook.h"
#include "designer/BRDPageElement.h"
#include "designer/BRDPhotoElement.h"
#include "designer/BRDPictureElement.h"
#include "designer/BRDPrintElement.h"
#include "designer/BREffect.h"
#include "designview/BRDPasteboard.h"
#include "editors/BRDBookView.h"
#include "editors/BREffectsView.h"
#include "editors/BRLayoutSelectorTabButton.h"
#include "editors/BRLayoutsView.h"
#include "editors/BookDisplay.h"
#include "editors/BookDisplayWindow.h"
#include "editors/LMZoomSliderOverlay.h"
#include "editors/LayoutThumbnails.h"
#include "helpers/LMFileCrypter.h"
#include "helpers/LMFileFormats.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "layouts/BackgroundInventoryController.h"
#include "layouts/DecoInventoryController.h"
#include "layouts/LMResourceManager.h"
#include "layouts/LazyArray.h"
#include "model/product/BRProductBookAdapter.h"
#include "platform/MainThread.h"
#include "platform/PropertyList.h"
#include "renderer/BRRenderer.h"

namespace {

const QString kBackgroundTrashImage = QStringLiteral("bgtrash");
const QString kBackgroundThumbnailsResource = QStringLiteral("BackgroundImageThumbnails");
const QString kFixedLayoutAttribute = QStringLiteral("fixed_layout");
// The zoom panel stands this far below its frame.
constexpr int kZoomPanelGap = 10;

// The edition's background thumbnails, read once a run.
// Decoded once a run, by the load's own thread when it comes first.
const QHash<QString, QImage> &backgroundThumbnails()
{
    // The language lets one thread run this initialiser while others wait. Afterwards the table is
    // only read, so the threads need no lock. A missing or unreadable file gives an empty table
    // that stays for the rest of the run.
    static const QHash<QString, QImage> thumbnails = [] {
        const QString path = LMFileFormats::localePathForResource(kBackgroundThumbnailsResource, {});
        const QByteArray data = path.isEmpty() ? QByteArray() : cryptography::dataWithContentsOfEncryptedFile(path);
        const QVariantMap entries = PropertyList::fromData(data).value_or(QVariant()).toMap();
        QHash<QString, QImage> decoded;
        // An entry that cannot be decoded is kept as a null image, which backgroundThumbnail()
        // treats like a missing one.
        for (auto entry = entries.cbegin(); entry != entries.cend(); ++entry)
            decoded.insert(entry.key(), QImage::fromData(entry.value().toByteArray()));
        return decoded;
    }();
    return thumbnails;
}

QString withoutExtension(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix();
    // The extra 1 takes the dot away: "a/b.c.jpg" has the suffix "jpg", so 9 - 3 - 1 = 5
    // characters remain, "a/b.c". A dot in a folder name is not taken for a suffix.
    return suffix.isEmpty() ? path : path.left(path.size() - suffix.size() - 1);
}

QImage backgroundThumbnail(const QString &name)
{
    const QHash<QString, QImage> &thumbnails = backgroundThumbnails();
    // The table is keyed by bundle-relative path without extension, so the name is resolved and
    // trimmed to that form first.
    QString key = withoutExtension(LMFileFormats::makePathRelativeToBundle(LMFileFormats::pathForImageWithPath(name)));
    if (!thumbnails.contains(key)) {
        LMLogException("indexer name != image name here?");
        // The second try uses the bare file name: "Images/Sand" becomes "Sand".
        key = key.section(u'/', -1);
    }
    const QImage image = thumbnails.value(key);
    // value() returns a null image for an absent key, so this one test covers both a missing and
    // an undecodable thumbnail. The caller still gets a picture to put in its cell.
    if (image.isNull()) {
        LMLogError("No thumbnail for image %@", key);
        return LMChromeImages::image(kBackgroundTrashImage);
    }
    return image;
}

QScrollArea *stripArea(BRBookEditorSelectionView *strip, QObject *resizeWatcher)
{
    auto *area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The area leaves the strip's size alone, so the strip has to fit itself to the viewport. The
    // event filter installed below tells it when the viewport changes.
    area->setWidgetResizable(false);
    // The scroll area takes ownership of the strip and makes it a child of its viewport;
    // eventFilter() relies on that parentage.
    area->setWidget(strip);
    area->viewport()->installEventFilter(resizeWatcher);
    return area;
}

bool isPictureFrame(const BRDElementPtr &element)
{
    return element && element->type() == BRDElement::PictureType;
}

} // namespace

BRDesignDisplay::BRDesignDisplay(BookDisplay &display, QObject *parent)
    : QObject(parent)
    , mBookDisplay(display)
    , m_handoff(std::make_unique<QObject>())
{
    // The order matters: buildViews() hands these descriptions to the matrix, and awakeFromNib()
    // works on the strips, buttons and tabs that buildViews() creates.
    BR_fillAdditionalElementsArray();
    buildViews();
    awakeFromNib();
}

BRDesignDisplay::~BRDesignDisplay()
{
    // Runs while the panel and its strips still exist; the panel is deleted only afterwards.
    editorWillClose();
    // The menus go with the panel.
    delete m_panel;
}

void BRDesignDisplay::BR_fillAdditionalElementsArray()
{
    struct Description
    {
        const char *title, *image;
        QString element;
        QSizeF size;
    };
    // The two picture entries share title and element class and differ in image and size: 60 x 80
    // stands upright, 80 x 60 lies on its side.
    const Description descriptions[] = {
        {"New Textfield", "/Images/Books/EmptyText.png", designpasteboard::TextElementClass, {60, 20}},
        {"New Picture", "/Images/Books/emptyPhotoV.png", designpasteboard::PictureElementClass, {60, 80}},
        {"New Picture", "/Images/Books/emptyPhotoH.png", designpasteboard::PictureElementClass, {80, 60}},
    };
    for (const Description &description : descriptions) {
        const QString image = QString::fromLatin1(description.image);
        m_additionalElements.append(QVariantMap{
            {QStringLiteral("title"), LMLocalizedString(QString::fromLatin1(description.title))},
            {QStringLiteral("dragImage"), image},
            {QStringLiteral("image"), image},
            {QStringLiteral("element"), description.element},
            {QStringLiteral("elementSize"), designpasteboard::stringFromSize(description.size)}});
    }
}

void BRDesignDisplay::buildViews()
{
    // The editor's content view carries the panel into the top pane at the first load.
    QWidget *pane = mBookDisplay.views().mEditorView;
    // Without an editor pane the panel is built with no parent; the destructor deletes it in
    // either case.
    m_panel = new QWidget(pane);
    m_panel->setObjectName(QStringLiteral("sidePanel"));
    if (pane) {
        auto *paneLayout = new QVBoxLayout(pane);
        paneLayout->setContentsMargins(0, 0, 0, 0);
        paneLayout->addWidget(m_panel);
    }
    auto *layout = new QVBoxLayout(m_panel);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->setSpacing(2);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->setSpacing(0);
    mEffectsButton = new BRLayoutSelectorTabButton(LMLocalizedString(QStringLiteral("effects")), m_panel);
    mLayoutsButton = new BRLayoutSelectorTabButton(LMLocalizedString(QStringLiteral("layouts")), m_panel);
    mBackgroundsButton = new BRLayoutSelectorTabButton(LMLocalizedString(QStringLiteral("backgrounds")), m_panel);
    mNewElementsButton = new BRLayoutSelectorTabButton(LMLocalizedString(QStringLiteral("elements")), m_panel);
    for (BRLayoutSelectorTabButton *button : {mEffectsButton, mLayoutsButton, mBackgroundsButton,
                                              mNewElementsButton})
        buttonRow->addWidget(button);
    connect(mLayoutsButton, &QAbstractButton::clicked, this, [this] { selectLayoutsTab(); });
    connect(mBackgroundsButton, &QAbstractButton::clicked, this, [this] { selectBackgroundsTab(); });
    connect(mEffectsButton, &QAbstractButton::clicked, this, [this] { selectEffectsTab(); });
    connect(mNewElementsButton, &QAbstractButton::clicked, this, [this] { selectNewElementsTab(); });
    buttonRow->addStretch(1);
    m_progressRow = new QWidget(m_panel);
    auto *progressLayout = new QHBoxLayout(m_progressRow);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    mThreadProgress = new QProgressBar(m_progressRow);
    mThreadProgress->setRange(0, 1000);
    mThreadProgress->setTextVisible(false);
    mThreadProgress->setFixedWidth(160);
    m_cancelButton = new QPushButton(LMLocalizedString(QStringLiteral("Cancel Effects")), m_progressRow);
    m_cancelButton->setObjectName(QStringLiteral("cancelEffectsButton"));
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { cancelEffectsThread(); });
    progressLayout->addWidget(mThreadProgress);
    progressLayout->addWidget(m_cancelButton);
    m_progressRow->hide();
    buttonRow->addWidget(m_progressRow);
    layout->addLayout(buttonRow);

    mLayoutsTabView = new QStackedWidget(m_panel);
    mLayoutsView = new BRLayoutsView;
    mCoverLayoutsView = new BRLayoutsView;
    mBackgroundsView = new BRLayoutsView;
    mEffectsView = new BREffectsView;
    const std::pair<QString, BRBookEditorSelectionView *> strips[] = {
        {LayoutsTab, mLayoutsView}, {CoverLayoutsTab, mCoverLayoutsView},
        {BackgroundsTab, mBackgroundsView}, {EffectsTab, mEffectsView}};
    for (const auto &[identifier, strip] : strips) {
        strip->setDelegate(this);
        strip->setObjectName(identifier + QStringLiteral("Strip"));
        QScrollArea *area = stripArea(strip, this);
        // The area's object name is the tab's identifier. showTab() and selectedTabIdentifier()
        // know the pages only by it, so it has to stay unique within the stack.
        area->setObjectName(identifier);
        mLayoutsTabView->addWidget(area);
        // A drag takes the pointer away from the frame the zoom panel serves.
        connect(strip, &BRBookEditorSelectionView::dragStarted, this, [this] { LM_moveZoomSlider(nullptr, true); });
    }
    mAdditionalElementsMatrix = new BRBookElementsView;
    mAdditionalElementsMatrix->setObjectName(QStringLiteral("additionalElementsMatrix"));
    mAdditionalElementsMatrix->setDelegate(this);
    mAdditionalElementsMatrix->setElements(m_additionalElements);
    auto *matrixPage = new QWidget;
    // The matrix has no scroll area, so the plain page around it carries the tab's identifier.
    matrixPage->setObjectName(AdditionalElementsTab);
    auto *matrixLayout = new QHBoxLayout(matrixPage);
    matrixLayout->setContentsMargins(0, 0, 0, 0);
    matrixLayout->addWidget(mAdditionalElementsMatrix, 0, Qt::AlignLeft | Qt::AlignTop);
    mLayoutsTabView->addWidget(matrixPage);
    layout->addWidget(mLayoutsTabView, 1);
}

void BRDesignDisplay::awakeFromNib()
{
    // Index 0 is the white page and stays so through every load. Cell 0 of the strip stands for
    // it, and adjustForSelectedElement() falls back to that cell.
    m_backgrounds = {WhiteBackgroundPath};
    mBackgroundsView->setTypeName(designpasteboard::BackgroundType);
    mLayoutsView->setTypeName(designpasteboard::LayoutType);
    mCoverLayoutsView->setTypeName(designpasteboard::CoverLayoutType);
    BR_createContextMenusForBookEditorView();
    // Only the button goes. The effects strip is still built, so code that uses mEffectsView needs
    // no null test.
    if (!BRPreferences::preferences()->bundleBoolValue(BRBundleContainsEffects)) {
        LMLogDebug("Move layouts and elements buttons as we remove the effects button");
        // The row's layout closes the gap the hidden button leaves.
        mEffectsButton->hide();
    }
    // Picks the cover or the inner layouts tab by the current page, so the panel starts with a tab
    // and a button that match.
    selectLayoutsTab();
}

// Builds a menu from pairs of title and method. The order of the items is part of the contract,
// since validateMenuItem() tells them apart by position.
QMenu *BRDesignDisplay::createMenu(const QList<std::pair<const char *, void (BRDesignDisplay::*)()>> &items)
{
    // A child of the panel, so that the window gets the keyboard back when it closes.
    auto *menu = new QMenu(m_panel);
    for (const auto &[title, action] : items) {
        QAction *item = menu->addAction(LMLocalizedString(QString::fromLatin1(title)));
        // The untranslated title serves as the object name, so an item can be found whatever the
        // language.
        item->setObjectName(QString::fromLatin1(title));
        connect(item, &QAction::triggered, this, action);
    }
    // The enabled states are worked out each time the menu is about to open, because the selection
    // and a running effect can change between two openings.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        for (QAction *item : menu->actions())
            item->setEnabled(validateMenuItem(item));
    });
    return menu;
}

void BRDesignDisplay::BR_createContextMenusForBookEditorView()
{
    m_layoutsContextMenu = createMenu({{"Apply To Selected Page", &BRDesignDisplay::setLayoutToSelectedPage},
                                       {"Apply To All Pages", &BRDesignDisplay::setLayoutToAllPages},
                                       {"Apply To Following Pages", &BRDesignDisplay::setLayoutToPagesFromSelected}});
    m_backgroundsContextMenu =
        createMenu({{"Apply To Selected Page", &BRDesignDisplay::setBackgroundToSelectedPage},
                    {"Apply To All Pages", &BRDesignDisplay::setBackgroundToAllPages},
                    {"Apply To Following Pages", &BRDesignDisplay::setBackgroundToPagesFromSelected}});
    m_effectsContextMenu =
        createMenu({{"Apply To Selected Image", &BRDesignDisplay::setEffectToSelectedImage},
                    {"Apply To Every Image On Selected Page", &BRDesignDisplay::setEffectToEveryImageOnSelectedPage},
                    {"Apply To Selected And Following Images", &BRDesignDisplay::setEffectToImageAndFollowing},
                    {"Apply To Every Image In Book", &BRDesignDisplay::setEffectToEveryImage}});
}

bool BRDesignDisplay::validateMenuItem(QAction *item) const
{
    if (!item)
        return false;
    // An action created by QMenu::addAction() has the menu as its parent, which is how the item's
    // menu is found here.
    QMenu *menu = qobject_cast<QMenu *>(item->parent());
    if (menu == m_effectsContextMenu) {
        // One effect run at a time: a second would share the first's flag.
        if (isApplyingEffects())
            return false;
        // Positions 0 and 2 start from the selected image and so need a picture frame. Positions 1
        // and 3 address the page or the whole book and do without one.
        const int position = int(m_effectsContextMenu->actions().indexOf(item));
        if (position == 0 || position == 2)
            return isPictureFrame(bookView() ? bookView()->selectedElement() : nullptr);
        return true;
    }
    // Only the first item depends on the selected side. The items for all and for following pages
    // stay enabled, as does the whole layouts menu.
    if (menu == m_backgroundsContextMenu && m_backgroundsContextMenu->actions().indexOf(item) == 0) {
        const BRDElementPtr selected = bookView() ? bookView()->selectedPrintDef() : nullptr;
        return selected && selected->allowsManipulation();
    }
    return true;
}

BRDBookView *BRDesignDisplay::bookView() const
{
    return mBookDisplay.designView();
}

// ---- Thumbnails

std::shared_ptr<LayoutThumbnails> BRDesignDisplay::layoutThumbnails(LazyArray *layouts,
                                                                    const std::shared_ptr<BRProduct> &product,
                                                                    const BRBook &book)
{
    auto thumbnails = std::make_shared<LayoutThumbnails>(layouts, product, book, ThumbnailRenderHeight);
    // This runs on the calling thread, so when a worker loads the book the main thread is spared
    // these pictures.
    thumbnails->prepare(PreparedThumbnailCount);
    return thumbnails;
}

// May be called from any thread. The thumbnails are made on the caller's thread, and no widget is
// touched until fillLayoutStrips().
void BRDesignDisplay::loadLayoutsForBook(const std::shared_ptr<BRBook> &book)
{
    if (!book)
        return;
    QElapsedTimer timer;
    timer.start();
    const std::shared_ptr<LMResourceManager> manager = book->resourceManager();
    const std::shared_ptr<BRProduct> forRendering = BRProductBookAdapter::productOf(book->product());
    // Both stay null when the book has no resource manager, and the strips are then emptied.
    std::shared_ptr<LayoutThumbnails> layouts, covers;
    if (manager) {
        layouts = layoutThumbnails(manager->layouts().get(), forRendering, *book);
        covers = layoutThumbnails(manager->coverLayouts().get(), forRendering, *book);
    }
    LMLogTrace("time for updateLayoutsView (thumbs): %f", timer.nsecsElapsed() / 1e9);
    // On the panel's own thread the strips are filled before the call returns. From another thread
    // the work is queued, and the captured shared pointers keep the manager and thumbnails alive
    // until it runs.
    if (QThread::currentThread() == thread()) {
        fillLayoutStrips(manager, layouts, covers);
        return;
    }
    platform::invokeQueued(this, [this, manager, layouts, covers] { fillLayoutStrips(manager, layouts, covers); });
}

void BRDesignDisplay::decodeStripPictures(const std::shared_ptr<DecoInventoryController> &effects)
{
    if (effects)
        effects->loadThumbnails();
    // Called only to fill the table ahead of time; the result is dropped, and a later
    // loadBackgroundsFromController() finds the pictures decoded.
    backgroundThumbnails();
}

void BRDesignDisplay::fillLayoutStrips(const std::shared_ptr<LMResourceManager> &manager,
                                       const std::shared_ptr<LayoutThumbnails> &layouts,
                                       const std::shared_ptr<LayoutThumbnails> &covers)
{
    // Stored together with the strips' new contents, because numberOfItemsInStrip() counts from
    // this manager and has to agree with the cells shown.
    m_resourceManager = manager;
    updateLayoutsView(mLayoutsView, layouts);
    updateLayoutsView(mCoverLayoutsView, covers);
}

void BRDesignDisplay::updateLayoutsView(BRLayoutsView *strip, const std::shared_ptr<LayoutThumbnails> &thumbnails)
{
    // Clearing comes first, so null thumbnails leave an empty strip rather than the previous
    // book's layouts.
    strip->removeAllImages();
    if (thumbnails) {
        // The strip gets all cell sizes at once but fetches pictures by index through the
        // callback. The callback holds a shared pointer, so the thumbnails live as long as the
        // strip keeps it.
        QList<QSize> sizes;
        for (int index = 0; index < thumbnails->count(); ++index)
            sizes.append(thumbnails->pixelSizeAt(index));
        // From here on the main thread alone draws them.
        strip->setImages(sizes, [thumbnails](int index) { return thumbnails->imageAt(index); });
    }
    strip->resize();
}

void BRDesignDisplay::loadBackgroundsFromController(const std::shared_ptr<BackgroundInventoryController> &controller)
{
    mBackgroundsView->removeAllImages();
    // Paths and cells are both restarted with the white page, shown by the trash picture. With two
    // backgrounds, cells 0, 1 and 2 stand for white, the first and the second.
    m_backgrounds = {WhiteBackgroundPath};
    mBackgroundsView->addImage(LMChromeImages::image(kBackgroundTrashImage));
    if (controller) {
        for (const BRBackgroundPtr &background : controller->availableBackgroundsForProductId(QString())) {
            // Paths and cells stay parallel whether a thumbnail is found or not.
            mBackgroundsView->addImage(backgroundThumbnail(background->name()));
            m_backgrounds.append(background->name());
        }
    }
    mBackgroundsView->resize();
}

void BRDesignDisplay::loadDecoEffectsFromController(const std::shared_ptr<DecoInventoryController> &controller)
{
    mEffectsView->setEffectFilter(PhotobooksFilter);
    // Without a controller an empty list replaces the earlier groups, so no stale effects stay on
    // the strip.
    mEffectsView->setEffectGroups(controller ? controller->availableEffectGroups() : QList<BREffectGroupPtr>{});
}

// ---- Tabs and page changes

int BRDesignDisplay::numberOfItemsInStrip(const QString &kind) const
{
    // The white page is counted too: five loaded backgrounds give 6.
    if (kind == BackgroundsKind)
        return int(m_backgrounds.size());
    // An unknown kind gives 0, and so do layouts as long as no resource manager has been set.
    if (kind != LayoutsKind || !m_resourceManager)
        return 0;
    // Follows the current page, so the count belongs to the layouts strip that selectLayoutsTab()
    // would show.
    const std::shared_ptr<LazyArray> layouts =
        mBookDisplay.indexOfPage() == 0 ? m_resourceManager->coverLayouts() : m_resourceManager->layouts();
    return layouts ? layouts->count() : 0;
}

QString BRDesignDisplay::selectedTabIdentifier() const
{
    QWidget *current = mLayoutsTabView ? mLayoutsTabView->currentWidget() : nullptr;
    return current ? current->objectName() : QString();
}

void BRDesignDisplay::showTab(const QString &identifier)
{
    // An identifier that no page carries leaves the current tab as it is.
    for (int index = 0; index < mLayoutsTabView->count(); ++index) {
        if (mLayoutsTabView->widget(index)->objectName() == identifier)
            mLayoutsTabView->setCurrentIndex(index);
    }
}

void BRDesignDisplay::setButtonStates(BRLayoutSelectorTabButton *on)
{
    // Every button but the given one is unchecked, so two tabs can never appear chosen together.
    for (BRLayoutSelectorTabButton *button :
         {mLayoutsButton, mBackgroundsButton, mEffectsButton, mNewElementsButton})
        button->setChecked(button == on);
}

void BRDesignDisplay::selectLayoutsTab()
{
    const bool cover = mBookDisplay.indexOfPage() == 0;
    showTab(cover ? CoverLayoutsTab : LayoutsTab);
    BRLayoutsView *strip = cover ? mCoverLayoutsView : mLayoutsView;
    strip->resize();
    // This method also runs during construction, before the panel is on screen. Focus asked for
    // then could take effect when the panel appears and pull the keyboard away from the book.
    if (m_panel->isVisible())
        strip->setFocus(Qt::OtherFocusReason);
    setButtonStates(mLayoutsButton);
}

void BRDesignDisplay::selectBackgroundsTab()
{
    showTab(BackgroundsTab);
    mBackgroundsView->resize();
    if (m_panel->isVisible())
        mBackgroundsView->setFocus(Qt::OtherFocusReason);
    setButtonStates(mBackgroundsButton);
}

void BRDesignDisplay::selectEffectsTab()
{
    showTab(EffectsTab);
    mEffectsView->resize();
    if (m_panel->isVisible())
        mEffectsView->setFocus(Qt::OtherFocusReason);
    setButtonStates(mEffectsButton);
}

void BRDesignDisplay::selectNewElementsTab()
{
    showTab(AdditionalElementsTab);
    if (m_panel->isVisible())
        mAdditionalElementsMatrix->setFocus(Qt::OtherFocusReason);
    setButtonStates(mNewElementsButton);
}

void BRDesignDisplay::bookViewChangedBounds()
{
    // The casts give the braced list a single element type, which the loop needs for pointers to
    // different strip classes. Strips on hidden tabs are resized too, so they fit when their tab
    // is shown.
    for (BRBookEditorSelectionView *strip :
         {static_cast<BRBookEditorSelectionView *>(mCoverLayoutsView), static_cast<BRBookEditorSelectionView *>(mLayoutsView),
          static_cast<BRBookEditorSelectionView *>(mBackgroundsView), static_cast<BRBookEditorSelectionView *>(mEffectsView)})
        strip->resize();
}

void BRDesignDisplay::updateButtonsForPage()
{
    // A fixed page keeps the whole panel off until another side is selected.
    if (m_editingDisabled)
        return;
    bool enabled = true;
    const std::shared_ptr<BRBook> book = mBookDisplay.book();
    // Inner pages, a missing book and a book without pages leave both buttons on; the print sides
    // are looked at on the cover alone.
    if (mBookDisplay.indexOfPage() == 0 && book && !book->pages().isEmpty()) {
        const BRDPageElementPtr cover = book->pages().first();
        const auto left = cover->leftPrintElement();
        const auto right = cover->rightPrintElement();
        enabled = !(left && left->allowsChanging() && right && right->allowsChanging());
    }
    mBackgroundsButton->setEnabled(enabled);
    mNewElementsButton->setEnabled(enabled);
}

void BRDesignDisplay::updateView()
{
    // 1. The cover has its own layouts tab.
    const QString shown = selectedTabIdentifier();
    // Only the two layouts tabs are exchanged. A user on the backgrounds, effects or elements tab
    // stays there when the page changes.
    const bool cover = mBookDisplay.indexOfPage() == 0;
    if (shown == LayoutsTab && cover)
        showTab(CoverLayoutsTab);
    else if (shown == CoverLayoutsTab && !cover)
        showTab(LayoutsTab);
    // 2. The buttons follow the page.
    updateButtonsForPage();
    // 3. Leave a tab that the page does not allow.
    const QString now = selectedTabIdentifier();
    // Has to come after updateButtonsForPage(), whose result it reads. The tab was read again just
    // above because step 1 may have switched it.
    if (!mNewElementsButton->isEnabled() && (now == BackgroundsTab || now == AdditionalElementsTab)) {
        showTab(CoverLayoutsTab);
        setButtonStates(mLayoutsButton);
    }
    // 4. Redraw the book view.
    if (bookView())
        bookView()->update();
    bookViewChangedBounds();
}

bool BRDesignDisplay::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize) {
        if (auto *viewport = qobject_cast<QWidget *>(watched)) {
            // The strip is a child of the viewport being watched, so the resized viewport leads
            // straight to its own strip.
            for (QObject *child : viewport->children()) {
                if (auto *strip = qobject_cast<BRBookEditorSelectionView *>(child))
                    strip->resize();
            }
        }
    }
    // The event is not consumed, so the scroll area still handles its own resize.
    return QObject::eventFilter(watched, event);
}

// ---- Following the selection

int BRDesignDisplay::backgroundCellForPath(const QString &path) const
{
    // Gives -1 for a path that is not on the strip; the caller turns that into the white cell.
    return int(m_backgrounds.indexOf(path));
}

void BRDesignDisplay::setEditingEnabled(bool enabled)
{
    // The list's type is spelled out because strips and buttons share only QWidget as a base.
    for (QWidget *control : std::initializer_list<QWidget *>{mLayoutsView, mCoverLayoutsView, mBackgroundsView,
                                                             mEffectsView, mLayoutsButton, mBackgroundsButton,
                                                             mEffectsButton, mNewElementsButton})
        control->setEnabled(enabled);
}

void BRDesignDisplay::adjustForSelectedElement(const BRDElementPtr &element, bool whileDragging)
{
    // 1. A page with a fixed layout cannot be edited.
    const BRDElementPtr side = bookView() ? bookView()->selectedPrintDef() : nullptr;
    // Whether editing is allowed depends on the side selected in the book view, not on the element
    // passed in; without a side the panel stays enabled.
    BRDElement *page = side ? side->parent() : nullptr;
    // Only the text "1" counts as fixed; a missing attribute leaves the page editable.
    const bool fixed = page && page->attributeForKey(kFixedLayoutAttribute).toString() == QStringLiteral("1");
    if (fixed)
        LMLogWarn("Disabling layout editing");
    setEditingEnabled(!fixed);
    // Set before updateButtonsForPage(), which returns early on a fixed page. On other pages that
    // call must follow setEditingEnabled(true), which has just switched on all four buttons,
    // including those the page may not allow.
    m_editingDisabled = fixed;
    updateButtonsForPage();
    // 2. Select the background the element's side or page uses.
    int backgroundCell = 0;
    // Climbs from the element towards the root and stops at the first side or page with a
    // background photo. For a frame on a side without one, the page's photo is used. A null
    // element skips the loop and leaves cell 0.
    for (BRDElement *up = element.get(); up; up = up->parent()) {
        if (up->type() != BRDElement::PrintType && up->type() != BRDElement::PageType)
            continue;
        if (const BRDPhotoElementPtr photo = up->backgroundPhotoElement()) {
            const QString stored = photo->imagePathForStorage();
            // The path kept for storage is preferred, with the image path as the fallback. A
            // background not on the strip gives max(0, -1) = 0, the white cell.
            backgroundCell = std::max(0, backgroundCellForPath(stored.isEmpty() ? photo->imagePath() : stored));
            break;
        }
    }
    mBackgroundsView->setIndexOfSelectedCell(backgroundCell);
    // 3. Select the effect group of the frame's effect.
    const auto frame = std::dynamic_pointer_cast<BRDPictureElement>(element);
    // Only the first effect of a frame decides the marked group. An element that is no frame, a
    // frame without effects and an unknown group name all select the first cell.
    const QList<BREffectPtr> effects = frame ? frame->effects() : QList<BREffectPtr>{};
    const BREffectGroupPtr group =
        effects.isEmpty() ? nullptr : DecoInventoryController::sharedController()->effectGroupForName(effects.first()->groupName());
    if (group)
        mEffectsView->selectEffectGroups({group});
    else
        mEffectsView->setIndexOfSelectedCell(0);
    // 4. The zoom slider follows the element.
    LM_moveZoomSlider(element, whileDragging);
}

void BRDesignDisplay::LM_moveZoomSlider(const BRDElementPtr &element, bool whileDragging)
{
    // The panel belongs to the book display and may be absent, in which case there is nothing to
    // place.
    LMZoomSliderOverlay *panel = mBookDisplay.views().mZoomSlider;
    if (!panel)
        return;
    if (whileDragging) {
        // Forgetting the element matters: otherwise the test below would take it for already
        // served after the drag, and the panel would stay hidden.
        m_zoomElement.reset();
        panel->orderOut();
        return;
    }
    // The panel is already placed for this element. The null test is needed because an empty weak
    // pointer also locks to null: without it a cleared selection would match and return before the
    // panel is hidden.
    if (element && m_zoomElement.lock() == element)
        return;
    m_zoomElement.reset();
    BRDBookView *view = bookView();
    // The panel serves only a filled picture frame in a view that has a renderer and a window;
    // anything else hides it, with no element remembered.
    if (!isPictureFrame(element) || element->isEmpty() || !view || !view->renderer() || !view->window()) {
        panel->orderOut();
        return;
    }
    m_zoomElement = element;
    const BRDElementPtr root = view->rootElement();
    const QRectF frame = view->renderer()->drawingRectForElement(*element, root.get(), *view);
    // Centres the panel under the frame, in view coordinates. A frame from x = 100 to 300 with its
    // bottom at 300 and a panel 120 wide give x = 200 - 60 = 140 and y = 300 + 10 = 310.
    const QPoint below(int(frame.center().x() - panel->width() / 2.0), int(frame.bottom()) + kZoomPanelGap);
    QWidget *window = view->window();
    panel->orderFront(window);
    QWidget *holder = panel->parentWidget() ? panel->parentWidget() : window;
    // move() expects coordinates of the panel's parent, so both points are taken to the window and
    // subtracted. If the target is at (160, 350) there and the parent's corner at (20, 40), the
    // panel goes to (140, 310).
    panel->move(view->mapTo(window, below) - holder->mapTo(window, QPoint(0, 0)));
}

// ---- Strips, menus and the matrix

QMenu *BRDesignDisplay::layoutsViewWillDisplayContextMenu(BRBookEditorSelectionView *strip)
{
    if (strip == mLayoutsView)
        return m_layoutsContextMenu;
    if (strip == mBackgroundsView)
        return m_backgroundsContextMenu;
    if (strip == mEffectsView)
        return m_effectsContextMenu;
    // The cover layouts strip ends here and gets no menu, which is why applyLayoutsMenu() reads
    // only the inner layouts strip.
    return nullptr;
}

void BRDesignDisplay::layoutsViewChangedSelectionWithDoubleClick(BRBookEditorSelectionView *strip)
{
    BRDBookView *view = bookView();
    // A double click on a background or layout always applies to the selected page; the wider
    // choices are in the context menus.
    if (strip == mBackgroundsView) {
        layoutsViewApplySelectionOf(BackgroundsKind, strip->indexOfSelectedCell(), LMLayoutApplier::SelectedPage);
    } else if (strip == mLayoutsView || strip == mCoverLayoutsView) {
        layoutsViewApplySelectionOf(LayoutsKind, strip->indexOfSelectedCell(), LMLayoutApplier::SelectedPage);
    } else if (strip == mEffectsView) {
        const QList<BREffectGroupPtr> groups = mEffectsView->effectGroups();
        const int index = strip->indexOfSelectedCell();
        // Stays null without a view, so the frame test below also guards the use of view. The
        // index is checked before groups.at(), which must not be given one outside the list.
        const BRDElementPtr selected = view ? view->selectedElement() : nullptr;
        if (isApplyingEffects())
            LMLogWarn("An effect application runs: %@ waits", QStringLiteral("double click"));
        else if (index < 0 || index >= groups.size())
            LMLogError("No effect group at index %d (of %d)", index, int(groups.size()));
        else if (isPictureFrame(selected))
            view->applyEffectGroup(groups.at(index), selected);
    } else {
        LMLogError("Sender %@ not understood", strip ? strip->objectName() : QStringLiteral("(none)"));
    }
    // Reported even when nothing was applied, so the book display gets the same call as after a
    // mouse-up in the book view.
    if (view)
        mBookDisplay.bookViewReceivedMouseUpEvent(*view);
}

void BRDesignDisplay::bookElementsViewDoubleClicked(const QVariantMap &data)
{
    BRDBookView *view = bookView();
    const BRDElementPtr side = view ? view->selectedPrintDef() : nullptr;
    // A new element needs a selected side to go on and a renderer to find where that side is
    // drawn.
    if (!view || !side || !view->renderer())
        return;
    // The drawn rectangle of the side supplies its top left corner in the view, the point handed
    // on for the new element.
    const QRectF rect = view->renderer()->drawingRectForElement(*side, view->rootElement().get(), *view);
    view->createNewElementFromData(data, QPointF(0, 0), rect.topLeft(), true);
}

void BRDesignDisplay::applyLayoutsMenu(const QString &kind, int mode)
{
    // Any kind other than backgrounds is read from the inner layouts strip. The casts give both
    // branches of the conditional one type.
    BRBookEditorSelectionView *strip = kind == BackgroundsKind ? static_cast<BRBookEditorSelectionView *>(mBackgroundsView)
                                                               : static_cast<BRBookEditorSelectionView *>(mLayoutsView);
    layoutsViewApplySelectionOf(kind, strip->indexOfSelectedCell(), mode);
}

void BRDesignDisplay::applyEffectsMenu(int mode)
{
    // The cell is read when the item is triggered, so the strip's selection at that moment counts;
    // the mode says which images it reaches.
    effectsViewApplySelectionForIndex(mEffectsView->indexOfSelectedCell(), mode);
}
