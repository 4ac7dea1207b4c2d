/*
 * Builds three trees of widgets without a parent, the main view, the right view and the zoom
 * panel, and from then on places by hand what no Qt layout manages. Resize and show events of the
 * two scroll areas' viewports and of the two bars come through one event filter. It sizes the
 * spread view by its zoom, gives the page list the viewport's width and puts bar controls back at
 * the distance stored on each of them. The name and price are fitted last, since their room ends
 * where the nearest control begins.
 */
#include "editors/BookDisplayWindow.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>

#include <algorithm>

#include "chrome/BRBackgroundView.h"
#include "chrome/LMGradientView.h"
#include "chrome/LMResizableTitleView.h"
#include "chrome/LMSplitView.h"
#include "core/BRBundleKeys.h"
#include "core/BRPreferences.h"
#include "editors/BRBookListView.h"
#include "editors/BRDBookView.h"
#include "editors/BRProductOptionsView.h"
#include "editors/LMZoomSliderOverlay.h"
#include "helpers/LMLocalizedString.h"

namespace {
// Bars and the drop hint share this height, so the hint can cover the bar exactly.
constexpr int kBarHeight = LMGradientView::SmallBarHeight + 6;
constexpr int kMargin = 10;
constexpr int kGap = 8;
constexpr int kOptionsHeight = 56;
constexpr int kPageListWidth = 220;
// Where the price stands in a bar with room to spare, from the name's left side.
constexpr int kPriceX = 220;

QString windowText(const char *key)
{
    // Keys are read as UTF-8 because one of them, the print title, ends in an ellipsis character
    // that Latin-1 would garble.
    return LMLocalizedString(QString::fromUtf8(key));
}

QPushButton *bookBarButton(const char *key, const char *name, QWidget *bar)
{
    auto *button = new QPushButton(windowText(key), bar);
    button->setObjectName(QString::fromLatin1(name));
    // The bars have no layout that would size a button, and the distances in buildPageBar are
    // summed from these widths.
    button->resize(button->sizeHint());
    return button;
}

QScrollArea *bookScrollArea(QWidget *parent, const char *name)
{
    auto *area = new QScrollArea(parent);
    area->setObjectName(QString::fromLatin1(name));
    area->setFrameShape(QFrame::NoFrame);
    return area;
}
} // namespace

BookDisplayWindow::BookDisplayWindow(QObject *parent)
    : QObject(parent)
{
    // The main view comes first because the slider is then handed to mDesignView, which
    // buildDesignPane creates on the way.
    buildMainView();
    buildRightView();
    mZoomSlider = new LMZoomSliderOverlay;
    mDesignView->setZoomSlider(mZoomSlider->slider());
    connect(mZoomSlider->slider(), &QAbstractSlider::valueChanged, this,
            [this] { mDesignView->zoomSliderChanged(mZoomSlider->slider()); });
}

BookDisplayWindow::~BookDisplayWindow()
{
    // Whoever took a view over as its parent may have deleted it already. The QPointer is null
    // then and the delete does nothing; a view that still lives is deleted here, which also takes
    // it out of its parent.
    delete mZoomSlider;
    // The side panel content goes into its pane only on the first load.
    if (mEditorView && !mEditorView->parent())
        delete mEditorView;
    delete mMainView;
    delete mRightView;
}

void BookDisplayWindow::placeAtRightDistance(QWidget *child, int distance)
{
    // The distance is kept on the child itself, so the event filter can place it again after a
    // resize and it stays valid if the child moves to another bar. In a bar 600 wide a distance of
    // 100 puts the left side at x 500. A child without a parent only gets the distance stored.
    child->setProperty(RightDistanceProperty, distance);
    if (QWidget *bar = child->parentWidget())
        child->move(bar->width() - distance, (bar->height() - child->height()) / 2);
}

int BookDisplayWindow::rightDistance(const QWidget *child)
{
    return child->property(RightDistanceProperty).toInt();
}

void BookDisplayWindow::setBookNameAndPrice(const QString &name, const QString &price)
{
    // The whole name is kept apart from the label, whose text may be shortened; a bar that grows
    // again needs the full name to restore it.
    m_bookName = name;
    mBookPrice->setText(price);
    mBookPrice->setVisible(!price.isEmpty());
    layoutNameAndPrice();
}

void BookDisplayWindow::layoutNameAndPrice()
{
    // Works from right to left: find the limit set by the controls, take off the price, give the
    // rest to the name. With the nearest control at x 400 the limit is 392 and the room 382; a
    // price 60 wide leaves the name up to 314.
    QWidget *bar = mPageBackgroundView;
    int limit = bar->width() - kMargin;
    for (QWidget *child : bar->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (child->property(RightDistanceProperty).isValid() && !child->isHidden())
            limit = std::min(limit, child->x() - kGap);
    }
    const int room = std::max(0, limit - kMargin);
    // isHidden tells whether the price itself was switched off; isVisible would also be false
    // while the bar is merely not on screen.
    const bool priced = !mBookPrice->isHidden();
    const int priceWidth = priced ? mBookPrice->sizeHint().width() : 0;
    const QFontMetrics metrics(mBookName->font());
    // The extra pixel leaves the name a little slack and keeps the upper bound of the clamp below
    // above its lower bound of 0 even for an empty name.
    const int wholeName = metrics.horizontalAdvance(m_bookName) + 1;
    const int nameWidth = std::clamp(room - (priced ? priceWidth + kGap : 0), 0, wholeName);
    mBookName->setText(metrics.elidedText(m_bookName, Qt::ElideRight, nameWidth));
    mBookName->setToolTip(nameWidth < wholeName ? m_bookName : QString());
    const int nameHeight = mBookName->sizeHint().height();
    mBookName->setGeometry(kMargin, (bar->height() - nameHeight) / 2, nameWidth, nameHeight);
    if (!priced)
        return;
    // The price keeps its usual place while the name leaves it free.
    int priceX = std::max(kMargin + nameWidth + kGap, kMargin + kPriceX);
    // A name 150 wide puts the price at 230, its usual place. If the limit is only 242, a price 60
    // wide would end at 290, so it moves up to the name, to 168, and ends at 228.
    if (priceX + priceWidth > limit)
        priceX = kMargin + nameWidth + kGap;
    const int priceHeight = mBookPrice->sizeHint().height();
    mBookPrice->setGeometry(priceX, (bar->height() - priceHeight) / 2, priceWidth, priceHeight);
}

void BookDisplayWindow::buildMainView()
{
    // Made without a parent, so the destructor has to delete it unless a later parent did so
    // first.
    mMainView = new QWidget;
    mMainView->setObjectName(QStringLiteral("bookMainView"));
    auto *layout = new QVBoxLayout(mMainView);
    layout->setContentsMargins(0, 0, 0, 0);
    mSplitter = new LMSplitView(mMainView);
    mSplitter->setObjectName(QStringLiteral("bookSplitter"));
    mSplitter->setVertical(false);
    layout->addWidget(mSplitter);
    mTopView = new BRBackgroundView;
    mTopView->setObjectName(QStringLiteral("bookTopView"));
    mTopView->resize(600, SidePanelMaximumHeight);
    // The pane holds nothing but the editor's content view, whole.
    auto *topLayout = new QVBoxLayout(mTopView);
    topLayout->setContentsMargins(0, 0, 0, 0);
    // Left without a parent and outside topLayout for now, which is why the destructor looks at
    // its parent before deleting it.
    mEditorView = new QWidget;
    mEditorView->setObjectName(QStringLiteral("bookEditorView"));
    mEditorView->resize(600, SidePanelMaximumHeight);
    mSplitter->addSubview(mTopView);
    // Has to run before the next line, which hands mDesignPane to the splitter; the order of the
    // two addSubview calls puts the side panel pane first.
    buildDesignPane();
    mSplitter->addSubview(mDesignPane);
}

void BookDisplayWindow::buildDesignPane()
{
    mDesignPane = new QWidget;
    mDesignPane->setObjectName(QStringLiteral("bookDesignPane"));
    mDesignPane->resize(600, 500);
    auto *layout = new QVBoxLayout(mDesignPane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    mDesignerTitleView = new LMResizableTitleView(mDesignPane);
    mDesignerTitleView->setObjectName(QStringLiteral("bookDesignerTitleView"));
    mDesignerTitleView->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layout->addWidget(mDesignerTitleView);
    mBookOptionsView = new BRProductOptionsView(mDesignPane);
    mBookOptionsView->setObjectName(QStringLiteral("bookOptionsView"));
    mBookOptionsView->setFixedHeight(kOptionsHeight);
    layout->addWidget(mBookOptionsView);
    mDesignScrollArea = bookScrollArea(mDesignPane, "bookDesignScrollArea");
    mDesignScrollArea->setAlignment(Qt::AlignCenter);
    // Needs no parent, as the scroll area takes ownership in setWidget. The area does not resize
    // its widget by itself, so fitDesignView does.
    mDesignView = new BRDBookView;
    mDesignView->setObjectName(QStringLiteral("bookDesignView"));
    mDesignScrollArea->setWidget(mDesignView);
    // The viewport is watched and not the scroll area, because it also changes size when scroll
    // bars come and go.
    mDesignScrollArea->viewport()->installEventFilter(this);
    layout->addWidget(mDesignScrollArea, 1);
    buildHints();
    layout->addWidget(mCutAreaInfoLabel);
    buildPageBar();
    layout->addWidget(mPageBackgroundView);
}

void BookDisplayWindow::buildHints()
{
    mCutAreaInfoLabel = new QLabel(mDesignPane);
    mCutAreaInfoLabel->setObjectName(QStringLiteral("bookCutAreaInfoLabel"));
    mCutAreaInfoLabel->setAlignment(Qt::AlignCenter);
    mCutAreaInfoLabel->setStyleSheet(QStringLiteral("color: white; background: #808080; padding: 2px;"));
    // A child of the pane but in no layout, so it takes no space from the spread and nothing here
    // positions it. It stays hidden until it is shown explicitly.
    mZarnpageView = new LMDarkGradientView(mDesignPane);
    mZarnpageView->setObjectName(QStringLiteral("bookZarnpageView"));
    mZarnpageView->setFixedHeight(kBarHeight);
    mZarnpageView->hide();
    auto *box = new QHBoxLayout(mZarnpageView);
    auto *hint = new QLabel(LMLocalizedString(QStringLiteral("ZarnpageDropHint")), mZarnpageView);
    hint->setObjectName(QStringLiteral("bookZarnpageHint"));
    hint->setAlignment(Qt::AlignCenter);
    hint->setStyleSheet(QStringLiteral("color: white; font-weight: bold;"));
    box->addWidget(hint);
}

void BookDisplayWindow::buildPageBar()
{
    mPageBackgroundView = new LMDarkGradientView(mDesignPane);
    mPageBackgroundView->setObjectName(QStringLiteral("bookPageBar"));
    mPageBackgroundView->setFixedHeight(kBarHeight);
    // Installed before the bar has its real width: the controls are first placed against a
    // provisional one and put right by the first resize.
    mPageBackgroundView->installEventFilter(this);
    mBookName = new QLabel(mPageBackgroundView);
    mBookName->setObjectName(QStringLiteral("bookName"));
    mBookPrice = new QLabel(mPageBackgroundView);
    mBookPrice->setObjectName(QStringLiteral("bookPrice"));
    // The catalogue's name of the book: shown as written, never as markup.
    for (QLabel *label : {mBookName.data(), mBookPrice.data()}) {
        label->setStyleSheet(QStringLiteral("color: white;"));
        label->setTextFormat(Qt::PlainText);
    }
    // The page label sits in a group, as the label's own frame and its box.
    mPageLabelGroup = new QWidget(mPageBackgroundView);
    mPageLabelGroup->setObjectName(QStringLiteral("bookPageLabelGroup"));
    auto *box = new QHBoxLayout(mPageLabelGroup);
    box->setContentsMargins(0, 0, 0, 0);
    auto *frame = new QWidget(mPageLabelGroup);
    auto *frameLayout = new QHBoxLayout(frame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    mPageNumberDisplay = new QLabel(frame);
    mPageNumberDisplay->setObjectName(QStringLiteral("bookPageNumberDisplay"));
    mPageNumberDisplay->setStyleSheet(QStringLiteral("color: white;"));
    // The label is still empty when the group is measured below, so this minimum gives the group
    // its width.
    mPageNumberDisplay->setMinimumWidth(110);
    mPageNumberDisplay->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    frameLayout->addWidget(mPageNumberDisplay);
    box->addWidget(frame);
    // Like the buttons, the group is placed by hand and needs a definite size before its distance
    // is worked out.
    mPageLabelGroup->resize(mPageLabelGroup->sizeHint());
    mPreviewButton = bookBarButton("Preview", "bookPreviewButton", mPageBackgroundView);
    mLayoutButton = bookBarButton("Layout", "bookLayoutButton", mPageBackgroundView);
    // Wide enough for either of the titles the automatic layout switch gives it.
    for (const char *title : {"auto-layout", "free-layout"}) {
        // A button that is never shown, made only to measure the title. The width must be final
        // before the distances are summed, or a longer title would run into the neighbour.
        QPushButton probe(windowText(title));
        mLayoutButton->resize(std::max(mLayoutButton->width(), probe.sizeHint().width()), mLayoutButton->height());
    }
    // An edition without a cart prints the book with this button when it prints at all.
    BRPreferences *preferences = BRPreferences::preferences();
    // Both settings are needed for the print title; a disabled cart without printing still reads
    // as the cart button.
    const bool prints = preferences->bundleBoolValue(BRBundleDisableShoppingCart)
        && preferences->bundleBoolValue(BRBundleEnablePrinting);
    mOrderButton = bookBarButton(prints ? "Print Book…" : "Add to Cart", "bookOrderButton", mPageBackgroundView);
    mOrderButton->setDefault(true);
    mBackButton = bookBarButton("Back", "bookBackButton", mPageBackgroundView);
    // Each distance reaches from the bar's right edge to a control's left side, so it contains all
    // controls further right. With an order button 90 wide and a back button 60 wide they are 100
    // and 168; a layout button 80 wide then gets 256. The preview button and the page label follow
    // to the left.
    int distance = kMargin + mOrderButton->width();
    placeAtRightDistance(mOrderButton, distance);
    distance += kGap + mBackButton->width();
    placeAtRightDistance(mBackButton, distance);
    for (QWidget *child : {static_cast<QWidget *>(mLayoutButton), static_cast<QWidget *>(mPreviewButton),
                           mPageLabelGroup.data()}) {
        distance += kGap + child->width();
        placeAtRightDistance(child, distance);
    }
}

void BookDisplayWindow::buildRightView()
{
    mRightView = new QWidget;
    mRightView->setObjectName(QStringLiteral("bookRightView"));
    mRightView->resize(kPageListWidth, 500);
    auto *layout = new QVBoxLayout(mRightView);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    mBookListTitleView = new LMResizableTitleView(mRightView);
    mBookListTitleView->setObjectName(QStringLiteral("bookListTitleView"));
    mBookListTitleView->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layout->addWidget(mBookListTitleView);
    mBookListScrollArea = bookScrollArea(mRightView, "bookListScrollArea");
    // The list always takes the viewport's width in eventFilter, so there is nothing to scroll
    // sideways.
    mBookListScrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mBookListView = new BRBookListView;
    mBookListView->setObjectName(QStringLiteral("bookListView"));
    mBookListScrollArea->setWidget(mBookListView);
    mBookListScrollArea->viewport()->installEventFilter(this);
    layout->addWidget(mBookListScrollArea, 1);
    mOrderBackgroundView = new LMDarkGradientView(mRightView);
    mOrderBackgroundView->setObjectName(QStringLiteral("bookOrderBar"));
    mOrderBackgroundView->setFixedHeight(kBarHeight);
    mOrderBackgroundView->installEventFilter(this);
    layout->addWidget(mOrderBackgroundView);
}

void BookDisplayWindow::fitDesignView()
{
    // At zoom 1 or below the view fills the viewport exactly; above that it outgrows it and the
    // area scrolls. A viewport of 800 by 500 at zoom 1.5 gives 1200 by 750.
    const QSize visible = mDesignScrollArea->viewport()->size();
    const double zoom = std::max(1.0, double(mDesignView->zoom()));
    mDesignView->resize(QSize(int(visible.width() * zoom), int(visible.height() * zoom)));
}

bool BookDisplayWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Show counts as well as Resize: child controls are still hidden before the bar first appears,
    // and layoutNameAndPrice leaves hidden ones out of its limit.
    if (event->type() != QEvent::Resize && event->type() != QEvent::Show)
        return QObject::eventFilter(watched, event);
    // The pointers become null with their widgets, so each is tested before its viewport is asked
    // for.
    if (mDesignScrollArea && watched == mDesignScrollArea->viewport()) {
        fitDesignView();
    } else if (mBookListScrollArea && watched == mBookListScrollArea->viewport()) {
        // Only the width follows the viewport; the height stays as it is.
        mBookListView->resize(mBookListScrollArea->viewport()->width(), mBookListView->height());
    } else if (watched == mPageBackgroundView || watched == mOrderBackgroundView) {
        // The children are looked up at each event, so a button moved from one bar to the other is
        // handled by the bar it is in now.
        for (QWidget *child : static_cast<QWidget *>(watched)->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (child->property(RightDistanceProperty).isValid())
                placeAtRightDistance(child, rightDistance(child));
        }
        // Must come after the loop, because it reads the x positions the loop has just set.
        if (watched == mPageBackgroundView)
            layoutNameAndPrice();
    }
    // The event is passed on, so the watched widget still handles it itself.
    return QObject::eventFilter(watched, event);
}
