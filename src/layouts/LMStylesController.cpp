/*
 * Keeps the drawer's thumbnail lists and feeds them to the tab bar and the strip. The setters
 * store their value and call refreshStyles(), which loads or unloads the lists and then emits the
 * change signals. The constructor connects those signals: new tabs go to the buttons controller,
 * the selected tab sets m_listForName, and that name decides which images imageList() gives the
 * strip. Decoration and background thumbnails are also cached in file-level variables shared by
 * all controllers, so they outlive a single drawer.
 */
#include "layouts/LMStylesController.h"

#include <optional>

#include <QColor>
#include <QDebug>
#include <QMenu>
#include <QPainter>

#include "chrome/LMButtonsController.h"
#include "designer/BRBook.h"
#include "designer/BRDPageElement.h"
#include "designer/BRDPrintElement.h"
#include "designview/BRDPasteboard.h"
#include "helpers/LMFileFormats.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "images/BRImagePool.h"
#include "images/LMPlaceholderImage.h"
#include "layouts/DecoInventoryController.h"
#include "layouts/LMResourceManager.h"
#include "layouts/LMStylesBackgroundReader.h"
#include "layouts/LazyArray.h"
#include "model/product/BRProduct.h"
#include "renderer/BRRenderer.h"

namespace {

constexpr qreal kStylesThumbnailHeight = 80;
const QString kPageDefKey = QStringLiteral("pageDef");
const QString kBackgroundThumbnailsName = QStringLiteral("BackgroundImageThumbnails");

// Made once per run and kept for every later drawer.
std::optional<QList<QImage>> g_effectThumbnails;
int g_effectThumbnailBuilds = 0;

// The two file paths act as the cache key for the lists beside them; loadBackgrounds reads again
// when either path differs.
struct StylesBackgrounds
{
    QString path;
    QString thumbnailsPath;
    QStringList paths;
    QList<QImage> images;
};
std::optional<StylesBackgrounds> g_backgrounds;

struct StylesTab
{
    QString name;
    QString imageName;
    QString placement;
    QString size;
};

// The name serves twice: it is looked up for the visible title, and tabSelectionChanged reads it
// back from the button to learn which list was chosen.
QVariantMap tabButton(const StylesTab &tab)
{
    const QString title = LMLocalizedString(tab.name);
    QVariantMap button{{QStringLiteral("name"), tab.name},
                       {QStringLiteral("title"), title},
                       {QStringLiteral("altTitle"), title},
                       {QStringLiteral("tooltip"), title},
                       {QStringLiteral("imageName"), tab.imageName},
                       {QStringLiteral("enabled"), true},
                       {QStringLiteral("nogap"), false},
                       {QStringLiteral("placement"), tab.placement},
                       {QStringLiteral("size"), tab.size},
                       {QStringLiteral("offsetPoint"), QStringLiteral("{x=1;y=2}")},
                       {QStringLiteral("gapWidth"), -6.0},
                       {QStringLiteral("font_color"), QColor(Qt::white)},
                       {QStringLiteral("font_bold"), false}};
    // The backgrounds tab goes without this key altogether rather than carrying another value.
    if (tab.name != LMStylesController::BackgroundsList)
        button.insert(QStringLiteral("hideLabel"), false);
    return button;
}

// A placeholder drawn at the thumbnail height in the element's proportions.
QImage newElementImage(const LMPlaceholderImage *placeholder, QSizeF elementSize)
{
    // The width follows from the fixed height of 80: an element of 60 by 20 gives 80 * 60 / 20 =
    // 240 pixels, and 80 by 60 gives 106 after truncation. The element's height must not be zero.
    const int width = int(kStylesThumbnailHeight * elementSize.width() / elementSize.height());
    QImage image(width, int(kStylesThumbnailHeight), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, so it is cleared before painting. Without a
    // placeholder the cell stays transparent but keeps its size.
    image.fill(Qt::transparent);
    if (placeholder) {
        QPainter painter(&image);
        placeholder->drawInRect(painter, QRectF(QPointF(0, 0), image.size()), 1.0);
    }
    return image;
}

} // namespace

LMStylesController::LMStylesController(LMButtonsController *buttonsController, LMImageList *strip, QObject *parent)
    : QObject(parent)
    , m_buttonsController(buttonsController)
    , m_strip(strip)
{
    if (m_strip)
        m_strip->setDelegate(this);
    if (m_buttonsController) {
        // The buttons controller is the connection's context object, so the lambda no longer runs
        // once that controller is destroyed and can use the pointer unchecked. The same holds for
        // the strip's connection below.
        connect(this, &LMStylesController::buttonListChanged, m_buttonsController, [this] {
            const QVariantList buttons = buttonList();
            // Setters emit this signal even when the tabs stay the same; stopping here leaves the
            // user's chosen tab alone.
            if (buttons == m_buttonsController->content())
                return;
            m_buttonsController->setContent(buttons);
            // A drawer opens on its first tab rather than on an empty strip.
            const QList<int> selection = m_buttonsController->selectionIndexes();
            // A kept selection still needs the direct call, because the same position can now mean
            // another list: index 0 may change from layouts to effects when the effects tab
            // appears.
            if (!buttons.isEmpty() && (selection.isEmpty() || selection.first() >= buttons.size()))
                m_buttonsController->setSelectionIndexes({0});
            else
                tabSelectionChanged();
        });
        connect(m_buttonsController, &LMButtonsController::selectionIndexesChanged, this,
                &LMStylesController::tabSelectionChanged);
    }
    if (m_strip) {
        connect(this, &LMStylesController::imageListChanged, m_strip, [this] {
            m_strip->setImages(imageList());
            m_strip->setTypeName(m_listForName);
        });
    }
}

LMStylesController::~LMStylesController()
{
    unload();
    // Another controller may have become the strip's delegate meanwhile, and that one must stay in
    // place.
    if (m_strip && m_strip->delegate() == this)
        m_strip->setDelegate(nullptr);
    delete m_contextMenu;
}

void LMStylesController::setDesign(const QVariantList &selection)
{
    m_design = selection.isEmpty() ? QVariant() : selection.first();
    emit designChanged();
    refreshStyles();
    // The tab of layouts shows cover or page layouts by the selected page.
    emit imageListChanged();
}

void LMStylesController::setProduct(const std::shared_ptr<BRProduct> &product)
{
    m_product = product;
    emit productChanged();
    refreshStyles();
}

void LMStylesController::setBook(const std::shared_ptr<BRBook> &book)
{
    m_book = book;
    emit bookChanged();
    refreshStyles();
}

void LMStylesController::setUseCollageMode(bool on)
{
    m_useCollageMode = on;
    emit useCollageModeChanged();
    refreshStyles();
    emit hasStylesChanged();
}

// Needs loaded lists with at least one thumbnail, plus a book or collage mode. The product is read
// just for the log line.
bool LMStylesController::hasStyles() const
{
    const bool any = !m_effectImages.isEmpty() || !m_layoutImages.isEmpty() || !m_coverLayoutImages.isEmpty()
        || !m_backgroundImages.isEmpty() || !m_newElementImages.isEmpty();
    const bool has = (m_useCollageMode || book()) && m_loaded && any;
    const std::shared_ptr<BRProduct> current = product();
    LMLogDebug("Styles for %@? %d", current ? current->productIDPath() : QString(), int(has));
    return has;
}

// Loading needs a product together with a book or collage mode, while unloading waits until all
// three are gone. In between nothing changes: if the product goes but the book stays, the loaded
// lists are kept. An expired weak pointer counts as gone. Both signals are emitted in every case,
// tabs before strip.
void LMStylesController::refreshStyles()
{
    const bool hasProduct = product() != nullptr;
    const bool hasBook = book() != nullptr;
    if (hasProduct && (hasBook || m_useCollageMode) && !m_loaded)
        load();
    else if (!hasProduct && !hasBook && !m_useCollageMode && m_loaded)
        unload();
    emit buttonListChanged();
    emit imageListChanged();
}

// Must not run twice without unload() between, because loadEffects and loadNewElements append to
// their lists and would double them. The m_loaded test in refreshStyles ensures this.
void LMStylesController::load()
{
    loadLayouts();
    loadBackgrounds();
    loadEffects();
    loadNewElements();
    m_loaded = true;
}

// Emits nothing itself; refreshStyles announces the change afterwards. The file-level caches stay
// filled for the next load.
void LMStylesController::unload()
{
    m_layoutImages.clear();
    m_coverLayoutImages.clear();
    m_backgroundImages.clear();
    m_effectImages.clear();
    m_newElementImages.clear();
    m_backgrounds.clear();
    m_newElements.clear();
    m_listForName.clear();
    m_loaded = false;
}

void LMStylesController::loadLayouts()
{
    const std::shared_ptr<BRBook> current = book();
    const std::shared_ptr<LMResourceManager> resources = current ? current->resourceManager() : nullptr;
    // In collage mode there may be no book, and then both layout lists stay empty.
    if (!resources)
        return;
    BRRenderer renderer;
    renderer.setDrawsLayout(true);
    const std::shared_ptr<BRProduct> forProduct = product();
    const auto thumbnails = [&](const std::shared_ptr<LazyArray> &layouts) {
        QList<QImage> images;
        const int count = layouts ? layouts->count() : 0;
        for (int index = 0; index < count; ++index) {
            const BRDElementPtr layout = layouts->at(index);
            const QSizeF size = layout ? layout->size() : QSizeF();
            if (!layout || size.height() <= 0) {
                // A null image holds the place of a layout that is missing or has no height, so
                // that a cell's index still matches the index applyLayout and applyCoverLayout
                // look up. The height test also prevents a division by zero below.
                images.append(QImage());
                continue;
            }
            // The box has the fixed height and the layout's proportions: 200 by 100 gives 160 by
            // 80.
            const QSizeF box(kStylesThumbnailHeight * size.width() / size.height(), kStylesThumbnailHeight);
            images.append(renderer.imageOfDesign(layout, box, forProduct));
        }
        return images;
    };
    m_layoutImages = thumbnails(resources->layouts());
    m_coverLayoutImages = thumbnails(resources->coverLayouts());
}

void LMStylesController::loadBackgrounds()
{
    // The edition's files do not change during a run: read and decode them
    // once, not for every drawer that opens.
    const QString path = LMFileFormats::backgroundsFilePath();
    const QString thumbnails = LMFileFormats::localePathForResource(kBackgroundThumbnailsName, {});
    if (!g_backgrounds || g_backgrounds->path != path || g_backgrounds->thumbnailsPath != thumbnails) {
        LMStylesBackgroundReader reader;
        reader.read(path, thumbnails);
        g_backgrounds = StylesBackgrounds{path, thumbnails, reader.paths(), reader.images()};
    }
    m_backgrounds = g_backgrounds->paths;
    m_backgroundImages = g_backgrounds->images;
}

void LMStylesController::loadEffects()
{
    // Runs on each load, ahead of the first use of the shared inventory here, even when the
    // thumbnails are already cached.
    DecoInventoryController::loadDecoEffects();
    if (!g_effectThumbnails) {
        ++g_effectThumbnailBuilds;
        // The list is created before it is filled, so an inventory without thumbnails also counts
        // as built and is not tried again on the next load.
        g_effectThumbnails.emplace();
        const auto inventory = DecoInventoryController::sharedController();
        for (const BREffectGroupPtr &group : inventory->availableEffectGroups()) {
            const QImage thumbnail = inventory->thumbnailForName(group->name());
            if (thumbnail.isNull()) {
                LMLogWarn("Could not load thumbnail for effect group %@ from index", group->name());
                continue;
            }
            g_effectThumbnails->append(thumbnail);
        }
    }
    m_effectImages.append(*g_effectThumbnails);
}

void LMStylesController::loadNewElements()
{
    const BRImagePool *pool = BRImagePool::pool();
    struct Record
    {
        const char *title, *image, *element;
        QSizeF size;
        const LMPlaceholderImage *stripImage;
    };
    const Record records[] = {
        {"New Textfield", "EmptyText", "BRDTextElement", {60, 20}, pool->flippedEmptyTextImage()},
        {"New Picture", "emptyPhotoV", "BRDPictureElement", {60, 80}, pool->flippedEmptyVerticalPhotoImage()},
        {"New Picture", "emptyPhotoH", "BRDPictureElement", {80, 60}, pool->flippedEmptyHorizontalPhotoImage()},
    };
    // Record and image are appended together, so a cell's index in the strip finds its record in
    // applyNewElement. That method reads "element" and "elementSize" back under the same keys.
    for (const Record &record : records) {
        m_newElements.append(QVariantMap{{QStringLiteral("title"), LMLocalizedString(QString::fromLatin1(record.title))},
                                         {QStringLiteral("dragImage"), QString::fromLatin1(record.image)},
                                         {QStringLiteral("image"), QString::fromLatin1(record.image)},
                                         {QStringLiteral("element"), QString::fromLatin1(record.element)},
                                         {QStringLiteral("elementSize"), designpasteboard::stringFromSize(record.size)}});
        m_newElementImages.append(newElementImage(record.stripImage, record.size));
    }
}

QVariantList LMStylesController::buttonList() const
{
    if (!book() && !m_useCollageMode)
        return {};
    const StylesTab tabs[] = {
        {EffectsList, QStringLiteral("tab_layouts"), QStringLiteral("left_most"), QStringLiteral("{width=87;height=17}")},
        {LayoutsList, QStringLiteral("tab_layouts"), QStringLiteral("left"), QStringLiteral("{width=87;height=17}")},
        {BackgroundsList, QStringLiteral("tab_backgrounds"), QStringLiteral("right"),
         QStringLiteral("{width=120;height=17}")},
        {ElementsList, QStringLiteral("tab_backgrounds"), QStringLiteral("right_most"),
         QStringLiteral("{width=120;height=17}")},
    };
    // Runs index for index with tabs, and the loop's bound of 4 is the length of both; a new tab
    // needs an entry in each and a higher bound. The layouts tab appears if either kind of layout
    // has thumbnails.
    const bool shown[] = {!m_effectImages.isEmpty(), !m_layoutImages.isEmpty() || !m_coverLayoutImages.isEmpty(),
                          !m_backgroundImages.isEmpty(), !m_newElementImages.isEmpty()};
    QVariantList buttons;
    for (int index = 0; index < 4; ++index) {
        if (shown[index])
            buttons.append(tabButton(tabs[index]));
    }
    return buttons;
}

// The first selected index counts into the arranged buttons, which leave out tabs for empty lists,
// so the name and not the position identifies the list. No selection, or index 2 with just two
// buttons, gives an empty name and thereby an empty strip.
void LMStylesController::tabSelectionChanged()
{
    if (!m_buttonsController)
        return;
    const QList<int> selection = m_buttonsController->selectionIndexes();
    const QVariantList arranged = m_buttonsController->arrangedObjects();
    const int first = selection.isEmpty() ? -1 : selection.first();
    m_listForName = first >= 0 && first < arranged.size()
        ? arranged.at(first).toMap().value(QStringLiteral("name")).toString()
        : QString();
    emit imageListChanged();
}

QList<QImage> LMStylesController::imageList() const
{
    if ((!book() && !m_useCollageMode) || m_listForName.isEmpty())
        return {};
    if (m_listForName.compare(EffectsList, Qt::CaseInsensitive) == 0)
        return effects();
    if (m_listForName.compare(LayoutsList, Qt::CaseInsensitive) == 0)
        return layouts();
    if (m_listForName.compare(BackgroundsList, Qt::CaseInsensitive) == 0)
        return backgrounds();
    if (m_listForName.compare(ElementsList, Qt::CaseInsensitive) == 0)
        return newElements();
    // Reached when a button carries a name other than the four list names.
    LMLogError("Requested %@ which we dont have", m_listForName);
    return {};
}

std::shared_ptr<BRDPageElement> LMStylesController::selectedPage() const
{
    // A design that is not a map converts to an empty one, so an empty selection ends as a null
    // page.
    const QVariant page = m_design.toMap().value(kPageDefKey);
    return std::dynamic_pointer_cast<BRDPageElement>(page.value<BRDElementPtr>());
}

QList<QImage> LMStylesController::layouts() const
{
    const std::shared_ptr<BRDPageElement> page = selectedPage();
    // Without a page the page layouts are shown. layoutsViewApplySelectionOf makes the same cover
    // test, so the strip and the applied layout come from the same list; change both together.
    return page && page->isCover() ? m_coverLayoutImages : m_layoutImages;
}

int LMStylesController::effectThumbnailBuildsForTests()
{
    return g_effectThumbnailBuilds;
}

// The build counter is left as it is, so a rebuild after a reset raises it to 2. Controllers that
// are already loaded keep their own lists.
void LMStylesController::resetForTests()
{
    g_effectThumbnails.reset();
    g_backgrounds.reset();
}
