/*
 * Turns a spread index into the text that names its pages. numberingOfBook reads the flags and the
 * last index from a book, and labelForIndex works from those values alone. Its tests run from the
 * special spreads to the ordinary one, so their order decides the label.
 */
#include "editors/LMBookPageLabel.h"

#include "designer/BRBook.h"
#include "helpers/LMLocalizedString.h"

namespace {
const QString kFrontCover = QStringLiteral("Front Cover");
const QString kInsideCover = QStringLiteral("Inside Cover");
const QString kPage = QStringLiteral("Page");
const QString kPages = QStringLiteral("Pages");
const QString kEditableFrontKey = QStringLiteral("editable_inner_cover_front");
const QString kEditableBackKey = QStringLiteral("editable_inner_cover_back");
const QString kCountCoverKey = QStringLiteral("count_cover_as_pages");

// A missing attribute counts as 0.
bool definitionFlag(const BRBook &book, const QString &key)
{
    const BRDElementPtr definition = book.photoBookDefinitionElement();
    return definition && definition->attributeForKey(key).toInt() != 0;
}
} // namespace

LMBookPageLabel::Numbering LMBookPageLabel::numberingOfBook(const BRBook &book)
{
    Numbering numbering;
    numbering.editableInnerCoverFront = definitionFlag(book, kEditableFrontKey);
    numbering.editableInnerCoverBack = definitionFlag(book, kEditableBackKey);
    numbering.countsCoverAsPages = definitionFlag(book, kCountCoverKey);
    numbering.singlePageBook = book.isSinglePageBook();
    // A book without pages gives -1, which matches no spread counted from 0.
    numbering.lastIndex = int(book.pages().size()) - 1;
    return numbering;
}

QString LMBookPageLabel::labelForIndex(const Numbering &numbering, int index)
{
    const bool front = numbering.editableInnerCoverFront;
    const bool single = numbering.singlePageBook;
    const int c = numbering.countsCoverAsPages ? 1 : 0;
    // With a closed inner front cover, spread 1 has only page 1 on its right, so spread 2 shows 2
    // and 3. An editable one shifts this by one: spread 1 shows 1 and 2.
    int left = 2 * index - 2;
    int right = 2 * index - 1;
    if (front && !single) {
        left = 2 * index - 1;
        right = 2 * index;
    }
    if (index == 0)
        return LMLocalizedString(kFrontCover);
    // In a single page book (right + 1) / 2 is the index itself: index 3 gives right = 5 and page
    // 3.
    if (single && index == 1)
        return QStringLiteral("%1 + %2").arg(LMLocalizedString(kInsideCover)).arg((right + 1) / 2);
    if (single)
        return QStringLiteral("%1 %2").arg(LMLocalizedString(kPage)).arg((right + 1) / 2);
    if (!front && index == 1)
        return QStringLiteral("%1 + %2").arg(LMLocalizedString(kInsideCover)).arg(right);
    // Tested after index 1, so a book whose last index is 1 still gets the front label when its
    // inner front cover is closed.
    if (index == numbering.lastIndex && !numbering.editableInnerCoverBack)
        return QStringLiteral("%1 + %2").arg(left).arg(LMLocalizedString(kInsideCover));
    return QStringLiteral("%1 %2 + %3").arg(LMLocalizedString(kPages)).arg(left + c).arg(right + c);
}
