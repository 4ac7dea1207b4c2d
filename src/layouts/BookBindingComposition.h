#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QRectF>
#include <QSize>
#include <QString>

#include <functional>

// One binding picture as it lands in a composed image: placed, mirrored and
// with its shadow values, all by value. Filling and placing read the book and
// the view, which belong to the main thread; what is left, the scaling and
// the blur, is the slow part and needs neither, so it may run on a worker.
struct BookBindingPlacedPicture
{
    QImage image;
    // A picture that is itself slow to make (the cover rendered and wrapped
    // for "virtual:cover") comes as its maker instead, which holds copies of
    // everything it reads and runs where the composition is painted.
    std::function<QImage()> makeImage;
    QRectF target;
    QRectF source;
    QPainter::CompositionMode operation = QPainter::CompositionMode_SourceOver;
    double opacity = 1.0;
    bool shadow = false;
    QSizeF shadowOffset{2.0, -2.0};
    double shadowBlur = 4.0;
    double shadowOpacity = 1.0 / 3.0;
    double pixelsPerMM = 0.0;
    bool hidden = false;
    bool marked = false;
    QColor markColour;
    bool coverImage = false;
};

// Everything one composed image of the cache is made of.
struct BookBindingComposition
{
    enum class Tint { None, PrintElement, OtherElement };

    QString key;
    QSize size;
    // Whose views redraw when it arrives.
    QString bookName;
    QString viewClassName;
    // The controller's flush count when it was planned: a flush since then
    // that matches the key makes it stale.
    quint64 generation = 0;
    QList<BookBindingPlacedPicture> pictures;
    // The cache-marking switch: the element's kind picks the colour.
    Tint tint = Tint::None;
};

namespace bookbinding {

// Draws a placed picture: under its shadow when it has one, then the
// diagnostic frame when its location is marked. Any thread.
void paintPlacedPicture(QPainter &painter, const BookBindingPlacedPicture &picture);
// The dashed diagnostic frame of a placed picture.
void markPlacedPicture(QPainter &painter, const QRectF &rect, const QColor &colour, bool coverImage);
// The composed image: transparent, of the composition's size, every picture
// drawn in order. Null when the image cannot be allocated. Any thread.
QImage composeBindingImage(const BookBindingComposition &composition);

} // namespace bookbinding
