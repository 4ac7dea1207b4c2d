#pragma once

#include "designer/BRBookProduct.h"
#include "designer/BRDElement.h"
#include "designer/BRDPrintElement.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class BRDPageElement;
class Error;
class LMResourceManager;
struct Notification;

class BRBook;
using BRBookPtr = std::shared_ptr<BRBook>;
using BRDPageElementPtr = std::shared_ptr<BRDPageElement>;

// One photo book as the customer edits it: the product variant it is made
// for, its design tree (cover, then the pages with their printed sides), the
// package's book definition, the default inner pages new pages are made from,
// cover colours and wings, its file and whether it has unsaved changes.
// Books are filled on the editor's loading thread and used on the main thread
// afterwards; they are never shared between threads at the same time.
class BRBook
{
public:
    // Keys of a cover colour entry.
    static inline const QString CoverBackgroundColorHexColorAttributeName =
        QStringLiteral("CoverBackgroundColorHexColorAttributeName");
    static inline const QString CoverBackgroundColorFileNameAttributeName =
        QStringLiteral("CoverBackgroundColorFileNameAttributeName");
    static inline const QString CoverBackgroundColorTransferIdColorAttributeName =
        QStringLiteral("CoverBackgroundColorTransferIdColorAttributeName");
    static inline const QString CoverBackgroundColorALCOLORAttributeName =
        QStringLiteral("CoverBackgroundColorALCOLORAttributeName");
    // The product attribute holding a colour variant's entry.
    static inline const QString CoverBackgroundColorInformationAttributeName =
        QStringLiteral("CoverBackgroundColorInformationAttributeName");
    static constexpr int NotFound = 0x7FFFFFFF;

    // Page kinds of LM_initPageElement.
    enum PageKind { CoverPage = 1, FirstPage, InnerPage, LastPage, DoubleInnerPage, SecondPage };

    // Printed pages of the printing view, counted from location 1.
    struct PrintPageRange
    {
        int location = 1;
        int length = 0;
    };

    // ---- Document (creation, saving, modified state)

    // An empty book: no product, no pages, no path.
    static BRBookPtr create();
    // The book of a package, book folder or book file; nothing with the error when it cannot be read.
    static BRBookPtr bookWithPath(const QString &path, Error *error);
    // The same; an error is shown to the user.
    static BRBookPtr bookWithPath(const QString &path);
    ~BRBook();
    BRBook(const BRBook &) = delete;
    BRBook &operator=(const BRBook &) = delete;
    BRBookPtr copy() const;

    bool save(Error *error);
    bool saveAtPath(const QString &path, bool asPackage, Error *error);
    // Takes what saving a copy of this book changed in the copy (where its
    // pictures now live, the stored names, the book's path and form) and is
    // unmodified; for a save made on another thread while this book stays on
    // screen. False, and nothing taken, when the copy's pictures no longer
    // match this book's.
    bool adoptSavedCopy(const BRBook &saved);
    // Gives the book its program information element, first among the root's children.
    void verifyAppInfoElement();
    // What the application answers for "product_name"; empty falls back to the executable's name.
    static void setProductTitleProvider(std::function<QString()> provider);

    bool isModified() const;
    void setIsModified(bool modified);
    bool isLoading() const { return m_isLoading; }
    void setLoading(bool loading) { m_isLoading = loading; }
    // Page edits mark the book modified, heard on the thread that makes them;
    // observe again after the page list changed.
    void BR_observePages();
    void BR_stopObservingPages();

    // ---- Accessors
    BRBookProductPtr product() const { return m_product; }
    // Stores the product and brings the book into line with it.
    void setProduct(const BRBookProductPtr &product);
    // Only stores the product.
    void BR_setProduct(const BRBookProductPtr &product) { m_product = product; }
    std::shared_ptr<LMResourceManager> resourceManager() const;
    void setResourceManager(const std::shared_ptr<LMResourceManager> &manager) { m_resourceManager = manager; }
    int coverBackgroundMode() const { return m_coverBackgroundMode; }
    void setCoverBackgroundMode(int mode) { m_coverBackgroundMode = mode; }
    BRDElementPtr photoBookElement() const { return m_photoBookElement; }
    // A different element is copied; the synchronized frames are connected anew either way.
    void setPhotoBookElement(const BRDElementPtr &element);
    BRDElementPtr photoBookDefinitionElement() const { return m_photoBookDefinitionElement; }
    void setPhotoBookDefinitionElement(const BRDElementPtr &element);
    BRDPageElementPtr defaultInnerPage() const { return m_defaultInnerPage; }
    void setDefaultInnerPage(const BRDPageElementPtr &page); // copies
    BRDPageElementPtr defaultDoubleInnerPage() const { return m_defaultDoubleInnerPage; }
    void setDefaultDoubleInnerPage(const BRDPageElementPtr &page); // copies
    QString bookPath() const { return m_bookPath; }
    void setBookPath(const QString &path) { m_bookPath = path; }
    QImage bindingImage() const { return m_bindingImage; }
    void setBindingImage(const QImage &image) { m_bindingImage = image; }
    bool savedInOldFormat() const { return m_savedInOldFormat; }
    void setSavedInOldFormat(bool old) { m_savedInOldFormat = old; }

    // The definition's document_elements element, else its first page_def.
    BRDElementPtr documentElementsElement() const;
    QSizeF documentElementsSize() const;
    // "PB" and the root product's own id: the package folder's name.
    QString photoBookFolderName() const;

    // ---- Pages
    QList<BRDPageElementPtr> pages() const;
    QList<BRDPageElementPtr> pages(int first, int count) const; // at most count, from first on
    BRDPageElementPtr pageAtIndex(int index) const; // nullptr outside the list
    // Before the page now at index; at the end for the page count.
    void insertPage(const BRDPageElementPtr &page, int index);
    // Gives back the page's picture uses first.
    void removePageAtIndex(int index);
    BRDPageElementPtr coverPageElement() const { return pageAtIndex(0); }
    BRDPrintElementPtr coverPrintElement() const;
    bool isSinglePageBook() const;
    bool isInnerCoverBackEditable() const;
    bool allowsInnerPagesOnLeftSide() const { return !isSinglePageBook(); }
    bool allowsInnerPagesOnRightSide() const { return true; }

    // Printed pages: the printed sides after the cover, numbered from 0.
    int printPagesCount() const;
    BRDPrintElementPtr printPageAtIndex(int index) const;
    PrintPageRange printPageRange() const;

    // Edited pages (pictures of the product's own data, "{Data...", do not count).
    static bool hasEditedPhotoElements(const BRDElement &element);
    static bool hasEditedLabels(const BRDElement &element);
    static bool isEditedPage(const BRDElement &page);
    // wantEmpty: the first page with an empty photo instead of a filled one; NotFound when none.
    int indexOfFirstPhotoElementPageIsNotEdited(bool wantEmpty) const;
    // One-based position of the last page whose edited state equals edited; -1 when none.
    int indexOfLastPhotoElementPageIsNotEdited(bool edited) const;

    // ---- Product configuration, cover colours and wings
    // Picks the variant of product (the book's own product when null) and configures the book.
    void configureWithProduct(BRBookProductPtr product);
    // Brings pages, identity, limits and spine into line with the stored product.
    void BR_configureForProduct();
    // The colour variant child for the selected colour when there are several colours.
    BRBookProductPtr attachBackgroundColorsToProduct(const BRBookProductPtr &product);
    static BRBookProductPtr childOfProduct(const BRBookProductPtr &product, const QVariantMap &colorEntry);

    static QString alColorStringForColorTag(const QString &tag); // null for an unknown tag
    QVariantList availableCoverBackgroundColors() const { return m_availableCoverBackgroundColors; }
    void setAvailableCoverBackgroundColors(const QVariantList &colors) { m_availableCoverBackgroundColors = colors; }
    QVariantMap selectedCoverBackgroundColor() const { return m_selectedCoverBackgroundColor; }
    // Stores the entry and puts its picture on the cover.
    void setSelectedCoverBackgroundColor(const QVariantMap &colorEntry);
    QVariantMap coverBackgroundColorForPath(const QString &path) const; // empty when none
    void BR_setCoverBackgroundColor(const QVariantMap &colorEntry, const BRDElementPtr &page);

    bool locateAndHideWings();
    bool hasWings() const { return m_hasWings; }
    QRectF frontWingRect() const { return m_frontWingRect; }
    QRectF backWingRect() const { return m_backWingRect; }
    QSizeF coverSizeWithoutWings() const;
    BRDPageElementPtr fakePageElementSizedLikeCoverPageWithoutWings() const;

    // ---- Page layouts and printed side scaling (sizes in millimetres)
    // Builds the pages of a new book; secondPage and the layouts may be null.
    void createPagesWithCover(const BRDPageElementPtr &cover, const BRDPageElementPtr &firstPage,
                     const BRDPageElementPtr &secondPage, const BRDPageElementPtr &innerPage,
                     const BRDPageElementPtr &lastPage, const BRDPrintElementPtr &coverLayout,
                     const BRDPrintElementPtr &singlePageLayout, const BRDPrintElementPtr &doublePageLayout);
    BRDPageElementPtr LM_initPageElement(const BRDPageElementPtr &page, const BRDPrintElementPtr &layout, int kind);
    void LM_prepareInnerPage(const BRDPageElementPtr &page, const BRDPrintElementPtr &layout, bool left, bool right);
    // Fits the layout in place to its side of the page; does not insert it.
    bool recalcLayout(const BRDPrintElementPtr &layout, const BRDPageElementPtr &page, bool isLeftSide);
    BRDPrintElementPtr oldPrintDefOfDestPage(const BRDPageElementPtr &page, bool isLeftSide) const;
    static QSizeF LM_targetBruttoSizeOfLayout(const BRDPrintElement &layout, const BRDPrintElement &oldLayout);
    static QPointF LM_targetBruttoCenterPointOfLayout(const BRDPrintElement &layout, const BRDElement &page,
                                                   bool isLeftSide);
    void scalePrintDef(const BRDPrintElementPtr &side, const BRDPrintElementPtr &oldSide, QSizeF size,
                       bool isLeftSide, bool onCover);
    void LM_scaleCoverSpine(const BRDPrintElementPtr &spinePart, const BRDPrintElement &oldSide);
    void addCutAreasTo(const BRDPrintElementPtr &side, const BRDElement &cutAreaSource, bool onCover);

    // ---- Moving printed sides and the automatic layout switch
    // Exchanges printed sides of two pages (or of one page); position 1 or 2 picks the sides.
    void switchPrintDefOfPage(int pageIndex, int otherPageIndex, bool alterPagePosition, qint32 preferedPagePosition);
    // Backs up every side and clears it down to its filled frames (all of them with clear).
    void enableQuilletOnAllPages(bool clear);
    // Makes the next enableQuilletOnAllPages' backups now, on two threads: for
    // the thread that loads the book, before any other sees it. Nothing may
    // change the sides in between; that switch takes them instead of copying.
    void prepareQuilletBackups();
    void enableQuilletOnPrintDef(const BRDPrintElementPtr &side, bool clearEdited);
    // Brings back the backed-up designs, or the default sides where the user emptied one.
    void disableQuilletOnAllPages();
    void BR_restoreDefaultLeftPrintElementIfNeeded(const BRDPrintElementPtr &side);
    void BR_restoreDefaultRightPrintElementIfNeeded(const BRDPrintElementPtr &side);
    void BR_restoreDefaultDoublePagePrintElementIfNeeded(const BRDPrintElementPtr &side);

private:
    BRBook();
    bool initWithBookPath(const QString &path, Error *error);
    void pageWasEdited(const Notification &notification);
    bool countsCoverAsPages() const;
    int definitionIntValue(const QString &key) const;
    QString productIDPathForUses() const;
    // Configuration steps
    std::optional<int> targetPrintPagesCount(const BRBookProduct &product) const;
    void addPagesForCount(int target);
    void removePagesForCount(int target);
    void writePageLimits(const QVariantMap &parameters);
    void changeSpineWidth(float spineWidth);
    // Layout steps
    BRDPrintElementPtr extractedOrCopiedPart(const BRDPrintElement &side, int cutType) const;
    void restoreDefaultSideIfNeeded(const BRDPrintElementPtr &side, const BRDPrintElementPtr &defaultSide);
    void switchSingleSides(const BRDPageElementPtr &p, const BRDPageElementPtr &q, bool alter, qint32 position);

    BRBookProductPtr m_product;
    std::shared_ptr<LMResourceManager> m_resourceManager;
    int m_coverBackgroundMode = 0;
    BRDElementPtr m_photoBookElement;
    BRDElementPtr m_photoBookDefinitionElement;
    bool m_isModified = false;
    QString m_bookPath;
    QImage m_bindingImage;
    bool m_hasWings = false;
    QRectF m_frontWingRect;
    QRectF m_backWingRect;
    bool m_savedInOldFormat = false;
    bool m_isLoading = false;
    QVariantList m_availableCoverBackgroundColors;
    QVariantMap m_selectedCoverBackgroundColor;
    BRDPageElementPtr m_defaultInnerPage;
    BRDPageElementPtr m_defaultDoubleInnerPage;
    // Page observations; delivered on the posting thread, as edits happen on the thread that owns the book.
    QList<int> m_observations;
    bool m_markingModified = false;
    // By side, until the next enableQuilletOnAllPages.
    QHash<const BRDPrintElement *, BRDPrintElementPtr> m_preparedBackups;
};
