/*
 * Draws one picture of a grid with its caption lines, and keeps between frames what that drawing
 * needs: the preview, the caption strings and the laid-out text. A draw fits the preview into the
 * frame, records the content and image frames for later readers, then builds the caption from the
 * strings the view's switches ask for. The strings last until a different image is set, while the
 * laid-out lines go together with the preview. The blank picture and the broken mark use no cell
 * state.
 */
#include "browser/BRImageViewCell.h"

#include <algorithm>

#include <QPainter>
#include <QPainterPath>

#include "browser/BRImageView.h"
#include "helpers/LMExtensions.h"
#include "helpers/LMLocalizedString.h"
#include "images/BRImage.h"

namespace {

const QString kDateKey = QStringLiteral("Date");
const QString kRatingKey = QStringLiteral("Rating");
const QString kKeywordsKey = QStringLiteral("Keywords");
constexpr qreal kCaptionGap = 10;
constexpr qreal kRingWidth = 4;

} // namespace

// Images are compared by pointer, so another object for the same file counts as new, while setting
// the same object again keeps the preview and the strings.
void BRImageViewCell::setImage(std::shared_ptr<BRImage> image)
{
    if (image == m_image)
        return;
    m_image = std::move(image);
    m_strings.clear();
    dropPreview();
}

// A real change in either direction also ends editing; repeating the present state leaves editing
// alone.
void BRImageViewCell::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    m_editing = false;
}

// Runs make only when key is not stored yet. With cacheEmpty false an empty result is not kept, so
// a value that turns up later is still found; with true the empty result stands until setImage
// clears the strings.
QString BRImageViewCell::cachedString(const QString &key, const std::function<QString()> &make, bool cacheEmpty)
{
    if (auto it = m_strings.constFind(key); it != m_strings.constEnd())
        return *it;
    const QString value = make();
    if (!value.isEmpty() || cacheEmpty)
        m_strings.insert(key, value);
    return value;
}

QString BRImageViewCell::stringOfCaption()
{
    return cachedString(QStringLiteral("stringOfCaption"),
                        [this] { return m_image ? m_image->caption() : QString(); }, false);
}

QString BRImageViewCell::stringOfDate()
{
    return cachedString(QStringLiteral("stringOfDate"), [this] {
        const QVariant date = m_image ? m_image->attributes().value(kDateKey) : QVariant();
        return date.isValid() ? extensions::onlyDateString(date.toDate()) : QString();
    }, false);
}

QString BRImageViewCell::stringOfRating()
{
    return cachedString(QStringLiteral("stringOfRating"), [this] {
        const QVariant rating = m_image ? m_image->attributes().value(kRatingKey) : QVariant();
        if (!rating.isValid())
            return QString();
        // A rating of 3 looks up Ranking3. If the lookup hands back the key unchanged there is no
        // text for it, and the plain 3 is shown.
        const QString key = QStringLiteral("Ranking%1").arg(rating.toInt());
        const QString text = LMLocalizedString(key);
        return text == key ? rating.toString() : text;
    }, false);
}

// An empty result is kept here, unlike in the other strings, so a picture without keywords does
// not have its list joined again on each draw.
QString BRImageViewCell::stringOfKeywords()
{
    return cachedString(QStringLiteral("stringOfKewords"), [this] {
        return m_image ? m_image->attributes().value(kKeywordsKey).toStringList().join(QStringLiteral(", "))
                       : QString();
    }, true);
}

std::optional<QVariantMap> BRImageViewCell::userInfoForObject()
{
    // The local file, which a camera's picture may first have to be downloaded to.
    return m_image ? m_image->userInfoForPath(m_image->localPath()) : std::nullopt;
}

QString BRImageViewCell::captionText(const BRImageView &view)
{
    // An empty line adds no line feed, so the later lines move up.
    QString text;
    // The line feed depends on the text gathered so far, not on the line being added: an empty
    // caption before date D gives just D.
    auto append = [&text](const QString &line) {
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        text += line;
    };
    if (view.displaysImageCaptions())
        append(stringOfCaption());
    if (view.displaysImageDates())
        append(stringOfDate());
    if (view.displaysImageRatings())
        append(stringOfRating());
    if (view.displaysImageKeywords())
        append(stringOfKeywords());
    return text;
}

void BRImageViewCell::drawImage(QPainter &painter, const QImage &preview, const QRectF &rect, const QRectF &source)
{
    // Only a preview that can show through needs the white under it.
    if (preview.hasAlphaChannel())
        painter.fillRect(rect, Qt::white);
    painter.drawImage(rect, preview, source);
}

// Needs a preview that is not null, since its width and height are divisors below.
void BRImageViewCell::drawInFrame(QPainter &painter, const QRectF &frame, const BRImageView &view)
{
    const bool max = view.isMaxSize();
    const qreal s = view.imageSize();
    // The frame stands on the background the grid's pass has filled: filling
    // it again for every cell cost a fifth of each frame.

    const QImage &preview = m_representation;
    const qreal w = preview.width();
    const qreal h = preview.height();
    // The smaller ratio keeps the whole picture inside a square of side s: with s at 200, a 400 x
    // 300 preview gets 0.5 and becomes 200 x 150.
    qreal scale = std::min(s / w, s / h);
    // At the maximum size a picture lying the same way as the visible area may use its full long
    // side. With 1000 x 600 visible and s at 600, a 1200 x 800 preview gets min(0.83, 0.75) and
    // becomes 900 x 600 instead of 600 x 400.
    if (max) {
        const QRectF visible = view.visibleRect();
        if (w > h && visible.width() > visible.height())
            scale = std::min(visible.width() / w, s / h);
        else if (h > w && visible.height() > visible.width())
            scale = std::min(visible.height() / h, s / w);
    }
    const QSizeF size = sizeForImage(QSizeF(w * scale, h * scale), preview);

    // Counts the switches, not the strings, so cells with missing texts reserve the same height as
    // their neighbours.
    const int lines = int(view.displaysImageCaptions()) + int(view.displaysImageDates())
        + int(view.displaysImageRatings()) + int(view.displaysImageKeywords());
    // The caption font's metrics only where there are lines: index pages and
    // bare grids draw hundreds of cells without any.
    const qreal textHeight = lines > 0 ? lines * view.captionHeight() : 0;
    const bool standsOnCaptions = lines > 0 && !max;
    const qreal gap = standsOnCaptions ? kCaptionGap : 0;
    const qreal area = frame.height() - gap - textHeight;
    // 1.0 stands the picture on the gap above its caption, 0.5 centres it. In a frame 200 high
    // with 30 of text and a gap of 10 the area is 160, so a picture 100 high starts at 60.
    const qreal k = standsOnCaptions ? 1.0 : 0.5;
    const QRectF content(frame.x() + (frame.width() - size.width()) / 2, frame.y() + k * (area - size.height()),
                         size.width(), size.height());
    setContentFrame(content);
    // Border, ring and caption follow this rectangle, while the shadow and the preview fill
    // content; a kind of the cell can make the two differ.
    const QRectF imageRect = imageRectForImage(content, preview);

    if (view.drawsShadows() && !max)
        painter.fillRect(content.translated(0, 2).adjusted(-1, 0, 1, 1), QColor(0, 0, 0, 90));
    drawImage(painter, preview, content, QRectF(0, 0, w, h));
    setImageFrame(imageRect);

    if (view.drawsBordersAroundImages() && !max && drawsBorder()) {
        painter.setPen(QPen(view.borderColor(), 1));
        painter.setBrush(Qt::NoBrush);
        // The pen is centred on its path, so half a pixel outwards puts the line around the
        // picture rather than over its edge.
        painter.drawRect(imageRect.adjusted(-0.5, -0.5, 0.5, 0.5));
    }
    if (m_selected && !max) {
        const QPalette::ColorGroup group = view.hasFocus() ? QPalette::Active : QPalette::Inactive;
        QPainterPath ring;
        // The stroke of 4 is centred 4 outside the picture, so it covers 2 to 6 and leaves a gap
        // of 2.
        ring.addRoundedRect(imageRect.adjusted(-kRingWidth, -kRingWidth, kRingWidth, kRingWidth), 4, 4);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(view.palette().color(group, QPalette::Highlight), kRingWidth));
        painter.drawPath(ring);
        painter.restore();
    }
    if (lines > 0) {
        const QFont font = view.captionFont();
        const QString text = captionText(view);
        // Lines already laid out are drawn without asking the view. Otherwise it may refuse the
        // work for now, and the picture stands without text until a later draw is allowed it.
        if (!isLaidOut(text, font, imageRect.width()) && !view.mayLayOutCaptionInFrame(frame))
            return;
        const std::vector<QStaticText> &captionLines = laidOutLines(text, font, imageRect.width());
        painter.setFont(font);
        painter.setPen(view.captionColor());
        const qreal top = frame.bottom() - textHeight;
        for (std::size_t i = 0; i < captionLines.size(); ++i)
            painter.drawStaticText(QPointF(imageRect.x(), top + qreal(i) * view.captionHeight()), captionLines[i]);
    }
}

// Holds one layout at a time. The reference returned is to the cell's own lines, which the next
// new layout or dropPreview replaces.
const std::vector<QStaticText> &BRImageViewCell::laidOutLines(const QString &text, const QFont &font, qreal width)
{
    if (isLaidOut(text, font, width))
        return m_captionLines;
    m_captionLaidOut = text;
    m_captionWidth = width;
    m_captionPixelSize = font.pixelSize();
    m_captionLines.clear();
    const QFontMetricsF metrics(font);
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        QStaticText laidOut(metrics.elidedText(line, Qt::ElideRight, width));
        // Keeps markup characters in a caption as typed; it has to be set before the layout is
        // prepared.
        laidOut.setTextFormat(Qt::PlainText);
        laidOut.prepare(QTransform(), font);
        m_captionLines.push_back(std::move(laidOut));
    }
    return m_captionLines;
}

// Fonts are told apart by pixel size alone.
bool BRImageViewCell::isLaidOut(const QString &text, const QFont &font, qreal width) const
{
    return text == m_captionLaidOut && width == m_captionWidth && font.pixelSize() == m_captionPixelSize;
}

void BRImageViewCell::dropPreview()
{
    m_representation = QImage();
    m_size = 0;
    m_captionLines.clear();
    m_captionLaidOut.clear();
    // No picture has this width, so even an empty caption, which equals the cleared text, is laid
    // out again.
    m_captionWidth = -1;
}

void BRImageViewCell::drawBlankImageInFrame(QPainter &painter, const QRectF &frame, const BRImageView &view)
{
    const QImage blank = view.backgroundColorWhite() > 0.5f ? view.blankImageDark() : view.blankImageBright();
    painter.fillRect(frame, view.backgroundColor());
    if (blank.isNull())
        return;
    const qreal s = view.imageSize();
    const qreal w = blank.width();
    const qreal h = blank.height();
    // Fits the picture to the cell but at most doubles it: a 64 x 64 blank is 100 wide for an
    // image size of 100, and 128 for 300.
    const qreal side = std::min(2 * h, std::min(s / w, s / h) * h);
    const QRectF square(frame.center().x() - side / 2, frame.center().y() - side / 2, side, side);
    painter.drawImage(square, blank);
}

QImage BRImageViewCell::brokenMark(int side)
{
    // Greys that read on a dark grid and on a light one alike.
    const QColor paper(200, 200, 200);
    const QColor ink(118, 118, 118);
    const int w = std::max(8, side);
    const int h = w * 3 / 4;
    // The tear is cut out as transparency, so the format needs alpha; a new image's pixels are
    // undefined until filled.
    QImage mark(w, h, QImage::Format_ARGB32_Premultiplied);
    mark.fill(Qt::transparent);
    QPainter painter(&mark);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal inset = w * 0.04;
    const QRectF card(inset, inset, w - 2 * inset, h - 2 * inset);
    painter.setPen(Qt::NoPen);
    painter.setBrush(paper);
    painter.drawRoundedRect(card, w * 0.04, w * 0.04);
    // A mountain and a sun, as a picture has them.
    painter.setBrush(ink);
    painter.drawEllipse(QPointF(card.left() + card.width() * 0.2, card.top() + card.height() * 0.25), w * 0.06, w * 0.06);
    painter.drawPolygon(QPolygonF{QPointF(card.left() + card.width() * 0.06, card.bottom() - card.height() * 0.08),
                                  QPointF(card.left() + card.width() * 0.34, card.top() + card.height() * 0.4),
                                  QPointF(card.left() + card.width() * 0.62, card.bottom() - card.height() * 0.08)});
    painter.drawPolygon(QPolygonF{QPointF(card.left() + card.width() * 0.45, card.bottom() - card.height() * 0.08),
                                  QPointF(card.left() + card.width() * 0.72, card.top() + card.height() * 0.5),
                                  QPointF(card.right() - card.width() * 0.06, card.bottom() - card.height() * 0.08)});
    // Torn through from top to bottom.
    QPolygonF tear;
    const int teeth = 6;
    for (int i = 0; i <= teeth; ++i)
        tear << QPointF(card.center().x() + ((i % 2) ? w * 0.05 : -w * 0.05), card.top() + card.height() * i / teeth);
    // Clear mode erases whatever the pen passes over, so the tear must come after the card and the
    // shapes. The pen's width alone matters, at least 2 pixels.
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.setPen(QPen(Qt::transparent, std::max(2.0, w * 0.035)));
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(tear);
    return mark;
}
