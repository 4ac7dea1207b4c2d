#pragma once

#include <QImage>
#include <QList>
#include <QSize>
#include <QStringList>

// What the capture sheet's picture is made of: the camera picture through one
// of nine effects of the current bank, all nine of a bank as a labelled 3 by 3
// grid, or a still picture. Inputs are set one by one; the output is drawn on
// request. Main thread only (the drawing itself is reentrant).
class LMCaptureComposition
{
public:
    static constexpr int GridEffect = 0;
    static constexpr int NaturalEffect = 5;
    static constexpr int StillEffect = 10;
    static constexpr int BankCount = 2;

    void setEffectIndex(int index) { m_effectIndex = index; }
    int effectIndex() const { return m_effectIndex; }
    // 0 or 1.
    void setBankIndex(int index) { m_bankIndex = qBound(0, index, BankCount - 1); }
    int bankIndex() const { return m_bankIndex; }
    // One list of nine labels for each bank, top left first.
    void setEffectLabels(const QList<QStringList> &labels) { m_labels = labels; }
    QList<QStringList> effectLabels() const { return m_labels; }
    void setStillImage(const QImage &image) { m_still = image; }
    QImage stillImage() const { return m_still; }
    void setAspect(int width, int height);
    int aspectWidth() const { return m_aspectWidth; }
    int aspectHeight() const { return m_aspectHeight; }
    // The newest camera picture; null until video arrives.
    void setVideoImage(const QImage &image) { m_video = image; }
    QImage videoImage() const { return m_video; }

    // The rendered picture: at the camera picture's own resolution cut to the
    // aspect, or, with a target size, scaled to fit it first (cheaper for the
    // screen). Null when there is nothing to show.
    QImage image(QSize target = QSize()) const;

    // The picture cut to the aspect around its centre.
    static QImage cropToAspect(const QImage &image, int aspectWidth, int aspectHeight);
    // effect 1 to 9 of bank 0 or 1 applied to frame (RGB32); 5 answers the frame.
    static QImage applyEffect(const QImage &frame, int bank, int effect);
    // The nine effects of a bank side by side on a frame of the output's size.
    static QImage drawGrid(const QImage &frame, int bank, const QStringList &labels);

private:
    int m_effectIndex = NaturalEffect;
    int m_bankIndex = 0;
    QList<QStringList> m_labels;
    QImage m_still;
    int m_aspectWidth = 4;
    int m_aspectHeight = 3;
    QImage m_video;
};
