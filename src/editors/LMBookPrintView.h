#pragma once

#include "editors/BRDBookViewCommon.h"

class QPrinter;

// The view a book prints from, never on the screen: one printed page at a
// time becomes its design, and a double page is printed on two sheets, the
// even printed page showing its left half. Main thread.
class LMBookPrintView : public BRDBookViewCommon
{
    Q_OBJECT
public:
    explicit LMBookPrintView(QWidget *parent = nullptr);

    // The printer of the run under way, for its paper. Not owned.
    void setPrintOperation(QPrinter *printer) { m_printer = printer; }

    // The book's printed pages; an empty range prints one page.
    bool knowsPageRange(BRBook::PrintPageRange &range) const;
    // Makes printed page n the design and answers the part of the view that goes on its sheet.
    QRectF rectForPage(int n);
    // The sheet's printable height in view points.
    double calculatePrintHeight() const;

private:
    QPrinter *m_printer = nullptr;
};
