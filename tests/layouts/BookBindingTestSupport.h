#pragma once

#include "documents/DocumentsTestSupport.h"

#include "BuildSettings.h"

#include "designer/BRDPrintElement.h"
#include "helpers/XMLTree.h"
#include "layouts/BookBindingImagesController.h"
#include "layouts/LMBindingImageView.h"
#include "platform/UserDefaults.h"
#include "platform/PropertyList.h"
#include "renderer/BRRenderer.h"

namespace bindingtest {

// A view as the controller sees it, answering what a test sets.
class FakeBindingView : public LMBindingImageView
{
public:
    FakeBindingView(const BRBook *book, QString viewType = QStringLiteral("BookEditor"),
                    QString className = QStringLiteral("BRDBookView"))
        : book(book), type(std::move(viewType)), className(std::move(className))
    {
    }
    const BRBook *bindingBook() const override { return book; }
    QString viewType() const override { return type; }
    QString bindingViewClassName() const override { return className; }
    const BRRenderer *bindingRenderer() const override { return renderer; }
    int previewPageType() const override { return pageType; }
    bool composesBindingImagesLater() const override { return later; }

    const BRBook *book;
    QString type;
    QString className;
    const BRRenderer *renderer = nullptr;
    int pageType = -1;
    bool later = false;
};

// The demo edition, a picture folder, a fresh shared controller and the demo
// book; the controller goes again (with its workers) before the edition.
struct DemoBindings
{
    DemoBindings()
    {
        BookBindingImagesController::resetForTests();
        controller = BookBindingImagesController::sharedController();
        book = documentstest::demoBook(dir.path(), 0);
    }
    ~DemoBindings() { BookBindingImagesController::resetForTests(); }
    bool ready() const { return book && book->pages().size() >= 4; }

    documentstest::DemoEdition edition;
    QTemporaryDir dir;
    BookBindingImagesController *controller = nullptr;
    BRBookPtr book;
};

// A description document of one photo book with the given groups' XML.
inline XMLTreePtr bindings(const QByteArray &groups, const QByteArray &id = "PBSoftcover")
{
    return XMLTree::treeWithData("<bookBindings><photobook id=\"" + id + "\">" + groups
                                 + "</photobook></bookBindings>");
}

// One entry of a picture of the demo package.
inline QByteArray entry(const QByteArray &id, const QByteArray &more = {},
                        const QByteArray &name = "binding_gutter")
{
    return "<image id=\"" + id + "\" name=\"" + name + "\" " + more + "/>";
}

// Writes the maker-wide diagnostic switches (the controller reads them when made).
inline void writeCompanyDefaults(const QVariantMap &values)
{
    const QString path = UserDefaults::pathForDomain(QString::fromLatin1(buildsettings::companyDomain));
    QDir().mkpath(QFileInfo(path).absolutePath());
    PropertyList::writeXmlFile(values, path);
}

// A free-standing page with one printed side at a position (0: none).
inline BRDPageElementPtr pageWithSide(bool cover, int position, QSizeF size = {210, 297})
{
    BRDPageElementPtr page = BRDPageElement::create();
    page->setIsCover(cover);
    page->setSize(size);
    if (position != 0) {
        BRDPrintElementPtr side = BRDPrintElement::create();
        side->setPagePosition(position);
        side->setSize(size);
        page->addChild(side);
    }
    return page;
}

inline QStringList imageIds(const std::optional<LMBindingImageList> &images)
{
    QStringList ids;
    if (images)
        for (const LMBindingImageEntryPtr &image : *images)
            ids << image->imageId;
    return ids;
}

} // namespace bindingtest
