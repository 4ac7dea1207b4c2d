/*
 * Shows one picture by letting a print, set as delegate, paint it over the whole widget with the
 * stored flags and print info.
 */
#include "model/printing/LMPrintPreview.h"

#include "model/printing/LMPrint.h"

#include <QPainter>

LMPrintPreview::LMPrintPreview(const QImage &image, const QSize &size, LMPrintInfoPtr printInfo, QWidget *parent)
    : QWidget(parent), m_image(image), m_printInfo(std::move(printInfo))
{
    resize(size);
}

QVariantMap LMPrintPreview::userInfo() const
{
    QVariantMap info = m_flags;
    // Inserted after the flags, so the print info wins over a flag with the same key.
    if (m_printInfo)
        info.insert(LMPrintDrawPrintInfoKey, QVariant::fromValue(m_printInfo));
    return info;
}

void LMPrintPreview::paintEvent(QPaintEvent *)
{
    // Nothing is painted until a delegate is set.
    if (!m_delegate || m_image.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    m_delegate->drawImage(painter, m_image, QRectF(rect()), QRectF(m_image.rect()),
                          m_printInfo ? m_printInfo->printOperation() : LMPrintOperationFit, userInfo());
}
