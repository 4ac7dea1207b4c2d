#pragma once

#include <QComboBox>
#include <QImage>

// A pop-up button drawn in three slices from the edition's "ui_select_*"
// images; it shows the chosen item's title, or its image scaled to fit.
// Main thread only.
class LMPopUpButton : public QComboBox
{
    Q_OBJECT
public:
    explicit LMPopUpButton(QWidget *parent = nullptr);

    virtual QImage leftImage() const;
    virtual QImage middleImage() const;
    virtual QImage rightImage() const;

    // Where an item image of size imageSize is drawn within the image rectangle.
    static QRectF interiorImageRect(const QRect &imageRect, const QSize &imageSize);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The width at which every item's title is drawn whole when chosen.
    int widthForWholeTitles() const;
    // Where the chosen item's title is drawn.
    QRect titleRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRect imageRectForBounds() const;
};
