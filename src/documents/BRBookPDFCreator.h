#pragma once

#include <QString>

class BRBook;

// Writes a book's Quick Look PDF "QuickLook/Preview.pdf": one page per page
// of the book, cover first, 512 points wide, each one bitmap of the page as
// the previews draw it. Nothing on Linux reads it; book packages carry it
// all the same. One save, on the caller's thread.
class BRBookPDFCreator
{
public:
    static constexpr double PageWidth = 512.0;

    const BRBook *book() const { return m_book; }
    void setBook(const BRBook *book) { m_book = book; }
    // Whether the file was written.
    bool savePDFToFile(const QString &path);

private:
    const BRBook *m_book = nullptr;
};
