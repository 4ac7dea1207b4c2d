/*
 * Holds the print settings of one picture and converts its offset between a fraction per axis and
 * pixels. Sizes come from the attached format, and the size getters answer zero without one, while
 * the cut type, offset and description live in the user info map. The offset methods all end in
 * the two static overloads that take a maximum size; these bring both sizes into a landscape frame
 * and then treat each axis separately.
 */
#include "model/printing/LMPrintInfo.h"

#include "helpers/LMLocalizedString.h"
#include "model/printing/LMPrintGeometry.h"
#include "platform/Format.h"

#include <QImage>

#include <algorithm>

namespace {

// Steps 1 and 2 of both offset conversions: a zero maximum counts as (1, 1),
// and a portrait maximum swaps both sizes into the landscape frame.
void toLandscapeFrame(QSizeF &size, QSizeF &maxSize)
{
    // Replacing the zero size first keeps the division below from becoming 0 / 0.
    if (maxSize.isNull())
        maxSize = QSizeF(1, 1);
    // The maximum alone decides the turn and the size follows it whatever its own shape, so the
    // axes stay paired: 1200 x 1800 with a size of 1000 x 1500 becomes 1800 x 1200 with 1500 x
    // 1000. A square maximum is left as it is.
    if (maxSize.width() / maxSize.height() < 1) {
        maxSize.transpose();
        size.transpose();
    }
}

double offsetForAxis(double maximum, double size, double percentage)
{
    if (percentage == 0)
        return 0;
    // The result is the percentage of half the slack: 1800, 1200 and 0.5 give 300 * 0.5 = 150. A
    // size larger than the maximum makes the slack negative and so turns the sign.
    return (maximum - size) * 0.5 / 50 * (percentage * 50);
}

double percentageForAxis(double maximum, double size, double offset)
{
    if (offset == 0)
        return 0;
    // Inverse of offsetForAxis: an offset of 150 with 1800 and 1200 gives 150 / 300 = 0.5.
    const double half = (maximum - size) * 0.5;
    // Without slack there is nothing to divide by, so the offset itself is clamped and 40 becomes
    // 1. An offset beyond the slack is limited as well: 450 / 300 comes back as 1.
    return std::clamp(half == 0 ? offset : offset / half, -1.0, 1.0);
}

QSizeF imageSize(const QImage *image)
{
    // The zero size of a missing picture later counts as (1, 1) in toLandscapeFrame.
    return image ? QSizeF(image->size()) : QSizeF(0, 0);
}

} // namespace

LMPrintInfo::LMPrintInfo(const QString &name, LMPrintProductPtr product, int operation, const QVariantMap &userInfo)
    : m_name(name), m_userInfo(userInfo), m_product(std::move(product)), m_printOperation(operation)
{
}

LMPrintInfoPtr LMPrintInfo::printInfoWithName(const QString &name, const LMPrintProductPtr &product, int operation,
                                              const QVariantMap &userInfo)
{
    return std::make_shared<LMPrintInfo>(name, product, operation, userInfo);
}

LMPrintInfoPtr LMPrintInfo::copy() const
{
    // Both print infos go on sharing the same format object; name, operation and user info can
    // then change in one without touching the other.
    return std::make_shared<LMPrintInfo>(*this);
}

QString LMPrintInfo::identifier() const
{
    return m_product ? m_product->identifier() : QString();
}

int LMPrintInfo::cutType() const
{
    // A missing or non-numeric option reads as 0.
    return m_userInfo.value(LMPrintInfoOptionKey).toInt();
}

QPointF LMPrintInfo::offsetPercentage() const
{
    return m_userInfo.value(LMPrintInfoOffsetKey, QPointF(0, 0)).toPointF();
}

void LMPrintInfo::setOffsetPercentage(const QPointF &percentage)
{
    m_userInfo.insert(LMPrintInfoOffsetKey, percentage);
}

QSizeF LMPrintInfo::sizeInMillimeter() const
{
    return m_product ? m_product->sizeInMillimeter() : QSizeF(0, 0);
}

float LMPrintInfo::dotsPerMillimeter() const
{
    return m_product ? m_product->dotsPerMillimeter() : 0.0f;
}

QSizeF LMPrintInfo::sizeInPixel() const
{
    return m_product ? m_product->sizeInPixel() : QSizeF(0, 0);
}

QSizeF LMPrintInfo::minSizeInMillimeter() const
{
    const QSizeF size = sizeInMillimeter();
    const float minimum = m_product ? m_product->minWidthInMillimeter() : 0.0f;
    return QSizeF(minimum > 0 ? minimum : size.width(), size.height());
}

QSizeF LMPrintInfo::maxSizeInMillimeter() const
{
    const QSizeF size = sizeInMillimeter();
    const float maximum = m_product ? m_product->maxWidthInMillimeter() : 0.0f;
    return QSizeF(maximum > 0 ? maximum : size.width(), size.height());
}

QSizeF LMPrintInfo::sizeInPixelForMillimeter(const QSizeF &millimetres) const
{
    const float dots = dotsPerMillimeter();
    // Uses the same float arithmetic as LMPrintProduct::sizeInPixel, so minSize() and maxSize()
    // agree with it for a format without a variable range.
    return QSizeF(float(millimetres.width()) * dots, float(millimetres.height()) * dots);
}

QSizeF LMPrintInfo::minSize() const
{
    return sizeInPixelForMillimeter(minSizeInMillimeter());
}

QSizeF LMPrintInfo::maxSize() const
{
    return sizeInPixelForMillimeter(maxSizeInMillimeter());
}

int LMPrintInfo::orientation() const
{
    const QSizeF pixels = sizeInPixel();
    // A square format and a missing one (0 by 0) both give 1.
    return pixels.width() > pixels.height() ? 0 : 1;
}

QString LMPrintInfo::description() const
{
    return platform::format(
        "%@: %@\n\t sizeInMillimeter=%@;\n\t dotsPerMillimeter=%f\n\t sizeInPixel=%@\n\t minSize=%@\n\t maxSize=%@\n\t userInfo=%@",
        QStringLiteral("LMPrintInfo"), identifier(), LMSizeDescription(sizeInMillimeter()), double(dotsPerMillimeter()),
        LMSizeDescription(sizeInPixel()), LMSizeDescription(minSize()), LMSizeDescription(maxSize()), QVariant(m_userInfo));
}

QString LMPrintInfo::localizedDescription() const
{
    return LMLocalizedString(m_userInfo.value(LMPrintInfoDescriptionKey).toString());
}

QPointF LMPrintInfo::offsetPercentage(const QPointF &offset, const QSizeF &size, const QImage *image) const
{
    return offsetPercentage(offset, size, imageSize(image));
}

QPointF LMPrintInfo::offsetPoint(const QPointF &percentage, const QSizeF &size, const QImage *image) const
{
    return offsetPoint(percentage, size, imageSize(image));
}

QPointF LMPrintInfo::offsetPointWithSize(const QSizeF &size, const QImage *image) const
{
    return offsetPoint(offsetPercentage(), size, image);
}

QPointF LMPrintInfo::offsetPointWithSize(const QSizeF &size, const QSizeF &maxSize) const
{
    return offsetPoint(offsetPercentage(), size, maxSize);
}

QPointF LMPrintInfo::offsetPoint(const QPointF &percentage, const QSizeF &size, const QSizeF &maxSize)
{
    // Copies are needed because toLandscapeFrame changes its arguments. The percentage is not
    // swapped, so x belongs to the longer side of the maximum.
    QSizeF s = size, m = maxSize;
    toLandscapeFrame(s, m);
    return QPointF(offsetForAxis(m.width(), s.width(), percentage.x()),
                   offsetForAxis(m.height(), s.height(), percentage.y()));
}

QPointF LMPrintInfo::offsetPercentage(const QPointF &offset, const QSizeF &size, const QSizeF &maxSize)
{
    QSizeF s = size, m = maxSize;
    toLandscapeFrame(s, m);
    return QPointF(percentageForAxis(m.width(), s.width(), offset.x()),
                   percentageForAxis(m.height(), s.height(), offset.y()));
}
