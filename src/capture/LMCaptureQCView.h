#pragma once

#include <QElapsedTimer>
#include <QWidget>

#include "capture/LMCaptureComposition.h"

class LMVideoSource;

// The capture sheet's picture: the composition drawn to fit the view, redrawn
// whenever the video source has a new frame (the newest wins). At the grid a
// click chooses the effect under the mouse. Main thread only.
class LMCaptureQCView : public QWidget
{
    Q_OBJECT
public:
    explicit LMCaptureQCView(QWidget *parent = nullptr);
    ~LMCaptureQCView() override;

    // Not owned; frames are taken from it while rendering.
    void setVideoSource(LMVideoSource *source);
    void startRendering();
    void stopRendering();
    bool isRendering() const { return m_rendering; }

    int effectIndex() const { return m_composition.effectIndex(); }
    // Remembers the current effect as the previous one, except a still picture.
    void setEffectIndex(int index);
    int bankIndex() const { return m_composition.bankIndex(); }
    // Sets the bank and shows its grid.
    void setBankIndex(int index);
    int previousEffectIndex() const { return m_previousEffectIndex; }
    void setPreviousEffectIndex(int index) { m_previousEffectIndex = index; }
    bool mouseSensitive() const { return m_mouseSensitive; }
    void setMouseSensitive(bool on) { m_mouseSensitive = on; }

    LMCaptureComposition &composition() { return m_composition; }
    // Takes the source's newest frame into the composition; whether there is video.
    bool pullFrame();
    bool hasVideo() const { return !m_composition.videoImage().isNull(); }
    // The composition's output at full resolution (what a shot keeps).
    QImage renderedImage() const { return m_composition.image(); }
    // The effect of the grid cell under a point of the view (1 to 9).
    static int gridEffectAt(QPointF point, QSizeF size);

    // Frames drawn per second and the share of that time spent drawing, since the last call.
    void takeStatistics(double *framesPerSecond, double *loadPercent);

signals:
    void effectIndexChanged(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void frameArrived();

    LMCaptureComposition m_composition;
    LMVideoSource *m_source = nullptr;
    bool m_rendering = false;
    int m_previousEffectIndex = 0;
    bool m_mouseSensitive = true;
    int m_framesDrawn = 0;
    qint64 m_drawingNs = 0;
    QElapsedTimer m_statisticsClock;
};
