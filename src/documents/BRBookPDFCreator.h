#pragma once

#include <QString>

#include <atomic>

class BRBook;
class QIODevice;

// Writes a book's Quick Look PDF "QuickLook/Preview.pdf": one page per page
// of the book, cover first, 512 points wide, each one bitmap of the page as
// the previews draw it. Nothing on Linux reads it; book packages carry it
// all the same. One save, on the caller's thread (a worker's, too: it draws
// pages as images only).
class BRBookPDFCreator
{
public:
    static constexpr double PageWidth = 512.0;

    const BRBook *book() const { return m_book; }
    void setBook(const BRBook *book) { m_book = book; }
    // Set while drawing, ends the PDF unfinished after the current page. Not owned.
    void setCancelFlag(const std::atomic<bool> *cancelled) { m_cancelled = cancelled; }
    // Whether the file was written (whole: not cancelled).
    bool savePDFToFile(const QString &path);
    bool savePDFToDevice(QIODevice *device);

private:
    template <typename Target>
    bool savePDF(Target target);

    const BRBook *m_book = nullptr;
    const std::atomic<bool> *m_cancelled = nullptr;
};
