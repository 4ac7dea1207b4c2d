#pragma once

#include "designer/BRDElement.h"

#include <QString>

class BRDPrintElement;

// A page (page_def) of a multi-page product: its printed sides by page
// position (a left and a right side, or one double-sided side), and whether it
// is the book's cover. Main thread.
class BRDPageElement : public BRDElement
{
public:
    // Page keys that the binding image rules use too.
    static const QString PageKeyCover; // "cover"
    static const QString PageKeyInner; // "inner"
    static const QString PageKeyAny;   // "*"

    static std::shared_ptr<BRDPageElement> create();
    BRDElementPtr copy() const override;
    QString archiveClassName() const override { return QStringLiteral("BRDPageElement"); }

    std::shared_ptr<BRDPrintElement> leftPrintElement() const;
    std::shared_ptr<BRDPrintElement> rightPrintElement() const;
    std::shared_ptr<BRDPrintElement> doubleSidedPrintElement() const;
    // The first direct child of exactly the print class at that position.
    std::shared_ptr<BRDPrintElement> printElementWithPagePosition(int position) const;

    bool isCover() const { return m_isCover; }
    void setIsCover(bool cover) { m_isCover = cover; }
    bool isFixedLayout() const;
    // A cover of the older form carries its background photo directly on the page.
    bool isOldStyleCover() const;
    QString pageKey() const;

    void encodeSequential(QDataStream &stream) const override;
    bool decodeSequential(QDataStream &stream) override;
    void decodeKeyed(const KeyedArchiveCoder &coder) override;

protected:
    BRDPageElement();

private:
    bool m_isCover = false;
};

// Lookups that walk from an element up through its parents.
namespace pagelookups {
// The page key of the first page on the way; null when there is none.
QString deepPageKey(const BRDElement &element);
// The page position of the first printed side on the way; 0 when there is none.
int deepPagePosition(const BRDElement &element);
} // namespace pagelookups
