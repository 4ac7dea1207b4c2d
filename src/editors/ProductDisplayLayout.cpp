// The product editor's views: the design view under the option popups, the
// toolbars whose order and back buttons move between the detail pane and the
// pages column, the pages column, the text sheet and the zoom overlay.
#include "editors/ProductDisplay.h"

#include <QBoxLayout>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>

#include "chrome/LMGradientView.h"
#include "chrome/LMLimitingTextField.h"
#include "chrome/LMResizableTitleView.h"
#include "chrome/LMSplitView.h"
#include "core/BRBundleKeys.h"
#include "core/BRPreferences.h"
#include "designer/BRDElement.h"
#include "designview/BRDView.h"
#include "editors/LMZoomSliderOverlay.h"
#include "helpers/LMLocalizedString.h"
#include "renderer/BRRenderer.h"

namespace {
// Dynamic property that marks a toolbar child as right-anchored and holds its margin; eventFilter
// moves only the children that carry it.
const char *const kRightMarginProperty = "rightMargin";
constexpr int kToolbarHeight = LMGradientView::SmallBarHeight + 6;
constexpr int kButtonMargin = 10;
constexpr int kButtonGap = 8;
constexpr int kArrowPadding = 24;
constexpr int kZoomSliderOffset = 10;
constexpr int kTextPanelWidth = 360;

QString layoutText(const char *key)
{
    return LMLocalizedString(QString::fromUtf8(key));
}

// A widget that was never placed has no such property and reads as 0.
int rightMargin(const QWidget *widget)
{
    return widget->property(kRightMarginProperty).toInt();
}

// Right-anchored children keep their right margin as the toolbar grows.
void placeAtRightMargin(QWidget *widget, int margin)
{
    // The margin is stored even while the widget has no parent, so it outlives a change of
    // toolbar. In a bar 500 wide, a button 90 wide with margin 10 lands at x = 500 - 10 - 90 =
    // 400.
    widget->setProperty(kRightMarginProperty, margin);
    if (QWidget *bar = widget->parentWidget())
        widget->move(bar->width() - margin - widget->width(), (bar->height() - widget->height()) / 2);
}

// The toolbar's children sit in no layout, so nothing else gives them a size.
void sizeToHint(QWidget *widget)
{
    widget->resize(widget->sizeHint());
}

// An edition without a cart has nowhere to put the design: its order button stays hidden.
bool ordersIntoCart()
{
    return !BRPreferences::preferences()->bundleBoolValue(BRBundleDisableShoppingCart);
}
} // namespace

// Stacks the options, the scrolled design and the toolbar in the detail view. The page controller
// must exist by now, since its buttons and title go into the page box.
void ProductDisplay::buildEditorViews()
{
    // The cast is unchecked: the detail view must already have a box layout.
    auto *layout = static_cast<QBoxLayout *>(detailView()->layout());
    m_optionsView = new BRProductOptionsView(detailView());
    m_optionsView->setObjectName(QStringLiteral("optionsView"));
    m_optionsView->setDelegate(this);
    // Room for a row of popups with their captions under them.
    m_optionsView->setFixedHeight(56);
    layout->addWidget(m_optionsView);
    m_designScrollArea = new QScrollArea(detailView());
    m_designScrollArea->setObjectName(QStringLiteral("designScrollArea"));
    m_designScrollArea->setFrameShape(QFrame::NoFrame);
    m_designScrollArea->setAlignment(Qt::AlignCenter);
    m_designView = new BRDView;
    m_designView->setObjectName(QStringLiteral("designView"));
    m_designView->setDelegate(this);
    // The scroll area takes ownership of the view but does not resize it, as widgetResizable is
    // off by default; fitDesignViewToScrollArea sets its size instead.
    m_designScrollArea->setWidget(m_designView);
    m_designScrollArea->viewport()->installEventFilter(this);
    layout->addWidget(m_designScrollArea, 1);
    m_detailToolbar = new LMDarkGradientView(detailView());
    m_detailToolbar->setObjectName(QStringLiteral("detailToolbar"));
    m_detailToolbar->setFixedHeight(kToolbarHeight);
    m_detailToolbar->installEventFilter(this);
    layout->addWidget(m_detailToolbar);

    m_orderButton = new QPushButton(layoutText("Add to Cart"), m_detailToolbar);
    m_orderButton->setObjectName(QStringLiteral("orderButton"));
    m_orderButton->setDefault(true);
    connect(m_orderButton, &QPushButton::clicked, this, [this] { putProductInCart(); });
    m_backButton = new QPushButton(layoutText("Back"), m_detailToolbar);
    m_backButton->setObjectName(QStringLiteral("backButton"));
    connect(m_backButton, &QPushButton::clicked, this, [this] { showListView(); });
    // The arrows and the page title share one box, so they move and hide together under a single
    // right margin.
    m_pageBox = new QWidget(m_detailToolbar);
    m_pageBox->setObjectName(QStringLiteral("pageBox"));
    auto *box = new QHBoxLayout(m_pageBox);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(m_pageController->previousButton());
    m_pageController->pageTitle()->setMinimumWidth(120);
    box->addWidget(m_pageController->pageTitle());
    box->addWidget(m_pageController->nextButton());
    // Arrows need no text button's width: at 800 points the page box and
    // both buttons share the toolbar under the page, in every language.
    for (QPushButton *arrow : {m_pageController->previousButton(), m_pageController->nextButton()})
        arrow->setFixedWidth(arrow->fontMetrics().horizontalAdvance(arrow->text()) + kArrowPadding);
    // Sizes come before places, because each margin below is computed from the width of the widget
    // to its right.
    for (QWidget *widget : {static_cast<QWidget *>(m_orderButton), static_cast<QWidget *>(m_backButton),
                            static_cast<QWidget *>(m_pageBox)})
        sizeToHint(widget);
    // Placed from right to left. With an order button 100 wide and a back button 70 wide the
    // margins are 10, then 10 + 100 + 8 = 118, then 118 + 70 + 8 = 196 for the page box.
    placeAtRightMargin(m_orderButton, kButtonMargin);
    m_orderButton->setVisible(ordersIntoCart());
    placeAtRightMargin(m_backButton, ordersIntoCart() ? kButtonMargin + m_orderButton->width() + kButtonGap : kButtonMargin);
    placeAtRightMargin(m_pageBox, rightMargin(m_backButton) + m_backButton->width() + kButtonGap);
    // Stays hidden until moveOrderButtonToView first moves the buttons and shows it.
    m_pageBox->hide();
}

void ProductDisplay::buildPagesView()
{
    // Made without a parent; until it is put into one, buttonsFitInPagesColumn answers no and the
    // buttons stay in the detail toolbar.
    m_pagesView = new QWidget;
    m_pagesView->setObjectName(QStringLiteral("pagesView"));
    auto *layout = new QVBoxLayout(m_pagesView);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_pagesTitleView = new LMResizableTitleView(m_pagesView);
    m_pagesTitleView->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layout->addWidget(m_pagesTitleView);
    QListView *list = m_pageController->tableView();
    list->setParent(m_pagesView);
    layout->addWidget(list, 1);
    m_pagesToolbar = new LMDarkGradientView(m_pagesView);
    m_pagesToolbar->setObjectName(QStringLiteral("pagesToolbar"));
    m_pagesToolbar->setFixedHeight(kToolbarHeight);
    // The filter keeps the buttons anchored here and, when the column's width changes, asks again
    // whether they still fit.
    m_pagesToolbar->installEventFilter(this);
    layout->addWidget(m_pagesToolbar);
}

void ProductDisplay::buildTextPanel()
{
    // Starts without a parent: doubleClickedElement attaches it to the design view's window,
    // passing the window flags again so that it stays a sheet instead of becoming an embedded
    // child.
    m_textPanel = new QDialog(nullptr, Qt::Sheet);
    m_textPanel->setObjectName(QStringLiteral("textPanel"));
    m_textPanel->setWindowModality(Qt::WindowModal);
    m_textPanel->setWindowTitle(layoutText("Edit Text"));
    m_textPanel->setMinimumWidth(kTextPanelWidth);
    auto *layout = new QVBoxLayout(m_textPanel);
    layout->addWidget(new QLabel(layoutText("Text:"), m_textPanel));
    m_textInputField = new LMLimitingTextField(m_textPanel);
    m_textInputField->setObjectName(QStringLiteral("textInputField"));
    m_textInputField->installEventFilter(this);
    layout->addWidget(m_textInputField);
    auto *buttons = new QDialogButtonBox(m_textPanel);
    QPushButton *ok = buttons->addButton(layoutText("OK"), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    buttons->addButton(layoutText("Cancel"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    // Neither button closes the dialog by itself. textInputOK stores the text and then runs
    // textInputCanceled, which hides the sheet for both ways out.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { textInputOK(); });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { textInputCanceled(); });
    // Esc and the window's close button cancel as the Cancel button does.
    connect(m_textPanel, &QDialog::rejected, this, [this] {
        if (m_editedTextElement)
            textInputCanceled();
    });
}

// Needs the design view from buildEditorViews. The two are tied both ways: the view is given the
// slider, and the slider's changes go back to the view.
void ProductDisplay::buildZoomSliderWindow()
{
    m_zoomSliderWindow = new LMZoomSliderOverlay;
    QSlider *slider = m_zoomSliderWindow->slider();
    m_designView->setZoomSlider(slider);
    connect(slider, &QSlider::valueChanged, this, [this, slider] { m_designView->zoomSliderChanged(slider); });
}

QWidget *ProductDisplay::detailToolbar() const
{
    return m_detailToolbar;
}

QWidget *ProductDisplay::pagesToolbar() const
{
    return m_pagesToolbar;
}

// Runs at each resize of the scroll area's viewport. A view that fits the width is told so again
// and gets no size here; any other view is sized from the viewport and its zoom.
void ProductDisplay::fitDesignViewToScrollArea()
{
    if (!m_designScrollArea)
        return;
    if (m_designView->fitsWidth()) {
        m_designView->setFitWidth(true);
        return;
    }
    const QSize visible = m_designScrollArea->viewport()->size();
    // Zoom 1 fills the viewport exactly; at zoom 1.5 a viewport of 600 by 400 gives a view of 900
    // by 600, with fractions cut off.
    m_designView->resize(QSize(int(visible.width() * m_designView->zoom()), int(visible.height() * m_designView->zoom())));
}

// One filter serves the design viewport, both toolbars, the text field and closing windows. Only
// the Tab keys are swallowed here; every other event goes on to ListDisplay's filter.
bool ProductDisplay::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize && m_designScrollArea && watched == m_designScrollArea->viewport()) {
        fitDesignViewToScrollArea();
    } else if ((event->type() == QEvent::Resize || event->type() == QEvent::Show)
               && (watched == m_detailToolbar || watched == m_pagesToolbar)) {
        // Direct children only: the arrows and title inside the page box are placed by that box's
        // own layout.
        for (QWidget *child : static_cast<QWidget *>(watched)->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (child->property(kRightMarginProperty).isValid())
                placeAtRightMargin(child, rightMargin(child));
        }
        // A column dragged narrower or wider: the buttons go where they fit,
        // unless a collapse or an expansion under way has hidden them.
        if (event->type() == QEvent::Resize && watched == m_pagesToolbar && m_pagesView->parentWidget()
            && m_pagesView->isVisible() && !m_backButton->isHidden())
            placeOrderAndBackButtons();
    } else if (event->type() == QEvent::KeyPress && watched == m_textInputField) {
        // The sheet's field takes no Tab: a label's text has no tab stops.
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab)
            return true;
    } else if (event->type() == QEvent::Close && watched->isWidgetType()) {
        mainWindowWillClose(static_cast<QWidget *>(watched));
    }
    return ListDisplay::eventFilter(watched, event);
}

// Moves both buttons, despite the name, and only between the two toolbars. A call for the toolbar
// they are already in returns at once, so callers may ask as often as they like.
void ProductDisplay::moveOrderButtonToView(QWidget *toolbar)
{
    QWidget *source = m_orderButton->parentWidget();
    const bool leavingDetail = source == m_detailToolbar && toolbar == m_pagesToolbar;
    const bool comingBack = source == m_pagesToolbar && toolbar == m_detailToolbar;
    if (!leavingDetail && !comingBack)
        return;
    // 1. The buttons' margins.
    const int backMargin = rightMargin(m_backButton);
    // Both margins are read up front, since step 2 needs them to place the page box. With margins
    // 10 and 118 and a back button 70 wide, the box goes to 10 when the buttons leave and to 118 +
    // 70 + 8 = 196 when they return.
    const int orderMargin = rightMargin(m_orderButton);
    // 2. The page box takes the buttons' place at the right end, and gives it back.
    placeAtRightMargin(m_pageBox, leavingDetail ? orderMargin : backMargin + m_backButton->width() + kButtonGap);
    // 3. The buttons move into the toolbar.
    for (QWidget *button : {static_cast<QWidget *>(m_backButton), static_cast<QWidget *>(m_orderButton)}) {
        const int margin = button == m_backButton ? backMargin : orderMargin;
        // Changing the parent also hides a widget in Qt, which is why step 4 shows the buttons
        // again. The margin stays the same; only the x position is worked out anew for the new
        // bar's width.
        button->setParent(toolbar);
        placeAtRightMargin(button, margin);
    }
    // 4. Show them.
    m_orderButton->setVisible(ordersIntoCart());
    m_backButton->show();
    m_pageBox->show();
}

// Acts only when the toggled subview is or holds the pages column's title. The hidden back button
// also serves as a flag: while it is hidden, eventFilter does not move the buttons on the column's
// passing widths.
void ProductDisplay::splitViewWillToggle(QWidget *subview)
{
    if (!subview || !(subview == m_pagesTitleView || subview->isAncestorOf(m_pagesTitleView)))
        return;
    m_pageBox->hide();
    m_orderButton->hide();
    m_backButton->hide();
}

// Expects the pages column to be the split view's last subview and ignores other split views. A
// collapsed column hands the buttons back to the detail toolbar, where they can still be reached;
// an open one is judged by its width.
void ProductDisplay::splitViewDidResizeSubviews(LMSplitView *splitView)
{
    QWidget *last = splitView ? splitView->lastSubview() : nullptr;
    if (!last || !(last == m_pagesView || last->isAncestorOf(m_pagesView)))
        return;
    const bool collapsed = splitView->isSubviewCollapsed(last);
    if (collapsed && m_orderButton->parentWidget() == m_pagesToolbar)
        moveOrderButtonToView(m_detailToolbar);
    else if (!collapsed)
        placeOrderAndBackButtons();
}

bool ProductDisplay::buttonsFitInPagesColumn() const
{
    // Before the column's first layout its width is a guess: the toolbar's
    // resize, when the layout comes, asks again.
    if (!m_pagesView->parentWidget() || m_pageController->numberOfRowsInTableView() < 2)
        return false;
    // With a back button 70 wide and an order button 100 wide this is 20 + 70 + 8 + 100 = 198, so
    // a column of 198 takes the buttons and one of 197 does not. Without a cart 90 is enough.
    int needed = 2 * kButtonMargin + m_backButton->width();
    if (ordersIntoCart())
        needed += kButtonGap + m_orderButton->width();
    return m_pagesView->width() >= needed;
}

// The single place that picks the toolbar by width, used both after split view changes and while
// the column is dragged.
void ProductDisplay::placeOrderAndBackButtons()
{
    moveOrderButtonToView(buttonsFitInPagesColumn() ? m_pagesToolbar : m_detailToolbar);
}

// Hiding ignores the element. Showing aligns the overlay with the element's frame where there is
// one to measure.
void ProductDisplay::moveZoomSliderWindow(const BRDElementPtr &element, bool show)
{
    if (!show) {
        m_zoomSliderWindow->orderOut();
        return;
    }
    QWidget *window = m_designView->window();
    // window() returns the view itself while it is in no window, and then there is nothing to map
    // into.
    if (element && m_designView->rootElement() && window != m_designView) {
        // The frame is in the design view's coordinates. For a frame centred at x = 200 with its
        // bottom at 300, an overlay of 120 by 24 gets x = 200 - 60 = 140 and y = 300 + 10 - 24 =
        // 286.
        const QRectF frame = m_designView->renderer()->drawingRectForElement(*element, m_designView->rootElement().get(),
                                                                            *m_designView);
        // Centred on the frame, its bottom 10 points below the frame's.
        const QPointF origin(frame.center().x() - m_zoomSliderWindow->width() / 2.0,
                             frame.bottom() + kZoomSliderOffset - m_zoomSliderWindow->height());
        m_zoomSliderWindow->orderFront(window);
        m_zoomSliderWindow->move(m_designView->mapTo(window, origin.toPoint()));
        return;
    }
    // With no frame to align to, the overlay is shown without being moved.
    m_zoomSliderWindow->orderFront(window);
}
