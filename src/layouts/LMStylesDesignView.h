#pragma once

#include <memory>

class BRDElement;
class BRDPrintElement;
class BRDView;

// What the styles drawer needs of the product editor's design view: the
// view itself, its selected printed side and the two selection calls.
class LMStylesDesignView
{
public:
    virtual ~LMStylesDesignView() = default;
    virtual BRDView *designView() = 0;
    virtual std::shared_ptr<BRDPrintElement> selectedPrintDef() const = 0;
    // Nothing selects no side.
    virtual void selectPrintDef(const std::shared_ptr<BRDElement> &printDef) = 0;
    // Selects the side's first direct text or picture frame child.
    virtual void selectElementInDef(const std::shared_ptr<BRDElement> &printDef) = 0;
};
