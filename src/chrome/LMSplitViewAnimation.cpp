/*
 * Drives an animated pane resize: a linear time line feeds setCurrentProgress(), which sets
 * interpolated frames and has the split view lay out and repaint, and its end calls
 * LMSplitView::animationDidEnd().
 */
#include "chrome/LMSplitViewAnimation.h"

#include <QEasingCurve>
#include <QTimeLine>

#include "chrome/LMSplitView.h"

namespace {
QRect interpolated(const QRect &from, const QRect &to, qreal progress)
{
    auto mix = [progress](int a, int b) { return a + qRound((b - a) * progress); };
    return QRect(mix(from.x(), to.x()), mix(from.y(), to.y()), mix(from.width(), to.width()),
                 mix(from.height(), to.height()));
}
} // namespace

LMSplitViewAnimation::LMSplitViewAnimation(LMSplitView *splitView, QList<Record> records)
    : QObject(splitView)
    , m_splitView(splitView)
    , m_records(std::move(records))
    , m_timeLine(new QTimeLine(DurationMs, this))
{
    m_timeLine->setEasingCurve(QEasingCurve::Linear);
    // 1000 / 20 gives a step every 50 ms, about six over the 300 ms duration.
    m_timeLine->setUpdateInterval(1000 / FramesPerSecond);
    connect(m_timeLine, &QTimeLine::valueChanged, this, &LMSplitViewAnimation::setCurrentProgress);
    connect(m_timeLine, &QTimeLine::finished, m_splitView, &LMSplitView::animationDidEnd);
}

LMSplitViewAnimation::~LMSplitViewAnimation() = default;

void LMSplitViewAnimation::start()
{
    m_timeLine->start();
}

void LMSplitViewAnimation::stop()
{
    // Disconnected before stopping, so a discarded animation can neither move panes nor report its
    // end.
    m_timeLine->disconnect(this);
    m_timeLine->disconnect(m_splitView);
    m_timeLine->stop();
}

bool LMSplitViewAnimation::isAnimating() const
{
    return m_timeLine->state() == QTimeLine::Running;
}

void LMSplitViewAnimation::setCurrentProgress(qreal progress)
{
    for (const Record &record : std::as_const(m_records))
        if (record.target)
            record.target->setGeometry(interpolated(record.startFrame, record.endFrame, progress));
    // Fits the interpolated lengths to the view; while the time line runs, this pass leaves the
    // saved frames alone.
    m_splitView->adjustSubviews();
    m_splitView->repaint();
}
