/*
 * Fills the sides of a photo book with the customer's pictures. The entry method puts the first
 * side, the pictures and the style into m_content, runs the options sheet and, once it is
 * accepted, starts the fill, which reads its options back from m_content. With the quillet on, the
 * pictures are split into random groups and each group gets a side, usually with a newly chosen
 * layout; with it off, they run in order into the frames already there. Both ways move on through
 * nextPrintDefForAutoFill, which can switch the book to a larger product. The fills leave their
 * outcome in m_cancelled and m_unplaced, and after the wait for the previews the customer is told
 * what was left out.
 */
#include "layouts/LMAutoFillController.h"

#include "core/BRPreferences.h"
#include "core/BRPrefsKeys.h"
#include "designer/BRBook.h"
#include "designer/BRDPageElement.h"
#include "designer/BRDPhotoElement.h"
#include "designer/BRDPrintElement.h"
#include "designer/LMImageUseTrackerPhotoElementSupport.h"
#include "designview/BRDView.h"
#include "helpers/LMAlertPresenter.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "images/BRImage.h"
#include "images/BRImageLoadingSystem.h"
#include "images/LMImageUseTracker.h"
#include "layouts/LMAutoFillSheet.h"
#include "layouts/LMBookEditorHost.h"
#include "layouts/QuilletController.h"
#include "model/product/BRProduct.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProgressDialog>
#include <QTimer>

#include <cmath>
#include <cstdlib>

namespace {
// Neutral values for drawGroupSize: std::min with the first leaves the style's maximum as it is,
// and std::max with the second leaves its minimum.
constexpr int kNoMaximumAutoFill = 9999999;
constexpr int kNoMinimumAutoFill = -1;
constexpr int kRunLoopTurnMsAutoFill = 100;

// Returns a reference so that shared() and setShared() work on the same pointer. The source is not
// owned: nothing here deletes it.
LMAutoFillPictureSource *&sharedPictureSourceAutoFill()
{
    static LMAutoFillPictureSource *source = nullptr;
    return source;
}

// Pictures per group for each arrange type; none for filling without automatic layout.
std::optional<std::pair<int, int>> styleRangeAutoFill(int arrangeType)
{
    switch (arrangeType) {
    case 0:
        return std::pair{1, 3};
    case 1:
        return std::pair{2, 4};
    case 2:
        return std::pair{3, 5};
    default:
        return std::nullopt;
    }
}

BRDPageElementPtr pageOfAutoFill(const BRDElementPtr &printDefinition)
{
    // Null for a null side and for one whose parent is not a page, for example a side already
    // taken out of its page. The callers treat that as having no page.
    BRDElement *parent = printDefinition ? printDefinition->parent() : nullptr;
    return parent ? std::dynamic_pointer_cast<BRDPageElement>(parent->shared_from_this()) : nullptr;
}

// The photos of the side's own frames, background pictures left out.
QList<BRDPhotoElementPtr> framePhotosAutoFill(const BRDElementPtr &printDefinition)
{
    QList<BRDPhotoElementPtr> photos;
    for (const BRDElementPtr &frame : printDefinition->childrenWithType(BRDElement::PictureType, false)) {
        if (const auto photo = std::dynamic_pointer_cast<BRDPhotoElement>(frame->photoElement()))
            photos.append(photo);
    }
    return photos;
}

QList<BRDPhotoElementPtr> emptyOnlyAutoFill(const QList<BRDPhotoElementPtr> &photos)
{
    QList<BRDPhotoElementPtr> empty;
    for (const BRDPhotoElementPtr &photo : photos) {
        if (photo->imagePath().isEmpty())
            empty.append(photo);
    }
    return empty;
}

bool holdsPicturesAutoFill(const BRDElementPtr &printDefinition)
{
    for (const BRDPhotoElementPtr &photo : printDefinition->allPhotoElements()) {
        if (!photo->imagePath().isEmpty() && !photo->isBackgroundImage())
            return true;
    }
    return false;
}

int pagesMaxAutoFill(const BRBookProductPtr &product)
{
    // A missing product or parameter counts as 0, so any variant that states a positive maximum is
    // larger than it.
    return product ? product->labParameters().value(QStringLiteral("book_pages_max")).toInt() : 0;
}
} // namespace

LMAutoFillPictureSource *LMAutoFillPictureSource::shared()
{
    return sharedPictureSourceAutoFill();
}

void LMAutoFillPictureSource::setShared(LMAutoFillPictureSource *source)
{
    sharedPictureSourceAutoFill() = source;
}

LMAutoFillController::LMAutoFillController(QObject *parent)
    : QObject(parent), m_random([] { return std::rand(); })
{
    // A new controller replaces existing pictures and uses style 0, which is one to three pictures
    // a group.
    m_content.insert(ReplaceOptionKey, true);
    m_content.insert(SelectedStyleKey, 0);
}

LMAutoFillController::~LMAutoFillController()
{
    // The dialog's parent is the book's window, if there is one, and not this controller, so it
    // would not go away with it.
    delete m_progress;
}

QWidget *LMAutoFillController::sheetParent() const
{
    BRDView *view = m_host ? m_host->bookView() : nullptr;
    return view ? view->window() : nullptr;
}

// ---- The sheets

bool LMAutoFillController::autoFillPhotoBookWithBookDisplay(LMBookEditorHost &host)
{
    // Only the address is kept, and the fill and the progress dialog use it later, so the host has
    // to outlive its use here.
    m_host = &host;
    m_content.insert(BookDisplayKey, QVariant::fromValue(static_cast<void *>(&host)));
    // 2. Find the first side to fill.
    BRDElementPtr first = host.selectedPrintDef();
    // The selected side wins. Without one the fill starts at the first side of the page shown,
    // whose index may lie outside the book and is checked first.
    if (!first && host.book()) {
        const QList<BRDPageElementPtr> pages = host.book()->pages();
        const int index = host.indexOfPage();
        if (index >= 0 && index < pages.size()) {
            const BRDElementList sides = pages.at(index)->childrenWithType(BRDElement::PrintType, false);
            if (!sides.isEmpty())
                first = sides.first();
        }
    }
    if (!first) {
        LMLogWarn("No first print def to fill found");
        return false;
    }
    m_content.insert(FirstElementToFillKey, QVariant::fromValue(first));
    // 3. Collect the pictures to fill in.
    QVariantList images;
    // Without a shared source the list stays empty and takes the same way out as a source without
    // pictures.
    if (LMAutoFillPictureSource *source = LMAutoFillPictureSource::shared()) {
        for (const std::shared_ptr<BRImage> &image : source->picturesForAutoFill())
            images.append(QVariant::fromValue(image));
    }
    m_content.insert(ImagesKey, images);
    if (images.isEmpty()) {
        // Options for pictures that are not there would end in a fill that
        // changes nothing and says nothing.
        reportNoPictures();
        return false;
    }
    // 4. Pick the style that fits the quillet setting.
    const bool quillet = BRPreferences::preferences()->keyValue(BRPrefsDesignerViewUsesQuillet).toBool();
    // The value -1 stands for filling without the quillet and must not survive into a run with it.
    // A style 2 chosen earlier is kept while the quillet stays on; after a run with the quillet
    // off, the next one with it on starts again at 0.
    if (!quillet)
        m_content.insert(SelectedStyleKey, -1);
    else if (m_content.value(SelectedStyleKey).toInt() == -1)
        m_content.insert(SelectedStyleKey, 0);
    // A sheet runner, when set, takes the place of the real sheet; either one answers whether the
    // customer accepted.
    const bool accepted = m_sheetRunner ? m_sheetRunner(*this, quillet)
                                        : LMAutoFillSheet::runForController(*this, quillet, sheetParent());
    if (accepted)
        performPhotobookAutoFill();
    // True means that the options were offered, also when the customer cancelled them. False means
    // that there was no side or no picture to begin with.
    return true;
}

// Nothing has to be undone: the sheet's own answer decides whether the fill starts, and no page
// has been changed before that.
void LMAutoFillController::cancelAutoFillPanel() {}

// ---- The fill

void LMAutoFillController::performPhotobookAutoFill()
{
    // 2. Take the chosen arrangement.
    const int style = m_content.value(SelectedStyleKey).toInt();
    // A style outside -1 to 2 leaves the arrangement of the previous fill in force.
    if (style >= -1 && style <= 2)
        m_arrangeType = style == -1 ? NoGroupingArrangeType : style;
    // Pictures that cannot be read have no shape to lay out.
    m_unreadable.clear();
    // These members outlive a single fill. A cancellation left over from the last one would stop
    // this one at its first step.
    m_unplaced = 0;
    m_cancelled = false;
    m_progressShown = false;
    m_waitedForPreviews = false;
    Staple staple;
    for (const QVariant &value : m_content.value(ImagesKey).toList()) {
        const auto image = value.value<std::shared_ptr<BRImage>>();
        if (!image)
            continue;
        // Unreadable pictures are sorted out before the fill counts its total, so the two numbers
        // of the final report do not overlap. Of 10 pictures with 2 unreadable and 5 placed, it
        // names 2 unreadable and 3 unplaced.
        const QSizeF size = image->imageData().pixelSize;
        if (size.width() > 0.0 && size.height() > 0.0)
            staple.images.append(image);
        else
            m_unreadable.append(QFileInfo(image->path()).fileName());
    }
    // 3. Show progress for many pictures.
    if (staple.images.size() > PicturesWithoutProgress) {
        delete m_progress;
        m_progress = new QProgressDialog(sheetParent());
        m_progress->setWindowModality(Qt::WindowModal);
        m_progress->setMinimumDuration(0);
        // Qt would otherwise reset and hide the dialog as soon as the fill reaches its maximum,
        // but the same dialog goes on to show the wait for the previews.
        m_progress->setAutoReset(false);
        m_progress->setAutoClose(false);
        m_progress->setCancelButtonText(LMLocalizedString(QStringLiteral("Cancel")));
        m_content.insert(CurrentActionTitleKey, LMLocalizedString(QStringLiteral("autoFillPhotobookTitle")));
        m_progress->setLabelText(m_content.value(CurrentActionTitleKey).toString());
        m_progress->show();
        m_progressShown = true;
        // The fill runs on this thread, so one short turn of the event loop lets the dialog appear
        // before the work begins.
        QEventLoop turn;
        QTimer::singleShot(kRunLoopTurnMsAutoFill, &turn, &QEventLoop::quit);
        turn.exec();
    }
    // 4. and 5. Fill the pages with or without the quillet.
    m_replaceExistingPhotos = m_content.value(ReplaceOptionKey).toBool();
    if (BRPreferences::preferences()->keyValue(BRPrefsDesignerViewUsesQuillet).toBool())
        LM_photobookAutoFillQuilletEnabled({staple});
    else
        LM_photobookAutoFillQuilletDisabled({staple});
    if (m_host) {
        // Done whatever the fill achieved: even one that was cancelled may have changed sides or
        // switched the product. The page list is redrawn too, since the book may have grown.
        if (const std::shared_ptr<BRBook> book = m_host->book())
            book->setIsModified(true);
        m_host->redisplaySpreadView();
        m_host->redisplayPageList();
    }
    // 7. Wait for the previews, then say what was left out.
    if (m_progressShown)
        waitForPreviews();
    reportLeftOut();
}

// Polls the loading queue about every 100 ms until it is empty, the customer cancels, or it has
// reached no new low for PreviewStallMs. Cancelling here ends only the wait; the pictures stay in
// the book. After a fill that was itself cancelled the loop is not entered and the dialog just
// closes.
void LMAutoFillController::waitForPreviews()
{
    m_waitedForPreviews = true;
    BRImageLoadingSystem *loader = BRImageLoadingSystem::sharedLoadingSystem();
    m_content.insert(CurrentActionTitleKey, LMLocalizedString(QStringLiteral("highQualityLoadMsg")));
    const int total = loader->queueCount();
    if (m_progress) {
        m_progress->setLabelText(m_content.value(CurrentActionTitleKey).toString());
        // The maximum is at least 1 because Qt shows a range of 0 to 0 as a busy bar without
        // progress.
        m_progress->setRange(0, std::max(total, 1));
    }
    // A queue that stops shrinking does not hold the customer: the previews
    // go on loading behind the book.
    int lowest = total;
    QElapsedTimer sinceShrunk;
    sinceShrunk.start();
    while (!m_cancelled) {
        const int queued = loader->queueCount();
        if (queued <= 0)
            break;
        // Only a new lowest length restarts the clock. A queue going 40, 38, 39, 38 restarts it
        // once, at the first 38, so one that merely swings up and down still counts as stalled.
        if (queued < lowest) {
            lowest = queued;
            sinceShrunk.restart();
        } else if (sinceShrunk.elapsed() >= PreviewStallMs) {
            LMLogWarn("the previews' queue has not shrunk for %d ms; the fill stops waiting", PreviewStallMs);
            break;
        }
        // The bar shows how many have left the queue: 40 at the start and 30 now give 10.
        if (m_progress)
            m_progress->setValue(total - queued);
        // The nested loop lets a click on Cancel arrive between two looks at the queue.
        QEventLoop turn;
        QTimer::singleShot(kRunLoopTurnMsAutoFill, &turn, &QEventLoop::quit);
        turn.exec();
        m_cancelled = m_cancelled || (m_progress && m_progress->wasCanceled());
    }
    if (m_progress) {
        m_progress->hide();
        m_progress->deleteLater();
    }
}

void LMAutoFillController::reportNoPictures()
{
    LMAlert alert;
    alert.title = LMLocalizedString(QStringLiteral("autoFillNoPicturesTitle"));
    alert.message = LMLocalizedString(QStringLiteral("autoFillNoPicturesMsg"));
    alert.defaultButton = LMLocalizedString(QStringLiteral("OK"));
    if (LMAlertPresenter *presenter = LMAlertPresenter::shared())
        presenter->run(alert);
}

void LMAutoFillController::reportLeftOut()
{
    // A fill that placed everything ends without a message.
    if (m_unreadable.isEmpty() && m_unplaced == 0)
        return;
    LMAlert alert;
    alert.title = LMLocalizedString(QStringLiteral("autoFillIncompleteTitle"));
    QStringList lines;
    if (!m_unreadable.isEmpty())
        lines << LMLocalizedString(QStringLiteral("autoFillUnreadableMsg"), int(m_unreadable.size()));
    if (m_unplaced > 0)
        lines << LMLocalizedString(QStringLiteral("autoFillUnplacedMsg"), m_unplaced);
    alert.message = lines.join(u'\n');
    // Only unreadable pictures can be listed by file name; for the unplaced ones nothing but their
    // number is kept.
    if (!m_unreadable.isEmpty()) {
        alert.details = LMAlert::Details::Text;
        alert.detailText = m_unreadable.join(u'\n');
    }
    alert.defaultButton = LMLocalizedString(QStringLiteral("OK"));
    if (LMAlertPresenter *presenter = LMAlertPresenter::shared())
        presenter->run(alert);
}

// Called at the start of a pass, so the value is what has been dealt with before it. Returns true
// when the fill has to stop, and a cancellation once seen stays in m_cancelled. The signal is sent
// with or without a dialog.
bool LMAutoFillController::progressStep(int value)
{
    if (m_progress) {
        m_progress->setValue(value);
        // The fill does not return to the event loop by itself, so without this the Cancel button
        // would not react.
        QCoreApplication::processEvents();
        m_cancelled = m_cancelled || m_progress->wasCanceled();
    }
    emit groupFilled(value);
    return m_cancelled;
}

// ---- Distribution

int LMAutoFillController::LM_maxImagesCountFromUserInfo(const QVariantMap &userInfo, int pageIndex)
{
    const QVariantList counts = userInfo.value(MaxImageCountArrayAttributeName).toList();
    // Index 0 is the page where the fill starts. An index past the list or an entry without a
    // value means that the page sets no limit.
    if (pageIndex < 0 || pageIndex >= counts.size() || !counts.at(pageIndex).isValid()
        || counts.at(pageIndex).isNull())
        return kNoMaximumAutoFill;
    return counts.at(pageIndex).toInt();
}

int LMAutoFillController::LM_minImagesCountFromUserInfo(const QVariantMap &userInfo, int pageIndex)
{
    const QVariantList counts = userInfo.value(MinImageCountArrayAttributeName).toList();
    if (pageIndex < 0 || pageIndex >= counts.size() || !counts.at(pageIndex).isValid()
        || counts.at(pageIndex).isNull())
        return kNoMinimumAutoFill;
    return counts.at(pageIndex).toInt();
}

// Narrows the style's range by the page's limits and draws a size from it, both ends included. For
// the range 1 to 3, a fixed page with 2 frames gives upper 2 and lower 2, so 2 for certain; one
// with 5 frames gives 3 and 3, since the style's maximum outweighs the page's minimum.
int LMAutoFillController::drawGroupSize(int index, int minCount, int maxCount, const QVariantMap &userInfo)
{
    const int upper = std::min(maxCount, LM_maxImagesCountFromUserInfo(userInfo, index));
    const int lower = std::min(upper, std::max(minCount, LM_minImagesCountFromUserInfo(userInfo, index)));
    // Taken as lying between 0 and 2^31 - 1. For the range 1 to 3, a draw of 2^30 gives a spread
    // of 1 and a size of 2. Rounding makes the ends rarer: with even draws, 1 and 3 each come up
    // about a quarter of the time and 2 half of the time. Without a generator the size is the
    // lower bound.
    const int r = m_random ? m_random() : 0;
    // Single precision as drawn; std::round takes halves away from zero.
    const float spread = float(r) * 0x1p-31f * float(upper - lower);
    return int(std::round(spread) + float(lower));
}

LMAutoFillController::Groups LMAutoFillController::LM_imagesForPagesFromStaples(const QList<Staple> &staples,
                                                                                int minCount, int maxCount,
                                                                                const QVariantMap &userInfo)
{
    // Without this option the result is empty, the quillet fill lays out nothing, and all its
    // pictures are reported as unplaced.
    if (userInfo.value(AlgorithmAttributeName).toString() != RandomAlgorithm) {
        LMLogError("Algorithm implemenation missing!");
        return {};
    }
    return LM_randomImagesForPagesFromStaples(staples, minCount, maxCount, userInfo);
}

LMAutoFillController::Groups LMAutoFillController::LM_randomImagesForPagesFromStaples(const QList<Staple> &staples,
                                                                                      int minCount, int maxCount,
                                                                                      const QVariantMap &userInfo)
{
    Groups groups;
    int index = 0;
    // Drawn even when the fixed first count below replaces it, so the later groups get the same
    // draws either way.
    int size = drawGroupSize(0, minCount, maxCount, userInfo);
    if (userInfo.contains(FirstPageImageCountAttributeName))
        size = userInfo.value(FirstPageImageCountAttributeName).toInt();
    for (const Staple &staple : staples) {
        int placed = 0;
        for (const std::shared_ptr<BRImage> &image : staple.images) {
            // The group is closed only when a further picture needs a place, so no empty group
            // follows the last one. Seven pictures with the sizes 3, 2 and 3 make groups of 3, 2
            // and 2. A first size of 0, from a cover without photos, leaves group 0 empty and puts
            // the first picture into group 1.
            if (placed >= size) {
                while (groups.size() <= index)
                    groups.append(QList<std::shared_ptr<BRImage>>());
                ++index;
                size = drawGroupSize(index, minCount, maxCount, userInfo);
                placed = 0;
            }
            while (groups.size() <= index)
                groups.append(QList<std::shared_ptr<BRImage>>());
            groups[index].append(image);
            ++placed;
        }
    }
    return groups;
}

// ---- Pages and sides

QVariantList LMAutoFillController::imageCountsOnPages(const BRBook &book, const BRDElementPtr &page)
{
    const QList<BRDPageElementPtr> pages = book.pages();
    qsizetype start = -1;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        if (pages.at(i) == page)
            start = i;
    }
    QVariantList counts;
    if (start < 0)
        return counts;
    for (qsizetype i = start; i < pages.size(); ++i) {
        if (pages.at(i)->isFixedLayout())
            counts.append(int(pages.at(i)->childrenWithType(BRDElement::PictureType, true).size()));
        else
            counts.append(QVariant());
    }
    return counts;
}

QVariantList LMAutoFillController::minimumImageCountOnPagesOfBook(const BRBook &book, const BRDElementPtr &page)
{
    // The minimum and the maximum are the same list: a fixed page wants as many pictures as it has
    // frames, no fewer and no more.
    return imageCountsOnPages(book, page);
}

QVariantList LMAutoFillController::maximumImageCountOnPagesOfBook(const BRBook &book, const BRDElementPtr &page)
{
    return imageCountsOnPages(book, page);
}

// Answers the page after the side's own. At the end of the book it switches to a larger product to
// gain one, and then printDefinition is changed as well: it becomes the side at the same page
// index and position in the enlarged book, or null. Callers must go on with that side and not with
// a copy kept from before.
BRDPageElementPtr LMAutoFillController::LM_nextPageToFillForCurrentPrintDef(BRDElementPtr &printDefinition)
{
    const std::shared_ptr<BRBook> book = m_host ? m_host->book() : nullptr;
    const BRDPageElementPtr page = pageOfAutoFill(printDefinition);
    if (!book || !page)
        return nullptr;
    QList<BRDPageElementPtr> pages = book->pages();
    const qsizetype index = pages.indexOf(page);
    if (index >= 0 && index + 1 < pages.size())
        return pages.at(index + 1);
    // The end of the book: the variant with the next larger page count, if any.
    const BRBookProductPtr current = book->product();
    const BRBookProductPtr root = current ? current->productRoot() : nullptr;
    if (!root || index < 0)
        return nullptr;
    BRBookProductPtr larger;
    for (const BRBookProductPtr &child : root->children()) {
        // The first larger variant in the list is taken, so the order of the variants matters.
        // With a current maximum of 24, the list 24, 48, 72 leads to 48.
        if (pagesMaxAutoFill(child) > pagesMaxAutoFill(current)) {
            larger = child;
            break;
        }
    }
    if (!larger)
        return nullptr;
    const auto side = std::dynamic_pointer_cast<BRDPrintElement>(printDefinition);
    // Read before the product changes, because afterwards the side is looked up again by page
    // index and position.
    const int position = side ? side->pagePosition() : BRDPrintElement::LeftSide;
    book->setProduct(larger);
    m_host->setOptionsProduct(larger);
    if (BRPreferences::preferences()->keyValue(BRPrefsDesignerViewUsesQuillet).toBool()) {
        book->disableQuilletOnAllPages();
        book->enableQuilletOnAllPages(false);
    }
    // The list taken before the switch may no longer match the book, so it is fetched anew and the
    // index checked against it.
    pages = book->pages();
    if (index >= pages.size())
        return nullptr;
    printDefinition = pages.at(index)->printElementWithPagePosition(position);
    // A larger product that brings no page after this one also ends in null.
    return index + 1 < pages.size() ? pages.at(index + 1) : nullptr;
}

// Moves printDefinition to the side to fill next; null means the book has no more and ends the
// loops of both fills. When a page offers no usable side the value can stay as it is, which is why
// the callers compare it with the side before.
void LMAutoFillController::nextPrintDefForAutoFill(BRDElementPtr &printDefinition)
{
    const BRDPageElementPtr page = pageOfAutoFill(printDefinition);
    const auto side = std::dynamic_pointer_cast<BRDPrintElement>(printDefinition);
    if (!page || !side) {
        printDefinition.reset();
        return;
    }
    const std::shared_ptr<BRBook> book = m_host ? m_host->book() : nullptr;
    // 1. After a spread or a right side, go on to the next page.
    if (side->isDoubleSided() || page->rightPrintElement() == printDefinition) {
        const BRDPageElementPtr next = LM_nextPageToFillForCurrentPrintDef(printDefinition);
        const BRDElementList sides =
            next ? next->childrenWithType(BRDElement::PrintType, false) : BRDElementList();
        printDefinition = sides.isEmpty() ? nullptr : sides.first();
        return;
    }
    // 2. After a left side, take the right one; on the last page, let a new page follow first.
    if (const BRDPrintElementPtr right = page->rightPrintElement()) {
        // Set before the book may grow, so that the call below notes the right-hand position and
        // not the left.
        printDefinition = right;
        const QList<BRDPageElementPtr> pages = book ? book->pages() : QList<BRDPageElementPtr>();
        const qsizetype index = pages.indexOf(page);
        // On the last page the book is enlarged now, while its right side is still to be filled,
        // and that side is then fetched again from the new pages. If there is no larger product
        // the pages are unchanged and the same right side is returned, so it still gets its
        // pictures.
        if (index >= 0 && index == pages.size() - 1) {
            LM_nextPageToFillForCurrentPrintDef(printDefinition);
            const QList<BRDPageElementPtr> now = book->pages();
            printDefinition = index < now.size() ? now.at(index)->rightPrintElement() : nullptr;
        }
        return;
    }
    // 3. Otherwise move on from the current page.
    const BRDPageElementPtr next = LM_nextPageToFillForCurrentPrintDef(printDefinition);
    // The call above may have exchanged the side for one of the enlarged book. If its page now has
    // a right side, that comes before the next page.
    const BRDPageElementPtr current = pageOfAutoFill(printDefinition);
    if (current && current->rightPrintElement())
        printDefinition = current->rightPrintElement();
    else if (!next)
        printDefinition.reset();
    else if (next->leftPrintElement())
        printDefinition = next->leftPrintElement();
    else if (next->doubleSidedPrintElement())
        printDefinition = next->doubleSidedPrintElement();
    else if (next->rightPrintElement())
        printDefinition = next->rightPrintElement();
}

// Picks the photos on the right half of the cover, background pictures left out. It uses the right
// side when the cover has one and the double side otherwise.
QList<BRDPhotoElementPtr> LMAutoFillController::LM_photoDefsOnRightPageOfCover(const BRDElementPtr &cover)
{
    const auto page = std::dynamic_pointer_cast<BRDPageElement>(cover);
    if (!page)
        return {};
    BRDElementPtr side = page->rightPrintElement();
    if (!side)
        side = page->doubleSidedPrintElement();
    if (!side)
        return {};
    const double half = page->size().width() / 2.0;
    QList<BRDPhotoElementPtr> photos;
    for (const BRDElementPtr &frame : side->childrenWithType(BRDElement::PictureType, true)) {
        const auto photo = std::dynamic_pointer_cast<BRDPhotoElement>(frame->photoElement());
        if (!photo || photo->isBackgroundImage())
            continue;
        // The frame's centre is shifted by the side's offset from the middle of the page. On a
        // double side centred on a page 400 wide the shift is 0: a frame centred at 300 is taken,
        // and those at 100 and at exactly 200 are not.
        if (frame->center().x() + (side->center().x() - half) > half)
            photos.append(photo);
    }
    return photos;
}

// ---- Filling

int LMAutoFillController::LM_fillPhotoElements(const QList<BRDPhotoElementPtr> &photos,
                                               const QList<std::shared_ptr<BRImage>> &images)
{
    const std::shared_ptr<BRProduct> product = m_host ? m_host->currentProduct() : nullptr;
    // Photos and pictures are paired by position and the longer list's rest is left alone. The
    // number returned tells the callers how many pictures are used up.
    const qsizetype n = std::min(photos.size(), images.size());
    for (qsizetype k = 0; k < n; ++k)
        photoelementsupport::setImagePath(*LMImageUseTracker::sharedTracker(), images.at(k)->path(), *photos.at(k),
                                          product ? std::optional<QString>(product->productIDPath()) : std::nullopt);
    return int(n);
}

// Puts the layout in the place of the side, fills it and leaves printDefinition pointing to it.
// The layout becomes part of the book, so the caller must hand over a copy. When it returns false
// the side is still in its page and the selection untouched.
bool LMAutoFillController::LM_fillElement(BRDElementPtr &printDefinition, const BRDElementPtr &layout,
                                          const QVariantList &fillSlots)
{
    const std::shared_ptr<BRBook> book = m_host ? m_host->book() : nullptr;
    const BRDPageElementPtr page = pageOfAutoFill(printDefinition);
    const auto print = std::dynamic_pointer_cast<BRDPrintElement>(layout);
    // 1. A layout the book refuses is no layout: the side stays.
    if (!book || !page || !print || !book->recalcLayout(print, page, page->leftPrintElement() == printDefinition)) {
        LMLogError("the automatic layout could not be fitted to its page side; auto fill ends here");
        return false;
    }
    // 2. Clear the selection.
    if (BRDView *view = m_host->bookView(); view && view->selectedElement())
        view->selectElement(nullptr);
    // Cleared before the exchange, so that neither the view nor the host keeps a selection in the
    // side being removed.
    m_host->selectPrintDef(nullptr);
    // 3. Put the layout in place of the side.
    const std::shared_ptr<BRProduct> product = m_host->currentProduct();
    const QString productID = product ? product->productIDPath() : QString();
    photoelementsupport::replaceChild(*LMImageUseTracker::sharedTracker(), printDefinition, layout, productID);
    // The old side no longer belongs to the page. The caller moves on from printDefinition, and
    // that needs a side whose parent is the page.
    printDefinition = layout;
    // 4. Fill its photos with the pictures.
    const QList<BRDPhotoElementPtr> photos = layout->allPhotoElements();
    // Slots and photos are matched by index, so an empty slot skips its photo without shifting the
    // pictures after it.
    for (qsizetype i = 0; i < photos.size() && i < fillSlots.size(); ++i) {
        const auto image = fillSlots.at(i).value<std::shared_ptr<BRImage>>();
        if (image)
            photoelementsupport::setImagePath(*LMImageUseTracker::sharedTracker(), image->path(), *photos.at(i),
                                              productID);
    }
    return true;
}

// Takes the groups in order and gives each a side. Covers and fixed pages keep their frames; other
// sides get the best layout for the group. A side that cannot take the group hands it on to the
// next side, and the loop ends when groups or sides run out, on cancellation, or when no layout
// fits.
void LMAutoFillController::LM_photobookAutoFillQuilletEnabled(const QList<Staple> &staples)
{
    // 1. Find the range of pictures per page.
    const std::optional<std::pair<int, int>> range = styleRangeAutoFill(m_arrangeType);
    const std::shared_ptr<BRBook> book = m_host ? m_host->book() : nullptr;
    if (!range || !book)
        return;
    int total = 0;
    for (const Staple &staple : staples)
        total += int(staple.images.size());
    // 2. Start at the first side to fill.
    BRDElementPtr side = m_content.value(FirstElementToFillKey).value<BRDElementPtr>();
    const BRDPageElementPtr firstPage = pageOfAutoFill(side);
    QVariantMap options{{AlgorithmAttributeName, RandomAlgorithm},
                        {MaxImageCountArrayAttributeName, maximumImageCountOnPagesOfBook(*book, firstPage)},
                        {MinImageCountArrayAttributeName, minimumImageCountOnPagesOfBook(*book, firstPage)}};
    // The first group of a cover is as large as the number of photos on its front, whatever the
    // style's range says.
    if (firstPage && firstPage->isCover())
        options.insert(FirstPageImageCountAttributeName, int(LM_photoDefsOnRightPageOfCover(firstPage).size()));
    // 3. Split the pictures into groups per page.
    const Groups groups = LM_imagesForPagesFromStaples(staples, range->first, range->second, options);
    if (m_progress)
        m_progress->setRange(0, std::max<int>(1, int(groups.size())));
    // 4. Lay each group on its side.
    int placed = 0;
    qsizetype i = 0;
    while (i < groups.size() && side) {
        if (progressStep(int(i)))
            break;
        const QList<std::shared_ptr<BRImage>> &group = groups.at(i);
        const BRDPageElementPtr page = pageOfAutoFill(side);
        bool passOn = false;
        // Asked before the fixed layout, because on a cover only the photos of the right half may
        // be filled.
        if (page && page->isCover()) {
            placed += LM_fillPhotoElements(LM_photoDefsOnRightPageOfCover(page), group);
        } else if ((page && page->isFixedLayout()) || BRDPrintElement::hasFixedLayout(*side)) {
            QList<BRDPhotoElementPtr> photos = framePhotosAutoFill(side);
            if (photos.isEmpty()) {
                LMLogWarn("Non empty page found => Descreasing page index to use photo elements on next available page");
                passOn = true;
            } else {
                if (!m_replaceExistingPhotos)
                    photos = emptyOnlyAutoFill(photos);
                // What does not fit is not carried over: a group of 3 on two frames counts 2 as
                // placed, and the third picture ends up in m_unplaced.
                placed += LM_fillPhotoElements(photos, group);
            }
        } else {
            QuilletPictureList pictures;
            for (const std::shared_ptr<BRImage> &image : group)
                pictures.append(image);
            int choice = 0;
            const std::shared_ptr<const BRDElement> layout =
                m_host->quilletControllerForPrintDef(side).bestLayoutForImages(pictures, choice);
            if (!layout) {
                LMLogError("no automatic layout for a group of %d pictures; auto fill ends here", int(group.size()));
                break;
            }
            // A new layout replaces the whole side and would take its pictures along. When
            // existing ones are to be kept, a side holding any but background pictures is passed
            // over.
            if (!m_replaceExistingPhotos && holdsPicturesAutoFill(side)) {
                LMLogWarn("Non empty page found => Descreasing page index to use photo elements on next available page");
                passOn = true;
            } else {
                QVariantList fillSlots;
                // Built from the list as the chooser leaves it. An entry that is not a picture
                // becomes an empty slot, which keeps the others in line with the layout's photos.
                for (const QuilletPicture &picture : pictures) {
                    const auto *image = std::get_if<std::shared_ptr<BRImage>>(&picture);
                    fillSlots.append(image ? QVariant::fromValue(*image) : QVariant());
                }
                // The chooser's layouts serve every side: the side gets a copy of its own.
                if (!LM_fillElement(side, layout->copy(), fillSlots))
                    break;
                placed += int(group.size());
            }
        }
        // Taken after the fill, since LM_fillElement may have put a new layout into side.
        const BRDElementPtr before = side;
        nextPrintDefForAutoFill(side);
        // A side that leads to itself would keep the fill going for ever.
        if (side == before) {
            LMLogWarn("auto fill found no further page side after the current one and ends");
            break;
        }
        // A group passed on keeps its index and is tried on the next side. This cannot go on for
        // ever, as the side has changed or become null by now.
        if (!passOn)
            ++i;
    }
    // Covers every way out of the loop: pictures that did not fit, groups never reached, a
    // cancellation and a missing layout.
    m_unplaced = total - placed;
}

// Without groups or new layouts, the pictures fill the frames of each side in order, and what a
// side cannot take waits for the next one.
void LMAutoFillController::LM_photobookAutoFillQuilletDisabled(const QList<Staple> &staples)
{
    // 1. Queue all the pictures.
    BRDElementPtr side = m_content.value(FirstElementToFillKey).value<BRDElementPtr>();
    QList<std::shared_ptr<BRImage>> queue;
    for (const Staple &staple : staples)
        queue += staple.images;
    const int total = int(queue.size());
    if (m_progress)
        m_progress->setRange(0, std::max(1, total));
    // 2. Fill side after side until the pictures run out.
    while (side && !queue.isEmpty()) {
        // Counts pictures here, not groups: 12 in all with 5 still queued show 7.
        if (progressStep(total - int(queue.size())))
            break;
        const BRDPageElementPtr page = pageOfAutoFill(side);
        QList<BRDPhotoElementPtr> photos =
            page && page->isCover() ? LM_photoDefsOnRightPageOfCover(page) : framePhotosAutoFill(side);
        if (!m_replaceExistingPhotos)
            photos = emptyOnlyAutoFill(photos);
        const int filled = LM_fillPhotoElements(photos, queue);
        // A side without usable frames fills 0, so the queue stays whole and the walk just goes
        // on.
        queue.remove(0, filled);
        // Leaves before moving on: at the end of the book the next step could switch to a larger
        // product, although no picture is left for it.
        if (queue.isEmpty())
            break;
        const BRDElementPtr before = side;
        nextPrintDefForAutoFill(side);
        if (side == before) {
            LMLogWarn("auto fill found no further page side after the current one and ends");
            break;
        }
    }
    m_unplaced = int(queue.size());
}
