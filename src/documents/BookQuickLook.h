#pragma once

#include <QString>

#include <functional>

class BRBook;

// The Quick Look preview of a saved book package, written after the save has
// switched the package in, on a worker: a preview of many pages takes longer
// than the save itself, and nothing on Linux waits for it. The worker draws a
// copy of the book as saved, so the customer may go on editing meanwhile.
// A save or the program's stop cancels a preview still being written; a
// preview cut off leaves none, never half of one.
namespace bookquicklook {

// Starts writing "QuickLook/Preview.pdf" into package from book as it is
// now, once the picture loader is idle; written runs on the worker once the
// preview is in place. Main thread;
// from another thread it waits until the main thread has done it.
void writeLater(const BRBook &book, const QString &package, std::function<void()> written = {});
// Ends a preview still being written without waiting for it: it stops after
// its current page and is never put in place. Any thread.
void cancel();
// Waits until the preview being written, if any, is in place or given up. Main thread.
void waitUntilWritten();

// Puts the preview of the package a save replaces into the package staged to
// replace it (same disk), so that a save cut off, or a program ended before
// the new preview is written, leaves the previous preview rather than none.
// It keeps its age, so it counts as outdated. Any thread.
void keepPrevious(const QString &oldPackage, const QString &newPackage);
// Whether the package has no preview, or one older than its book file.
bool isOutdated(const QString &package);

// Runs on the worker once a preview is drawn, before it is put in place.
void setDrawnHookForTests(std::function<void()> hook);

} // namespace bookquicklook
