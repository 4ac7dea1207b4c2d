/*
 * Feeds the base cell's print making with the picture's mid-size preview whatever image is passed
 * in, null without a picture.
 */
#include "prints/LMPrintIndexImageViewCell.h"

#include "images/BRImage.h"

QImage LMPrintIndexImageViewCell::printImageForImage(const QImage &) const
{
    return image() ? image()->midImage() : QImage();
}

bool LMPrintIndexImageViewCell::drawPaperBorder() const
{
    const LMPrintPtr current = print();
    return current && current->printInfo() && current->printInfo()->printOperation() == LMPrintOperationFit;
}
