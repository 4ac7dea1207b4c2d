#pragma once

#include "designer/BRDElement.h"

#include <QString>

class BRDPrintElement;

// Where the lab trims a printed side, in millimetres in the side's frame
// (origin top-left, y downwards, so top is the smaller y).
struct LMCutRect
{
    float left = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    float top = 0.0f;

    float width() const { return right - left; }
    float height() const { return bottom - top; }
    bool operator==(const LMCutRect &other) const = default;
};

// "top=%f bottom=%f left=%f right=%f", for logs.
QString LMStringFromCutRect(const LMCutRect &rect);

// A trimmed region of a printed side (cut_area). Everything it knows lives in
// its attributes: the cut type by tag name and the four distances of the cut
// lines from the side's edges. Never content: it always counts as empty.
class BRDCutAreaElement : public BRDElement
{
public:
    static std::shared_ptr<BRDCutAreaElement> create();
    BRDElementPtr copy() const override;
    QString archiveClassName() const override { return QStringLiteral("BRDCutAreaElement"); }

    // Distances in millimetres; a missing attribute reads 0.
    float leftDistance() const;
    float rightDistance() const;
    float topDistance() const;
    float bottomDistance() const;

    // 1 cover_front, 2 cover_back, 3 cover_spine, 4 inner_left, 5 inner_right, 0 none.
    int cutType() const;
    void setCutType(int type);

    LMCutRect cutRectForPrintElement(const BRDElement &printElement) const;
    // Halved on double-sided sides; the covers stop at the spine's edges.
    LMCutRect cutRectForPrintElement(const BRDElement &printElement, const BRDElement *spineCutArea) const;

    bool isEmpty() const override { return true; }
    QString descriptionWithLevel(int level) const override;

protected:
    BRDCutAreaElement();
};
