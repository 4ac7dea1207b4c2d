#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

// A panel filled with a colour or an image, with an optional two-tone border.
// The setters do not redraw. Main thread only.
class BRBackgroundView : public QWidget
{
    Q_OBJECT
public:
    explicit BRBackgroundView(QWidget *parent = nullptr);

    void setDrawsBorder(bool draws) { m_drawsBorder = draws; }
    bool drawsBorder() const { return m_drawsBorder; }
    bool isOpaque() const { return m_opaque; }
    void setIsOpaque(bool opaque);
    void setBackgroundColor(const QColor &color) { m_backgroundColor = color; }
    QColor backgroundColor() const { return m_backgroundColor; }
    // An image wins over the colour.
    void setBackgroundImage(const QImage &image) { m_image = image; }

    static QColor borderLightColor();
    static QColor borderShadowColor();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_backgroundColor = QColor::fromRgbF(0.7, 0.7, 0.7);
    QImage m_image;
    bool m_drawsBorder = false;
    bool m_opaque = false;
};
