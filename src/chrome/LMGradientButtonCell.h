#pragma once

#include <QImage>
#include <QRect>
#include <QString>

class QPainter;
class QWidget;

// Paints a button from three edition images (left end, stretched middle,
// right end) with a centred title or image over it. Main thread only.
class LMGradientButtonCell
{
public:
    static constexpr qreal TitlePointSize = 12;

    void setLeftImage(const QImage &image) { m_leftImage = image; }
    QImage leftImage() const { return m_leftImage; }
    void setMiddleImage(const QImage &image) { m_middleImage = image; }
    QImage middleImage() const { return m_middleImage; }
    void setRightImage(const QImage &image) { m_rightImage = image; }
    QImage rightImage() const { return m_rightImage; }
    // Regular (the default) or bold title.
    void setUseRegularFont(bool regular) { m_useRegularFont = regular; }
    bool useRegularFont() const { return m_useRegularFont; }

    // A highlighted button looks pressed unless it shows a menu.
    static bool looksPressed(bool highlighted, bool hasMenu) { return highlighted && !hasMenu; }
    // The three-slice bezel over bounds; pressed draws the images upside down, one point higher.
    static void drawGradientBezel(QPainter &painter, const QRect &bounds, const QImage &left,
                                  const QImage &middle, const QImage &right, bool pressed);
    // The three images' frames for bounds, left first (an end without image is empty).
    static QList<QRect> sliceRects(const QRect &bounds, const QSize &left, const QSize &middle,
                                   const QSize &right, bool pressed);

    void drawBezel(QPainter &painter, const QRect &bounds, bool highlighted, bool hasMenu) const;
    QFont titleFont() const;
    static QColor titleColor(bool enabled);
    // Title centred in bounds, or image centred (nudged when highlighted, faded when disabled).
    void drawInterior(QPainter &painter, const QRect &bounds, const QString &title, const QImage &image,
                      bool highlighted, bool enabled) const;

private:
    QImage m_leftImage;
    QImage m_middleImage;
    QImage m_rightImage;
    bool m_useRegularFont = true;
};
