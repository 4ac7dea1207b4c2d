#pragma once

#include "prints/LMPrintImageViewCell.h"

// A picture on an index page: drawn as its print from the 180-pixel
// preview, with no paper-type mark, and with a paper border only where the
// whole picture is fitted in (the print cell draws it the other way round).
class LMPrintIndexImageViewCell : public LMPrintImageViewCell
{
public:
    QImage printImageForImage(const QImage &image) const override;
    bool drawPaperType() const override { return false; }
    bool drawPaperBorder() const override;
};
