// The side panel's applying half: a layout, cover layout or background onto
// the sides an apply mode reaches, and an effect group onto many picture
// frames on a worker that hands every change to the main thread.
#include "editors/BRDesignDisplay.h"

#include <algorithm>
#include <chrono>

#include <QCoreApplication>
#include <QEvent>
#include <QProgressBar>
#include <QPushButton>

#include "designer/BRBook.h"
#include "designer/BRDPageElement.h"
#include "designer/BRDPrintElement.h"
#include "designer/BREffectGroup.h"
#include "editors/BRApplyTargets.h"
#include "editors/BRBookListView.h"
#include "editors/BRDBookView.h"
#include "editors/BREffectsView.h"
#include "editors/BRLayoutsView.h"
#include "editors/BookDisplay.h"
#include "editors/BookDisplayWindow.h"
#include "chrome/LMResizableTitleView.h"
#include "helpers/LMLog.h"
#include "helpers/LMStatusViewController.h"
#include "layouts/LMResourceManager.h"
#include "layouts/LazyArray.h"
#include "model/product/BRProduct.h"
#include "platform/MainThread.h"

namespace {

using PrintPtr = std::shared_ptr<BRDPrintElement>;

const QString kApplyingEffectsKey = QStringLiteral("Applying Effects");
// The bar counts in thousandths: a fraction of 0.25 is stored as 250 and effectProgress() divides
// it back to 0.25.
constexpr int kProgressSteps = 1000;
// Shortest gap between two page list redraws during an effect run.
constexpr qint64 kEffectRedrawMilliseconds = 250;
// One value for all panels, a plain int that applyEffectsInOneTurn reads on the main thread, so it
// must be set from there too.
int s_effectTurnMilliseconds = BRDesignDisplay::DefaultEffectTurnMilliseconds;

// Valid indexes run from 0 to count - 1. Callers pass 0 for a list that does not exist, so even
// index 0 is refused then, and so is a -1.
bool indexInside(int index, qsizetype count, const QString &list)
{
    if (index >= 0 && index < count)
        return true;
    LMLogError("No %@ at index %d (of %d): nothing applied", list, index, int(count));
    return false;
}

} // namespace

// ---- Layouts and backgrounds

void BRDesignDisplay::layoutsViewApplySelectionOf(const QString &kind, int index, int mode)
{
    // The sides are collected before anything is applied, because applying a layout clears and
    // moves the selection they are worked out from.
    const QList<PrintPtr> printDefs = BRApplyTargets::printDefsForMode(selectedPrintDef(), mode);
    BR_layoutsViewApplySelectionOf(kind, index, printDefs);
    if (BRDBookView *view = bookView())
        view->update();
    if (BRBookListView *list = mBookDisplay.bookListView()) {
        // With no or one side reached, the list's current entry is invalidated before the repaint;
        // with two or more, only the repaint is requested here.
        if (printDefs.size() < 2)
            list->invalidateCurrent();
        list->setNeedsDisplay();
    }
}

// Changes the book but leaves the final repaint to layoutsViewApplySelectionOf. LayoutsKind stands
// for two lists: on page 0 the index counts cover layouts, on other pages inner layouts, so it
// must come from the strip that belongs to the page shown. The cover branch ignores printDefs and
// works on the selected side alone.
void BRDesignDisplay::BR_layoutsViewApplySelectionOf(const QString &kind, int index, const QList<PrintPtr> &printDefs)
{
    if (kind == BackgroundsKind) {
        if (!indexInside(index, m_backgrounds.size(), kind))
            return;
        LMLogDebug("Apply bg: %@", m_backgrounds.at(index));
        LMLayoutApplier::applyBackground(m_backgrounds.at(index), printDefs, false);
        if (const std::shared_ptr<BRBook> book = mBookDisplay.book())
            book->setIsModified(true);
    } else if (kind == LayoutsKind && mBookDisplay.indexOfPage() != 0) {
        applyInnerLayout(index, printDefs);
    } else if (kind == LayoutsKind) {
        applyCoverLayout(index);
    } else {
        LMLogError("Cant apply selected from %@", kind);
    }
}

void BRDesignDisplay::applyInnerLayout(int index, const QList<PrintPtr> &printDefs)
{
    // Without a resource manager the list is null and counts 0, so the index check below ends the
    // call before the list is used.
    const std::shared_ptr<LazyArray> layouts = m_resourceManager ? m_resourceManager->layouts() : nullptr;
    if (!indexInside(index, layouts ? layouts->count() : 0, LayoutsKind))
        return;
    const auto layout = std::dynamic_pointer_cast<BRDPrintElement>(layouts->at(index));
    // Refused before the selection is cleared, so a layout that cannot be applied leaves the
    // user's selection as it was.
    if (!layout || layout->size().width() <= 0 || layout->size().height() <= 0) {
        LMLogError("Layout %d has no size: nothing applied", index);
        return;
    }
    const std::shared_ptr<BRBook> book = mBookDisplay.book();
    const BRProductPtr product = mBookDisplay.currentProduct();
    // The applier gets a raw book pointer, which the local shared pointer keeps alive, and calls
    // back into this panel through the LMLayoutApplierViews overrides further down.
    LMLayoutApplier applier(book.get(), this, product ? product->productIDPath() : QString());
    // 1. and 2. Apply the layout to the sides, nothing selected.
    clearElementSelection();
    const BRDElementPtr toSelect = applier.applyLayoutToPrintDefs(layout, printDefs, selectedPrintDef(), false,
                                                                  LMLayoutApplier::LeftOrDoubleSided);
    // 3. A layout chosen by hand ends the automatic one.
    if (BRDBookView *view = bookView())
        view->setUseQuillet(false);
    // 4. Select the element the layout chose.
    selectPrintDef(toSelect);
    // A null result has already deselected the side through selectPrintDef; the element in the
    // side and the page list are then left alone.
    if (toSelect) {
        selectElementInDef(toSelect);
        selectInPageList(toSelect);
    }
    // An empty list of sides changes nothing, so the book is not marked as modified.
    if (book && !printDefs.isEmpty())
        book->setIsModified(true);
}

void BRDesignDisplay::applyCoverLayout(int index)
{
    const std::shared_ptr<LazyArray> covers = m_resourceManager ? m_resourceManager->coverLayouts() : nullptr;
    if (!indexInside(index, covers ? covers->count() : 0, LayoutsKind))
        return;
    clearElementSelection();
    const PrintPtr selected = selectedPrintDef();
    // A fixed side keeps its cover. With no side selected this test is passed over and the null
    // check below ends the call.
    if (selected && BR_isPrintDefFixed(*selected))
        return;
    const BRDElementPtr cover = covers->at(index);
    // The copy is what gets applied and then selected, so the layout held by the resource manager
    // stays unchanged and can be applied again.
    const auto layout = cover ? std::dynamic_pointer_cast<BRDPrintElement>(cover->copy()) : nullptr;
    if (!layout || !selected)
        return;
    const std::shared_ptr<BRBook> book = mBookDisplay.book();
    const BRProductPtr product = mBookDisplay.currentProduct();
    LMLayoutApplier applier(book.get(), this, product ? product->productIDPath() : QString());
    // Selection and modified mark follow only a successful application. After a failure the
    // element selection stays cleared.
    if (applier.applyCoverLayout(layout, selected)) {
        selectPrintDef(layout);
        selectElementInDef(layout);
        selectInPageList(layout);
        if (book)
            book->setIsModified(true);
    }
}

bool BRDesignDisplay::BR_isPrintDefFixed(const BRDElement &printDef)
{
    return LMLayoutApplier::isPrintDefFixed(printDef);
}

// Passes on the applier's result. Unlike applyInnerLayout, this wrapper sets no modified mark and
// selects nothing itself, which also holds for the two below.
bool BRDesignDisplay::BR_applyLayout(const PrintPtr &layout, const PrintPtr &printDef)
{
    const BRProductPtr product = mBookDisplay.currentProduct();
    LMLayoutApplier applier(mBookDisplay.book().get(), this, product ? product->productIDPath() : QString());
    return applier.applyLayout(layout, printDef, LMLayoutApplier::LeftOrDoubleSided);
}

bool BRDesignDisplay::BR_applyDoubleSidedLayout(const PrintPtr &layout, const PrintPtr &printDef)
{
    const BRProductPtr product = mBookDisplay.currentProduct();
    LMLayoutApplier applier(mBookDisplay.book().get(), this, product ? product->productIDPath() : QString());
    return applier.applyDoubleSidedLayout(layout, printDef);
}

bool BRDesignDisplay::BR_applySingleLayout(const PrintPtr &layout, const PrintPtr &printDef)
{
    const BRProductPtr product = mBookDisplay.currentProduct();
    LMLayoutApplier applier(mBookDisplay.book().get(), this, product ? product->productIDPath() : QString());
    return applier.applySingleLayout(layout, printDef);
}

// ---- The views the layout applier clears and selects

std::shared_ptr<BRDPrintElement> BRDesignDisplay::selectedPrintDef() const
{
    // Null without a spread editor, without a selected side, or when the selected element is not a
    // BRDPrintElement; callers must test for it.
    return bookView() ? std::dynamic_pointer_cast<BRDPrintElement>(bookView()->selectedPrintDef()) : nullptr;
}

// Like the other overrides here, this does nothing while the view it addresses does not exist, so
// the applier can call them without checking.
void BRDesignDisplay::clearElementSelection()
{
    if (BRDBookView *view = bookView())
        view->selectElement(nullptr);
}

void BRDesignDisplay::clearPrintDefSelection()
{
    if (BRDBookView *view = bookView())
        view->selectPrintDef(nullptr);
}

void BRDesignDisplay::clearPageListSelection()
{
    if (BRBookListView *list = mBookDisplay.bookListView())
        list->selectElement(nullptr);
}

void BRDesignDisplay::selectPrintDef(const BRDElementPtr &printDef)
{
    if (BRDBookView *view = bookView())
        view->selectPrintDef(printDef);
}

void BRDesignDisplay::selectElementInDef(const BRDElementPtr &printDef)
{
    if (BRDBookView *view = bookView())
        view->selectElementInDef(printDef);
}

void BRDesignDisplay::selectInPageList(const BRDElementPtr &element)
{
    if (BRBookListView *list = mBookDisplay.bookListView())
        list->selectElement(element);
}

// Repaints the spread only; the page list is refreshed by layoutsViewApplySelectionOf or by the
// effect run.
void BRDesignDisplay::redraw()
{
    if (BRDBookView *view = bookView())
        view->update();
}

// ---- Effects

void BRDesignDisplay::effectsViewApplySelectionForIndex(int index, int mode)
{
    if (isApplyingEffects()) {
        LMLogWarn("An effect application runs already: %@ ignored", QStringLiteral("the new one"));
        return;
    }
    // The last run lowers its flag while its worker still has a statement to execute, and a
    // finished thread stays joinable until joined. Assigning a new thread to a joinable one would
    // terminate the program.
    if (m_effectThread.joinable())
        m_effectThread.join();
    const QList<BREffectGroupPtr> groups = mEffectsView->effectGroups();
    if (!indexInside(index, groups.size(), EffectsTab))
        return;
    BRDBookView *view = bookView();
    m_effectGroup = groups.at(index);
    // Fixed at the start: selecting something else during the run does not change which frames it
    // reaches.
    m_effectFrames = BRApplyTargets::framesForEffectMode(view ? view->selectedPrintDef() : nullptr,
                                                         view ? view->selectedElement() : nullptr, mode);
    // Raised before the worker starts, so that a Cancel right away is not lost.
    m_applyingEffectsThreadIsRunning = true;
    // Lowered before the thread exists. Otherwise editorWillClose could take the worker for
    // finished and join it while it waits for the main thread, and neither would go on.
    m_effectWorkerDone = false;
    // The worker gets the number by value and so never reads the frame list. With 0 frames it
    // still runs, skips its loop and finishes normally, so effectsFinished is emitted.
    const int count = int(m_effectFrames.size());
    m_effectThread = std::thread([this, count] { threadedApplyEffect(count); });
}

// The worker changes nothing in the book itself. It asks the main thread for one turn of frames
// after another, and between two turns the event loop can handle input such as Cancel.
void BRDesignDisplay::threadedApplyEffect(int count)
{
    // Blocking queued calls to the main thread, announced to the thread
    // sanitizer; a call dropped unrun releases the worker as well.
    QObject *handoff = m_handoff.get();
    platform::invokeQueued(handoff, [this, count] { willApplyEffectsToNumberOfImages(count); }, true);
    int position = 0;
    while (position < count && m_applyingEffectsThreadIsRunning.load()) {
        int next = position;
        // Capturing next by reference works only because this call blocks until the turn has run
        // or was dropped.
        platform::invokeQueued(handoff, [this, &next] { next = applyEffectsInOneTurn(next); }, true);
        // Nothing done: cancelled meanwhile, or the call was dropped as the editor closes.
        if (next == position)
            break;
        position = next;
        // Uses the index of the last frame done: after 3 of 4 frames it is 2 / 4 = 0.5. It stays
        // below 1 until finishedApplyingEffects fills the bar.
        const double fraction = double(position - 1) / count;
        // Not blocking, so the worker moves on at once and the fraction has to be captured by
        // value.
        platform::invokeQueued(handoff, [this, fraction] {
            // The page list draws whole pages: at most a few times a second.
            if (!m_effectRedrawClock.isValid() || m_effectRedrawClock.elapsed() >= kEffectRedrawMilliseconds) {
                // The first report of a run redraws at once, as the clock is invalid then. Reports
                // at 0, 100, 200 and 300 ms redraw at 0 and 300.
                BR_updateBookViewForEffectApplication();
                m_effectRedrawClock.start();
            }
            updateEffectProgressWithPercentage(fraction);
        });
    }
    // The main thread lowers the flag as it finishes: a worker that did so
    // itself could stop a run started after this one.
    platform::invokeQueued(handoff, [this] { finishedApplyingEffects(); }, true);
    // Must stay the last statement: once it is set, editorWillClose stops dropping hand-offs and
    // joins, so a blocking call after it could hang both threads.
    m_effectWorkerDone = true;
}

void BRDesignDisplay::setEffectTurnMilliseconds(int milliseconds)
{
    // Negative values become 0, and elapsed() >= 0 holds after the first frame, so the turn ends
    // there.
    s_effectTurnMilliseconds = std::max(0, milliseconds);
}

// Returns the position of the next frame to do. An unchanged position tells the worker to stop.
int BRDesignDisplay::applyEffectsInOneTurn(int position)
{
    // The flag is read before each frame: a Cancel handled before this turn stops it.
    QElapsedTimer turn;
    turn.start();
    while (position < m_effectFrames.size() && m_applyingEffectsThreadIsRunning.load()) {
        applyEffectToFrame(position++);
        // Tested after the frame, so each turn makes progress however slow a frame is. With a
        // limit of 5 ms and frames of 2 ms it reads about 2, 4 and 6, giving three frames.
        if (turn.elapsed() >= s_effectTurnMilliseconds)
            break;
    }
    return position;
}

// A frame that is skipped still counts as done, since the caller has already moved its position
// on.
void BRDesignDisplay::applyEffectToFrame(int position)
{
    if (position < 0 || position >= m_effectFrames.size())
        return;
    const BRDElementPtr frame = m_effectFrames.at(position);
    BRDBookView *view = bookView();
    // A frame removed since the run began is left alone.
    if (!view || !frame || !frame->parent())
        return;
    view->applyEffectGroup(m_effectGroup, frame);
    // A run over a single frame invalidates the list's current entry; longer runs only have the
    // list repainted at intervals and at the end.
    if (m_effectFrames.size() == 1) {
        if (BRBookListView *list = mBookDisplay.bookListView())
            list->invalidateCurrent();
    }
}

// Only lowers the flag. The frame being applied is completed, frames already done keep their
// effect, and the run still ends through finishedApplyingEffects.
void BRDesignDisplay::cancelEffectsThread()
{
    m_applyingEffectsThreadIsRunning = false;
}

void BRDesignDisplay::willApplyEffectsToNumberOfImages(int count)
{
    LMLogDebug("Applying effects to %d images", count);
    LMStatusViewController::sharedController()->startLongRunAction(kApplyingEffectsKey,
                                                                   mBookDisplay.views().mDesignerTitleView);
    // The previous run left the bar full.
    mThreadProgress->setValue(0);
    m_progressRow->show();
}

void BRDesignDisplay::BR_updateBookViewForEffectApplication()
{
    // The spread editor has drawn each frame's area as the frame changed;
    // marking the whole spread would draw every effect on it again in one turn.
    if (BRBookListView *list = mBookDisplay.bookListView())
        list->setNeedsDisplay();
}

void BRDesignDisplay::updateEffectProgressWithPercentage(double fraction)
{
    LMLogDebug("Applying Effects (progress): %.3f %%", fraction * 100.0);
    // The conversion truncates: 2 / 3 becomes 666, which effectProgress() reports as 0.666.
    mThreadProgress->setValue(int(fraction * kProgressSteps));
}

double BRDesignDisplay::effectProgress() const
{
    return double(mThreadProgress->value()) / kProgressSteps;
}

// Runs on the main thread while the worker waits, for completed and cancelled runs alike, and puts
// the panel back into its idle state.
void BRDesignDisplay::finishedApplyingEffects()
{
    LMStatusViewController::sharedController()->stopLongRunAction();
    BR_updateBookViewForEffectApplication();
    // Lets the next run's first report redraw the page list without waiting for the interval.
    m_effectRedrawClock.invalidate();
    mThreadProgress->setValue(kProgressSteps);
    m_progressRow->hide();
    m_applyingEffectsThreadIsRunning = false;
    // A cancelled run counts too, because the frames done before the Cancel stay changed. A run
    // without frames leaves the mark alone.
    if (const std::shared_ptr<BRBook> book = mBookDisplay.book(); book && !m_effectFrames.isEmpty())
        book->setIsModified(true);
    // Frames and group are released before the signal, so its receivers find the run's data
    // already gone.
    m_effectFrames.clear();
    m_effectGroup.reset();
    emit effectsFinished();
}

void BRDesignDisplay::editorWillClose()
{
    // Nothing to stop if no run was started or the last one has been joined. A finished but
    // unjoined worker passes through: the loop is skipped and the join returns.
    if (!m_effectThread.joinable())
        return;
    m_applyingEffectsThreadIsRunning = false;
    // The worker may wait for the main thread: its hand-offs are dropped
    // (which releases a waiting worker) until it has ended, then it is joined.
    while (!m_effectWorkerDone.load()) {
        // Repeated because one drop is not enough: a worker released from its frame call leaves
        // its loop and then posts the blocking finish call, which has to be dropped as well.
        QCoreApplication::removePostedEvents(m_handoff.get(), QEvent::MetaCall);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A progress report does not block the worker, so one may have been posted after the last pass
    // of the loop; it must not run once the panel is closing.
    QCoreApplication::removePostedEvents(m_handoff.get(), QEvent::MetaCall);
    m_effectThread.join();
    // If the finish call was dropped, its clean-up of status and progress bar is made up for here.
    // The row may already be destroyed, which its QPointer shows as null.
    if (m_progressRow && m_progressRow->isVisible()) {
        LMStatusViewController::sharedController()->stopLongRunAction();
        mThreadProgress->setValue(kProgressSteps);
        m_progressRow->hide();
    }
    // Only after the join, when no turn can be using them any more.
    m_effectFrames.clear();
    m_effectGroup.reset();
}
