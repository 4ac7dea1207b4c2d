#pragma once

#include "designer/BRDPhotoElement.h"

class QPainter;

// A mask (code 32): a picture of the application's data laid over a design or
// into a picture frame to shape it. Its picture comes from its attribute
// "file"; setting it keeps size, centre and the frame's zoom; it ignores the
// photo zoom and is never empty.
class BRDMaskElement : public BRDPhotoElement
{
public:
    static std::shared_ptr<BRDMaskElement> create();
    BRDElementPtr copy() const override;
    QString archiveClassName() const override { return QStringLiteral("BRDMaskElement"); }

    void readAttributes() override;
    void setPhotoZoom(float zoom) override;
    bool isEmpty() const override { return false; }
    // Draws the mask picture into the drawing rectangle; main thread.
    void draw(QPainter &painter);

protected:
    BRDMaskElement();
    bool defaultResetsOnNewPath() const override { return false; }
};
