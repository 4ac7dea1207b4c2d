#pragma once

class QPrinter;

// Told when a book's print run has ended: the book editor and the print
// controller answer it. Main thread.
class LMBookPrintProtocol
{
public:
    virtual ~LMBookPrintProtocol() = default;

    // success NO: cancelled or failed. contextInfo: whatever the run was started with.
    virtual void printOperationDidRun(QPrinter *printOperation, bool success, void *contextInfo) = 0;
};
