#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

class QTimeLine;
class LMSplitView;

// Moves panes of a split view to their end frames, linearly, and re-lays out
// and redraws the split view at every step. Main thread only.
class LMSplitViewAnimation : public QObject
{
    Q_OBJECT
public:
    struct Record
    {
        QPointer<QWidget> target;
        QRect startFrame;
        QRect endFrame;
    };

    static constexpr int DurationMs = 300;
    static constexpr int FramesPerSecond = 20;

    LMSplitViewAnimation(LMSplitView *splitView, QList<Record> records);
    ~LMSplitViewAnimation() override;

    void start();
    void stop();
    bool isAnimating() const;
    QList<Record> records() const { return m_records; }
    void setCurrentProgress(qreal progress);

private:
    LMSplitView *m_splitView;
    QList<Record> m_records;
    QTimeLine *m_timeLine;
};
