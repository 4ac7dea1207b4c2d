#pragma once

#include "designer/BRDElement.h"

#include <memory>

class BRBook;
class BRDView;
class BRBookProduct;
class BRProduct;
class LMQuilletChoosers;
class QuilletController;

// What the automatic layout designer and auto fill need of the photo book
// editor that hosts them: its book, its spread view with the selected
// printed side, its page index and product, its redisplays and its layout
// choosers. The book editor implements it; tests use a host over a real view.
class LMBookEditorHost
{
public:
    virtual ~LMBookEditorHost() = default;

    virtual std::shared_ptr<BRBook> book() const = 0;
    // The spread view; null while the editor shows none.
    virtual BRDView *bookView() const = 0;
    virtual BRDElementPtr selectedPrintDef() const = 0;
    virtual void selectPrintDef(const BRDElementPtr &printDefinition) = 0;
    virtual int indexOfPage() const = 0;
    virtual std::shared_ptr<BRProduct> currentProduct() const = 0;
    virtual void redisplaySpreadView() = 0;
    virtual void redisplayPageList() = 0;
    // The product shown in the editor's option popups.
    virtual void setOptionsProduct(const std::shared_ptr<BRBookProduct> &product) = 0;
    virtual LMQuilletChoosers &choosers() = 0;

    QuilletController &quilletControllerForPrintDef(const BRDElementPtr &printDefinition);
};
