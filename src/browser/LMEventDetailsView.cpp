/*
 * Runs a fixed-height bar with three buttons and a centred header, leaving all decisions to a data
 * source and a delegate. A click goes to the delegate, after which the data source is asked again
 * which buttons may work. Each paint fetches the header, measures it if it has changed, and
 * records where it lands in m_headerRect. Mouse presses are tested against that rectangle, so they
 * follow what was painted last.
 */
#include "browser/LMEventDetailsView.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include "chrome/LMGradientButton.h"
#include "helpers/LMLocalizedString.h"

namespace {
constexpr int kButtonMargin = 8;
constexpr int kButtonSpacing = 4;
constexpr qreal kHeaderHeightEventDetailsView = 35;

// The text is shown as given, so callers localize it themselves, while the tool tip is localized
// here. The parent owns the button, and without a focus policy a click leaves the keyboard focus
// where it was.
LMGradientButton *makeButton(QWidget *parent, const QString &text, const char *toolTip, const char *name)
{
    auto *button = new LMGradientButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(text);
    button->setToolTip(LMLocalizedString(QString::fromUtf8(toolTip)));
    button->initCustomCell();
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}
} // namespace

LMEventDetailsView::LMEventDetailsView(QWidget *parent)
    : LMDarkGradientView(parent), m_group(std::make_unique<BRImageViewGroup>())
{
    setObjectName(QStringLiteral("eventDetailsView"));
    setFixedHeight(BarHeight);
    m_selectLastEventsButton = makeButton(this, QStringLiteral("\u2039 ") + LMLocalizedString(QStringLiteral("Events")),
                                          "Back to All Events", "selectLastEvents");
    m_skipToPreviousEventButton = makeButton(this, QStringLiteral("\u25C0"), "Previous Event", "skipToPreviousEvent");
    m_skipToNextEventButton = makeButton(this, QStringLiteral("\u25B6"), "Next Event", "skipToNextEvent");
    connect(m_selectLastEventsButton, &QAbstractButton::clicked, this, [this] { selectLastEvents(); });
    connect(m_skipToPreviousEventButton, &QAbstractButton::clicked, this, [this] { skipToPreviousEvent(); });
    connect(m_skipToNextEventButton, &QAbstractButton::clicked, this, [this] { skipToNextEvent(); });
    // Comes last because layoutButtons uses all three buttons without testing them.
    layoutButtons();
}

LMEventDetailsView::~LMEventDetailsView() = default;

// Without a data source every button is disabled. Setting a data source does not call this; the
// next show event or command does.
void LMEventDetailsView::validateItems()
{
    auto valid = [this](LMEventDetailsAction action) {
        return m_dataSource && m_dataSource->validateActionOfEventDetailView(action, this);
    };
    m_selectLastEventsButton->setEnabled(valid(LMEventDetailsAction::SelectLastEvents));
    m_skipToPreviousEventButton->setEnabled(valid(LMEventDetailsAction::SkipToPreviousEvent));
    m_skipToNextEventButton->setEnabled(valid(LMEventDetailsAction::SkipToNextEvent));
}

void LMEventDetailsView::selectLastEvents()
{
    if (m_delegate)
        m_delegate->selectLastEvents();
    validateItems();
}

void LMEventDetailsView::skipToPreviousEvent()
{
    if (m_delegate)
        m_delegate->skipToPreviousEvent();
    // Another event can change both what the buttons allow and the header, and the header is only
    // fetched in paintEvent, so a repaint is requested too.
    validateItems();
    update();
}

void LMEventDetailsView::skipToNextEvent()
{
    if (m_delegate)
        m_delegate->skipToNextEvent();
    validateItems();
    update();
}

void LMEventDetailsView::paintEvent(QPaintEvent *event)
{
    LMDarkGradientView::paintEvent(event);
    const QVariantMap header = m_dataSource ? m_dataSource->headerForEventDetailView(this) : QVariantMap();
    const QRectF bounds = rect();
    // The group holds the header measured last, so an unchanged one skips this pass. An empty
    // header is stored as well, which means that the same title coming back later is measured
    // again. The scratch image only gives the measuring pass a painter; measuring is switched off
    // again before the real drawing below.
    if (header != m_group->group()) {
        // Measured apart: only the width it takes is wanted now.
        m_group->setGroup(header);
        QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
        QPainter measure(&scratch);
        m_group->setMeasureOnly(true);
        m_group->drawInFrame(measure, bounds, *this);
        m_group->setMeasureOnly(false);
    }
    if (header.isEmpty()) {
        // Clearing the rectangle stops a press from hitting a header that is no longer shown.
        m_headerRect = QRectF();
        return;
    }
    const qreal width = m_group->usedRect().width();
    // A header 200 wide in a bar of 800 by 44 starts at x 300 and y 4.5.
    m_headerRect = QRectF(bounds.x() + bounds.width() / 2 - width / 2, bounds.y() + bounds.height() / 2 - kHeaderHeightEventDetailsView / 2,
                          width, kHeaderHeightEventDetailsView);
    QPainter painter(this);
    m_group->drawInFrame(painter, m_headerRect, *this);
}

void LMEventDetailsView::mousePressEvent(QMouseEvent *event)
{
    // A single left press is enough to call the delegate. The press is used up even when no
    // delegate is set, so the base class does not see it.
    if (event->button() == Qt::LeftButton && m_headerRect.contains(event->position())) {
        if (m_delegate)
            m_delegate->doubleClickedHeaderForEventDetailView(this);
        return;
    }
    LMDarkGradientView::mousePressEvent(event);
}

void LMEventDetailsView::showEvent(QShowEvent *event)
{
    LMDarkGradientView::showEvent(event);
    // The data source's answers may have changed while the bar was hidden.
    validateItems();
}

void LMEventDetailsView::resizeEvent(QResizeEvent *event)
{
    LMDarkGradientView::resizeEvent(event);
    layoutButtons();
}

void LMEventDetailsView::layoutButtons()
{
    const QSize back = m_selectLastEventsButton->sizeHint();
    const QSize previous = m_skipToPreviousEventButton->sizeHint();
    const QSize next = m_skipToNextEventButton->sizeHint();
    m_selectLastEventsButton->setGeometry(kButtonMargin, (height() - back.height()) / 2, back.width(), back.height());
    // The right-hand pair is placed from the edge inwards: in a bar 800 wide with buttons 30 wide,
    // the next button starts at 762 and the previous one at 728.
    const int nextX = width() - kButtonMargin - next.width();
    m_skipToNextEventButton->setGeometry(nextX, (height() - next.height()) / 2, next.width(), next.height());
    m_skipToPreviousEventButton->setGeometry(nextX - kButtonSpacing - previous.width(), (height() - previous.height()) / 2,
                                             previous.width(), previous.height());
}
