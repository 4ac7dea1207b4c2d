#pragma once

class QWidget;

// What the autosave asks of the photo book editor. Main thread.
class LMBookAutoSaveHost
{
public:
    virtual ~LMBookAutoSaveHost() = default;

    // A book is open in the editor.
    virtual bool hasBook() const = 0;
    // The editor waits in a loop of its own (the text sheet, a drag, a
    // layout being applied): a tick then waits for the next one.
    virtual bool isBusy() const { return false; }
    // The plain save command: at the book's path, else through the save panel.
    virtual void saveBook() = 0;
    // The window the autosave question belongs to.
    virtual QWidget *window() const = 0;
};
