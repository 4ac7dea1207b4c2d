/*
 * Builds and fills a single window about a product's root, showing either an HTML page or a
 * picture beside a text. loadWindow creates the widgets on first need, and the accessors and
 * showWindowForProduct call it before touching them. Each showing looks up the product's entry in
 * the information document, tries the page it names and falls back to the description when no page
 * loads. The description path sets text, font and title, and then sizes the window to the laid-out
 * text.
 */
#include "prints/LMProductInfoWindowController.h"

#include <cmath>

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QTextDocument>
#include <QVBoxLayout>

#include "chrome/LMChromeFont.h"
#include "chrome/LMTextView.h"
#include "helpers/LMConfiguration.h"
#include "helpers/LMFileCrypter.h"
#include "helpers/LMFileFormats.h"
#include "helpers/XMLTree.h"
#include "prints/LMResourceTextBrowser.h"

namespace {
const QString kInfoRootElement = QStringLiteral("productinfo");
const QString kInfoProductElement = QStringLiteral("product");
const QString kInfoIdAttribute = QStringLiteral("id");
const QString kInfoHtmlElement = QStringLiteral("html_file");
const QString kInfoDescriptionElement = QStringLiteral("description");
const QString kInfoDisplayNameKey = QStringLiteral("dispname");
const QString kInfoImageKey = QStringLiteral("image");
constexpr int kInfoWindowWidth = 460;
constexpr int kInfoPictureSide = 120;
constexpr qreal kInfoTextSize = 13;

QString translatedText(const QString &key)
{
    return LMConfiguration::shared()->localizedString(key);
}

// The entry of the product in productinfo.xml; null when the file is
// missing or unreadable or has none.
XMLTreePtr productInfoEntry(const QString &idPath)
{
    const QByteArray data = cryptography::dataWithContentsOfEncryptedPrivateFile(LMFileFormats::productsInfoFilePath());
    const XMLTreePtr document = data.isEmpty() ? nullptr : XMLTree::treeWithData(data);
    // Each step passes null on, so a failure anywhere in the chain ends as a null entry and the
    // caller needs only one check.
    const XMLTreePtr root = document ? document->childNamed(kInfoRootElement) : nullptr;
    return root ? root->childNamed(kInfoProductElement, kInfoIdAttribute, idPath) : nullptr;
}
} // namespace

LMProductInfoWindowController *LMProductInfoWindowController::sharedInfo()
{
    // The static is initialised once, on the first call. It holds a plain pointer, so no
    // destructor runs at program exit, when widgets can no longer be destroyed in good order.
    static LMProductInfoWindowController *controller = new LMProductInfoWindowController;
    return controller;
}

LMProductInfoWindowController::LMProductInfoWindowController() = default;

LMProductInfoWindowController::~LMProductInfoWindowController()
{
    // Deleting the window takes its child widgets with it. The pointer is null, and the delete
    // does nothing, if the window was never built.
    delete m_window;
}

void LMProductInfoWindowController::loadWindow()
{
    // The QPointer turns null if the window is destroyed elsewhere. The next call then builds a
    // new one and sets the three plain child pointers again.
    if (m_window)
        return;
    m_window = new QWidget(nullptr, Qt::Window);
    m_window->setObjectName(QStringLiteral("ProductInfo"));
    // Closing must only hide the window, because the same widgets are filled again at the next
    // showing.
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    auto *layout = new QVBoxLayout(m_window);
    auto *row = new QHBoxLayout;
    m_infoImage = new QLabel(m_window);
    m_infoImage->setFixedSize(kInfoPictureSide, kInfoPictureSide);
    m_infoImage->setAlignment(Qt::AlignCenter);
    row->addWidget(m_infoImage, 0, Qt::AlignTop);
    m_infoText = new LMTextView(m_window);
    m_infoText->setReadOnly(true);
    m_infoText->setFrameShape(QFrame::NoFrame);
    m_infoText->viewport()->setAutoFillBackground(false);
    m_infoText->setStyleSheet(QStringLiteral("background: transparent;"));
    m_infoText->setFont(LMChromeFont::systemFont(kInfoTextSize));
    row->addWidget(m_infoText, 1);
    layout->addLayout(row, 1);
    m_infoWebView = new LMResourceTextBrowser(m_window);
    layout->addWidget(m_infoWebView, 1);
    // Starts at 460 by 260 (180 + 80); fitWindowToText later changes the height alone.
    m_window->resize(kInfoWindowWidth, MinimumContentHeight + TextMargin);
}

QWidget *LMProductInfoWindowController::window()
{
    loadWindow();
    return m_window;
}

QLabel *LMProductInfoWindowController::infoImage()
{
    loadWindow();
    return m_infoImage;
}

LMTextView *LMProductInfoWindowController::infoText()
{
    loadWindow();
    return m_infoText;
}

LMResourceTextBrowser *LMProductInfoWindowController::infoWebView()
{
    loadWindow();
    return m_infoWebView;
}

QString LMProductInfoWindowController::descriptionForProduct(const BRProduct &product, const QString *description)
{
    // A null pointer means that no description was given. A pointer to an empty string counts as
    // given and does not fall back to the display name.
    if (description)
        return translatedText(*description);
    // "{name}" gives "{name description}"; a one-character name gives nothing.
    const QString name = product.attribute(kInfoDisplayNameKey);
    if (name.size() <= 1)
        return {};
    return translatedText(name.chopped(1) + QStringLiteral(" description}"));
}

void LMProductInfoWindowController::showWindowForProduct(const BRProductPtr &shown)
{
    if (!shown)
        return;
    loadWindow();
    // 1. Bring the window forward for the product's root.
    m_window->show();
    // show() does nothing for a window that is already visible, so these two calls bring it to the
    // front when another product is asked for.
    m_window->raise();
    m_window->activateWindow();
    const BRProductPtr product = shown->productRoot();
    // 2. The product's picture, scaled to fit.
    const QString picturePath = LMFileFormats::pathForImageWithPath(product->infoAttributes().value(kInfoImageKey).toString());
    const QImage picture = cryptography::imageWithContentsOfEncryptedFile(picturePath);
    // An unreadable picture clears the label, or else the previous product's picture would stay. A
    // picture of 400 by 200 becomes 120 by 60.
    m_infoImage->setPixmap(picture.isNull() ? QPixmap()
                                            : QPixmap::fromImage(picture.scaled(m_infoImage->size(), Qt::KeepAspectRatio,
                                                                                Qt::SmoothTransformation)));
    // 3. The product's information entry.
    const XMLTreePtr entry = productInfoEntry(product->productIDPath());
    const XMLTreePtr page = entry ? entry->childNamed(kInfoHtmlElement) : nullptr;
    // 4.-6. The information page, or else the picture and description.
    const bool showsPage = page && m_infoWebView->loadPage(XMLTree::decodedText(page->description()));
    // A page that loadPage refuses counts as no page, so the picture and text return in its place.
    m_infoWebView->setVisible(showsPage);
    m_infoImage->setVisible(!showsPage);
    m_infoText->setVisible(!showsPage);
    if (!showsPage) {
        const XMLTreePtr descriptionElement = entry ? entry->childNamed(kInfoDescriptionElement) : nullptr;
        const QString description = descriptionElement ? XMLTree::decodedText(descriptionElement->description()) : QString();
        // The pointer refers to a local string and is good only during the call.
        showDescription(*product, descriptionElement ? &description : nullptr);
    }
}

void LMProductInfoWindowController::showDescription(const BRProduct &product, const QString *description)
{
    m_infoText->setPlainText(descriptionForProduct(product, description));
    m_infoText->setFont(LMChromeFont::systemFont(kInfoTextSize));
    m_window->setWindowTitle(translatedText(product.attribute(kInfoDisplayNameKey)));
    fitWindowToText();
}

// The new text and font must be in place before this runs, as the height is measured from them.
void LMProductInfoWindowController::fitWindowToText()
{
    // Laid out as wide as the text view and unlimited in height.
    m_window->layout()->activate();
    QTextDocument *document = m_infoText->document();
    // The activated layout has settled the view's width by now; an outdated width would wrap the
    // lines differently and give a wrong height.
    document->setTextWidth(m_infoText->viewport()->width());
    const int used = int(std::ceil(document->documentLayout()->documentSize().height()));
    // A text 60 high gives 60 + 80 = 140, which is raised to 180; one of 150.2 is rounded up to
    // 151 and gives 231.
    const int height = std::max(used + TextMargin, MinimumContentHeight);
    m_window->resize(m_window->width(), height);
}
