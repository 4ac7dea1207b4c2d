#pragma once

#include <QObject>

#include <functional>
#include <memory>

#include "editors/LMBookPrintProtocol.h"

class LMBookCartItem;
class LMBookOrderHost;
class LMBookPrintController;

// The checks of the photo book editor's order button and the save question
// asked before a book leaves the editor: a book goes into the cart (its own
// copy) or, in editions without a cart, to the printer only when its texts
// can be printed, it has a picture, its changes are saved and the cart takes
// it. Every refusal is told in an alert; nothing changes then. Main thread.
class LMBookOrderChecks : public QObject, public LMBookPrintProtocol
{
    Q_OBJECT
public:
    // The main window's category the editor goes to after an order.
    static constexpr int CartCategory = 5;

    enum class Outcome {
        Stopped,     // a check refused or the user cancelled; the editor stays
        AddedToCart, // the cart holds a copy and the editor was left towards it
        Printing,    // the print dialog is open
        Nothing,     // no cart and no printing in this edition
    };

    // The host outlives this object.
    explicit LMBookOrderChecks(LMBookOrderHost *host, QObject *parent = nullptr);
    ~LMBookOrderChecks() override;

    // The order button.
    Outcome addToCart();
    // Asks "Save Photobook" for a modified book and saves it (the save panel
    // for a book never saved). True when the book is saved; false when the
    // user cancelled or the save failed (its error shown, if any).
    bool saveModifiedBook();
    // Leaving an edited cart item towards the cart: the save question for a
    // modified book, then the item gets a copy of the book. When the editor
    // cannot be left, the item keeps its old book. True when left.
    bool returnToCart(const std::shared_ptr<LMBookCartItem> &item);

    // The print run started by the order button has ended: its controller goes.
    void printOperationDidRun(QPrinter *printOperation, bool success, void *contextInfo) override;
    // The controller of a print run in progress, else null.
    LMBookPrintController *printController() const { return m_printController.get(); }
    // Runs on each new print controller before its dialog opens (tests print into a file).
    void setPrintPreparation(std::function<void(LMBookPrintController &)> prepare)
    {
        m_preparePrint = std::move(prepare);
    }

private:
    bool textsCanBePrinted() const;
    bool hasAPicture() const;
    bool emptyFramesAccepted() const;
    bool cartTakesBook();
    Outcome putIntoCart();
    Outcome print();

    LMBookOrderHost *m_host;
    std::unique_ptr<LMBookPrintController> m_printController;
    std::function<void(LMBookPrintController &)> m_preparePrint;
};
