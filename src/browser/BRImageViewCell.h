#pragma once

#include <functional>
#include <memory>

#include <QHash>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QStaticText>
#include <QString>
#include <vector>

#include "browser/LMInfo.h"

class BRImage;
class BRImageView;
class QMouseEvent;
class QPainter;

// One picture of a grid: its image, the preview it draws with and its caption
// strings, formatted once. Made lazily by the grid; main thread only.
class BRImageViewCell : public LMInfo
{
public:
    virtual ~BRImageViewCell() = default;

    // A new picture drops the preview and the caption strings.
    virtual void setImage(std::shared_ptr<BRImage> image);
    const std::shared_ptr<BRImage> &image() const { return m_image; }

    virtual QString stringOfCaption();
    virtual QString stringOfDate();
    QString stringOfRating();
    QString stringOfKeywords();

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    void setEditing(bool editing) { m_editing = editing; }
    bool isEditing() const { return m_editing; }

    QRectF imageFrame() const { return m_imageFrame; }
    void setImageFrame(const QRectF &frame) { m_imageFrame = frame; }
    QRectF contentFrame() const { return m_contentFrame; }
    void setContentFrame(const QRectF &frame) { m_contentFrame = frame; }

    const QImage &representation() const { return m_representation; }
    void setRepresentation(const QImage &preview) { m_representation = preview; }
    // Pixel size of the preview asked for last (180, 400, 1200; 0 for none).
    int representationPixelSize() const { return m_size; }
    void setRepresentationPixelSize(int size) { m_size = size; }
    // Gives the preview and the laid-out caption back (the cell went far off screen).
    void dropPreview();

    // The facts of the picture for the information panel; none without a local file.
    std::optional<QVariantMap> userInfoForObject() override;
    // Whether the cell takes a click on its picture itself; the base cell never does.
    virtual bool trackMouse(QMouseEvent *, const QRectF &, BRImageView &) { return false; }

    // The caption block and picture, drawn in frame (view coordinates).
    virtual void drawInFrame(QPainter &painter, const QRectF &frame, const BRImageView &view);
    static void drawBlankImageInFrame(QPainter &painter, const QRectF &frame, const BRImageView &view);

protected:
    // Hooks for kinds of the cell.
    virtual bool drawsBorder() const { return true; }
    virtual QSizeF sizeForImage(const QSizeF &size, const QImage &) const { return size; }
    virtual QRectF imageRectForImage(const QRectF &rect, const QImage &) const { return rect; }
    virtual void drawImage(QPainter &painter, const QImage &preview, const QRectF &rect, const QRectF &source);
    QString cachedString(const QString &key, const std::function<QString()> &make, bool cacheEmpty);
    // The lines of text (split at line breaks), each elided to width, laid
    // out once for a text, width and type size: laying text out on every
    // frame costs more than drawing the pictures.
    const std::vector<QStaticText> &laidOutLines(const QString &text, const QFont &font, qreal width);
    bool isLaidOut(const QString &text, const QFont &font, qreal width) const;

private:
    QString captionText(const BRImageView &view);

    std::shared_ptr<BRImage> m_image;
    bool m_selected = false;
    bool m_editing = false;
    QRectF m_imageFrame;
    QRectF m_contentFrame;
    QHash<QString, QString> m_strings;
    QImage m_representation;
    int m_size = 0;
    std::vector<QStaticText> m_captionLines;
    QString m_captionLaidOut;
    qreal m_captionWidth = -1;
    int m_captionPixelSize = 0;
};
