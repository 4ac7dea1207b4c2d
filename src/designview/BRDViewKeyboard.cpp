// The design view's keyboard: nudging and resizing the selection with the
// arrows, the key equivalents for growing frames and zooming photos, the
// text-input commands and the tab walk through the page's elements.
#include "designview/BRDView.h"

#include "designer/BRDPageElement.h"
#include "designer/BRDPrintElement.h"

#include <QAbstractSlider>
#include <QKeyEvent>
#include <QSignalBlocker>

namespace {
constexpr double kNudgeStep = 1.0;       // millimetres
constexpr double kRepeatedNudgeStep = 5.0;
// In the slider's own units, not millimetres.
constexpr int kSliderStep = 2;
constexpr int kRepeatedSliderStep = 4;

bool isArrowKey(int key)
{
    return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
}

// "+" and "-" with or without Shift, of the main keys or the keypad.
int plusOrMinus(const QKeyEvent *event)
{
    // The result serves both as a test, 0 meaning neither key, and as the factor that gives a step
    // its direction.
    if (event->key() == Qt::Key_Plus)
        return 1;
    if (event->key() == Qt::Key_Minus)
        return -1;
    return 0;
}

BRDElementList framesThenLabels(const BRDElement &element)
{
    return element.childrenWithType(BRDElement::PictureType, true)
        + element.childrenWithType(BRDElement::LabelType, true);
}
} // namespace

// The pointer is borrowed from m_selectedElement, so use it only while that element stays
// selected. Null covers no selection, an element that refuses manipulation and one without usable
// geometry.
BRDElement *BRDView::manipulableSelection() const
{
    BRDElement *selection = m_selectedElement.get();
    if (!selection || !selection->allowsManipulation() || !BRDManipulator::hasUsableGeometry(*selection))
        return nullptr;
    return selection;
}

bool BRDView::wantsKey(const QKeyEvent *event) const
{
    if ((event->modifiers() & Qt::ControlModifier) && plusOrMinus(event))
        return true;
    if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Cut) || event->matches(QKeySequence::Paste))
        return true;
    // Without an element to nudge the arrows are not claimed.
    if (isArrowKey(event->key()))
        return manipulableSelection() != nullptr;
    return event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete;
}

void BRDView::keyPressEvent(QKeyEvent *event)
{
    // Alt is passed on even when keyboard control is off, because the guides of a running drag
    // depend on it.
    if (event->key() == Qt::Key_Alt) {
        flagsChanged(true);
        return;
    }
    keyDown(event);
}

void BRDView::keyReleaseEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Alt)
        flagsChanged(false);
    else
        QWidget::keyReleaseEvent(event);
}

void BRDView::keyDown(QKeyEvent *event)
{
    // 1. Keys go to the element only when keyboard control is on.
    if (!m_isKeyboardControlEnabled) {
        QWidget::keyPressEvent(event);
        return;
    }
    // A Ctrl combination that is not handled there carries on below, so Ctrl with an arrow still
    // nudges.
    if ((event->modifiers() & Qt::ControlModifier) && performKeyEquivalent(event))
        return;
    // 2. The arrows play the keypad keys of the platform; every other key is text input.
    if (!manipulableSelection() || !isArrowKey(event->key())) {
        // Arrows also land here when nothing can be manipulated. They carry no printable text, so
        // the default branch ignores them and Qt offers them to the parent widget.
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            insertNewline();
            return;
        case Qt::Key_Tab:
            insertTab();
            return;
        // Qt reports Shift+Tab as a key of its own.
        case Qt::Key_Backtab:
            insertBacktab();
            return;
        case Qt::Key_Backspace:
            deleteBackward();
            return;
        case Qt::Key_Delete:
            deleteForward();
            return;
        default:
            if (!event->text().isEmpty() && event->text().at(0).isPrint() && !(event->modifiers() & Qt::ControlModifier))
                insertText(event->text());
            else
                event->ignore();
            return;
        }
    }
    // 3. The arrows nudge the selection, further when held.
    const double step = event->isAutoRepeat() ? kRepeatedNudgeStep : kNudgeStep;
    nudgeSelection(event->key(), event->modifiers() & Qt::AltModifier, event->modifiers() & Qt::ShiftModifier, step);
    setNeedsDisplay();
}

// With a step of 1, Alt+Right moves the right edge by (1, 0) and widens the element by 1 mm;
// Alt+Shift+Right moves the left edge by the same vector and narrows it by 1 mm. Without Alt the
// whole element moves and Shift has no effect.
void BRDView::nudgeSelection(int key, bool alternate, bool shift, double s)
{
    BRDElement *selection = manipulableSelection();
    if (!selection)
        return;
    // Alt pushes the edge on the arrow's side outwards; Alt and Shift pull the opposite edge in.
    struct Nudge
    {
        int key;
        QPointF vector;
        int knob;
        int shiftKnob;
    };
    // The view's y axis points down, so Up is negative. Both knobs of a row use the same vector,
    // which is why one grows the element and the other shrinks it.
    const Nudge nudges[] = {
        {Qt::Key_Right, {s, 0.0}, BRDManipulator::RightEdgeKnob, BRDManipulator::LeftEdgeKnob},
        {Qt::Key_Left, {-s, 0.0}, BRDManipulator::LeftEdgeKnob, BRDManipulator::RightEdgeKnob},
        {Qt::Key_Down, {0.0, s}, BRDManipulator::BottomEdgeKnob, BRDManipulator::TopEdgeKnob},
        {Qt::Key_Up, {0.0, -s}, BRDManipulator::TopEdgeKnob, BRDManipulator::BottomEdgeKnob},
    };
    for (const Nudge &nudge : nudges) {
        if (nudge.key != key)
            continue;
        if (alternate)
            selection->resizeByMovingKnob(shift ? nudge.shiftKnob : nudge.knob, nudge.vector, true);
        else
            selection->moveBy(nudge.vector);
    }
}

// Each edge moves outwards by s, so at 1 a frame of 100 by 80 mm becomes 102 by 82 about the same
// centre, if it accepts all four steps. A negative s pulls the edges in.
void BRDView::resizeSelectionOnAllSides(double s)
{
    BRDElement *selection = manipulableSelection();
    if (!selection)
        return;
    selection->resizeByMovingKnob(BRDManipulator::TopEdgeKnob, {0.0, -s}, true);
    selection->resizeByMovingKnob(BRDManipulator::LeftEdgeKnob, {-s, 0.0}, true);
    selection->resizeByMovingKnob(BRDManipulator::RightEdgeKnob, {s, 0.0}, true);
    selection->resizeByMovingKnob(BRDManipulator::BottomEdgeKnob, {0.0, s}, true);
}

// True means the key is used up and keyDown() stops; false lets it go on to the other keys.
// Besides keyDown()'s own conditions the view must have the focus.
bool BRDView::performKeyEquivalent(QKeyEvent *event)
{
    if (!m_isKeyboardControlEnabled || event->type() != QEvent::KeyPress || !hasFocus()
        || !(event->modifiers() & Qt::ControlModifier) || event->key() == 0)
        return false;
    if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Cut)
        || event->matches(QKeySequence::Paste)) {
        if (event->matches(QKeySequence::Copy))
            copy();
        else if (event->matches(QKeySequence::Cut))
            cut();
        else
            paste();
        return true;
    }
    const int sign = plusOrMinus(event);
    if (!sign)
        return false;
    // With Alt the frame changes size, without it the photo zooms. The key counts as handled even
    // when the slider is missing or disabled.
    if (event->modifiers() & Qt::AltModifier) {
        resizeSelectionOnAllSides(sign * (event->isAutoRepeat() ? kRepeatedNudgeStep : kNudgeStep));
    } else if (QAbstractSlider *slider = m_imageZoomSlider; slider && slider->isEnabled()) {
        {
            // The blocker keeps setValue() from announcing the change, so the zoom is applied
            // once, by the call after this block. setValue() also clamps: at 99 of 100 a step of 2
            // stops at 100.
            const QSignalBlocker quiet(slider);
            slider->setValue(slider->value() + sign * (event->isAutoRepeat() ? kRepeatedSliderStep : kSliderStep));
        }
        zoomSliderChanged(slider);
    }
    // Draws at once instead of queueing, so each repeat of a held key shows.
    repaint();
    return true;
}

// ---- Text-input commands

void BRDView::insertNewline()
{
    // Return acts as a double click on the selection, which may be null here.
    if (m_delegate)
        m_delegate->doubleClickedElement(*this, m_selectedElement);
}

void BRDView::insertText(const QString &text)
{
    // Space does the same as Return; all other text is dropped.
    if (text == QLatin1String(" ") && m_delegate)
        m_delegate->doubleClickedElement(*this, m_selectedElement);
}

void BRDView::insertTab()
{
    if (!hasFocus())
        return;
    setNeedsDisplay();
    // Past the last element the walk ends and the focus moves to the next widget, so Tab does not
    // get stuck in the view.
    if (!selectNextManipulatableElement())
        focusNextPrevChild(true);
}

void BRDView::insertBacktab()
{
    if (!hasFocus())
        return;
    setNeedsDisplay();
    if (!selectPreviousManipulatableElement())
        focusNextPrevChild(false);
}

// ---- Tab order

BRDElementList BRDView::LM_sortedElementsOfRoot() const
{
    if (!m_rootElement)
        return {};
    // 1. and 2. A page's sides in turn, frames before labels.
    if (const auto *page = dynamic_cast<const BRDPageElement *>(m_rootElement.get())) {
        if (page->isCover())
            return framesThenLabels(*page);
        BRDElementList sorted;
        for (const std::shared_ptr<BRDPrintElement> &side : {page->leftPrintElement(), page->rightPrintElement()}) {
            if (!side)
                continue;
            BRDElementList elements = framesThenLabels(*side);
            // Sorting each side by itself keeps everything on the left ahead of everything on the
            // right.
            BRDElement::sortElements(elements, false);
            sorted += elements;
        }
        // A page whose sides are missing or hold neither frames nor labels falls through to the
        // search of the whole root.
        if (!sorted.isEmpty())
            return sorted;
    }
    // 3. Any other root: its frames, then its labels.
    return framesThenLabels(*m_rootElement);
}

bool BRDView::selectNextManipulatableElement()
{
    const BRDElementList elements = LM_sortedElementsOfRoot();
    const qsizetype index = elements.indexOf(m_selectedElement);
    // Of three elements, index 0 leads to 1, while index 2 ends the walk. Without a selection, or
    // with one not in the list, it ends at once.
    if (m_selectedElement && index >= 0 && index < elements.size() - 1) {
        selectElement(elements.at(index + 1));
        repaint();
        return true;
    }
    // Where an empty selection is not allowed, selectElement() refuses this and the last element
    // stays selected, though the caller still moves the focus on.
    selectElement(nullptr);
    return false;
}

bool BRDView::selectPreviousManipulatableElement()
{
    const BRDElementList elements = LM_sortedElementsOfRoot();
    const qsizetype index = elements.indexOf(m_selectedElement);
    // Above 0 rules out both the first element and the -1 of one not found.
    if (m_selectedElement && index > 0) {
        selectElement(elements.at(index - 1));
        repaint();
        return true;
    }
    selectElement(nullptr);
    return false;
}
