#pragma once

#include <QAbstractButton>
#include <QImage>

// A borderless image button that reacts only over its image's horizontal
// extent; it shows its alternate image while pressed and does not dim its
// image when disabled. Main thread only.
class LMImageButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit LMImageButton(QWidget *parent = nullptr);

    void setImage(const QImage &image);
    QImage image() const { return m_image; }
    void setAlternateImage(const QImage &image);
    QImage alternateImage() const { return m_alternateImage; }
    // Only the horizontal part counts: left, right, or centred otherwise.
    void setAlignment(Qt::Alignment alignment);
    Qt::Alignment alignment() const { return m_alignment; }

    // The horizontal extent that takes clicks: start and width.
    std::pair<qreal, qreal> imageExtent() const;
    QSize sizeHint() const override;

protected:
    bool hitButton(const QPoint &pos) const override;
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
    QImage m_alternateImage;
    Qt::Alignment m_alignment = Qt::AlignHCenter;
};
