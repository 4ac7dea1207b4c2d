#pragma once

#include <QColor>
#include <QPointF>
#include <QString>

#include "chrome/LMButton.h"

// The tab of one product category: drawn from the edition's images
// "<name>.png" and "<name>_down.png" (selected), with a centred label.
// Main thread only.
class BRMainTabButton : public LMButton
{
    Q_OBJECT
public:
    static constexpr int DefaultFontSize = 11;

    explicit BRMainTabButton(QWidget *parent = nullptr);

    void setImageName(const QString &name) { m_imageName = name; }
    QString imageName() const { return m_imageName; }
    void setBold(bool bold);
    bool isBold() const { return m_bold; }
    // 0 or below draws at DefaultFontSize.
    void setFontSize(int size);
    int fontSize() const { return m_fontSize; }
    void setColor(const QColor &color);
    QColor color() const { return m_color; }
    void setActive(bool active);
    bool isActive() const { return m_active; }
    void setHideLabel(bool hide) { m_hideLabel = hide; }
    bool hideLabel() const { return m_hideLabel; }
    // Only y is used: it moves the label down.
    void setOffsetPoint(const QPointF &offset) { m_offsetPoint = offset; }
    QPointF offsetPoint() const { return m_offsetPoint; }

    // The image file drawn in the current state.
    QString currentImageFileName() const;
    // The label font in effect.
    QFont labelFont() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void drawFallbackTab(QPainter &painter) const;

    QString m_imageName;
    bool m_active = false;
    QPointF m_offsetPoint;
    QColor m_color = Qt::gray;
    bool m_bold = true;
    int m_fontSize = 0;
    bool m_hideLabel = false;
};
