/*
 * Shows a category's product list and, for an opened product, a detail panel with its title,
 * picture, price and description above a placeholder editor pane. ListDisplay does the switching;
 * the overrides here turn the observing of double clicks on only while the list is the current
 * mode. Drops and pastes are turned into picture paths that gather in m_addedImages, and the
 * editor pane's text reports their number. Opening a product sets the selected product first,
 * because the detail update reads it from there.
 */
#include "app/AppProductListDisplay.h"

#include <QApplication>
#include <QClipboard>
#include <QBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QUrl>

#include "app/PlaceholderScreens.h"
#include "helpers/LMConfiguration.h"
#include "helpers/LMFileCrypter.h"
#include "helpers/LMFileFormats.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "images/BRImagePool.h"
#include "model/protocol/LMProductModel.h"
#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"
#include "prints/BRListTableView.h"

namespace {
const QString kAppListDisplayNameKey = QStringLiteral("dispname");
const QString kAppListImageKey = QStringLiteral("image");
const QString kAppListPriceStringKey = QStringLiteral("priceString");
const QString kAppListDescriptionKey = QStringLiteral("description");
constexpr int kAppListDetailImageSide = 140;

QString editorLocalized(const char *key)
{
    return LMLocalizedString(QString::fromUtf8(key));
}

// The picture paths of a "BRPasterboardType" property list.
QVariantList picturePathsOfPlist(const QByteArray &data)
{
    // Data that cannot be parsed, or whose top level is not a list, gives an empty list.
    return PropertyList::fromData(data).value_or(QVariant()).toList();
}
} // namespace

AppProductListDisplay::AppProductListDisplay()
{
    m_editorPane = new PlaceholderPane(editorLocalized("Product editor"),
                                       editorLocalized("The pages of the chosen product will be designed here."),
                                       ListDisplay::detailView());
    ListDisplay::detailView()->layout()->addWidget(m_editorPane);
    // The cast relies on the detail view's layout being a box layout. With stretch 1 the pane
    // takes the spare room from neighbours that have no stretch.
    static_cast<QBoxLayout *>(ListDisplay::detailView()->layout())->setStretchFactor(m_editorPane, 1);
}

AppProductListDisplay::~AppProductListDisplay()
{
    NotificationCenter::defaultCenter()->removeObserver(this);
    // The side panel is made without a parent. Once it has been put into a window its parent
    // deletes it, so only a panel still without one is deleted here; the QPointer is null if it
    // has already gone.
    if (m_sidePanel && !m_sidePanel->parent())
        delete m_sidePanel;
}

void AppProductListDisplay::awakeWithAppController(ListDisplayHost *host)
{
    setAppController(host);
    awakeFromNib();
}

QWidget *AppProductListDisplay::view()
{
    // Any mode other than DetailMode yields the list's content view.
    return displayMode() == DetailMode ? ListDisplay::detailView() : contentView();
}

void AppProductListDisplay::showListView(const QString &sender)
{
    ListDisplay::showListView(sender);
    // Asked after the base call, so that the mode it actually ended in decides.
    observeDoubleClicks(displayMode() == ListMode);
}

void AppProductListDisplay::hide()
{
    observeDoubleClicks(false);
    ListDisplay::hide();
}

bool AppProductListDisplay::showDetailView()
{
    // Observing stops before the switch. If the base class refuses to open the detail view, it is
    // resumed only when the list is still the current mode, and the selected product stays as it
    // was.
    observeDoubleClicks(false);
    if (!ListDisplay::showDetailView()) {
        observeDoubleClicks(displayMode() == ListMode);
        return false;
    }
    setSelectedProduct(selectedProductInListView());
    updateDetailViewForCurrentProduct();
    return true;
}

void AppProductListDisplay::showDetailViewForCartItem(const QVariant &cartItem)
{
    observeDoubleClicks(false);
    ListDisplay::showDetailViewForCartItem(cartItem.value<BRCartItemPtr>());
}

void AppProductListDisplay::setKeyViewForAfterLast(QWidget *view)
{
    // Qt can chain the tab order only between widgets of the same window, so a view in another
    // window, or a missing table, leaves the order unchanged.
    if (view && tableView() && view->window() == tableView()->window())
        QWidget::setTabOrder(tableView(), view);
}

BRProductPtr AppProductListDisplay::selectedRootProductInListView() const
{
    const BRProductPtr node = selectedProductInListView();
    return node ? node->productRoot() : nullptr;
}

int AppProductListDisplay::editModeForProduct(const BRProductPtr &product, int designerMode) const
{
    return ListDisplay::editModeForProduct(product, designerMode);
}

QWidget *AppProductListDisplay::editorSidePanelView()
{
    // Made on first request and then reused; if its parent has deleted it meanwhile, the QPointer
    // is null and a new one is made.
    if (!m_sidePanel)
        m_sidePanel = new PlaceholderPane(editorLocalized("Layouts"),
                                          editorLocalized("Layouts and backgrounds for the product will be offered here."));
    return m_sidePanel;
}

void AppProductListDisplay::updateDetailViewForCurrentProduct()
{
    const BRProductPtr product = selectedProduct();
    // Without a selected product the panel keeps its previous contents.
    if (!product)
        return;
    const QString name = LMConfiguration::shared()->localizedString(product->attribute(kAppListDisplayNameKey));
    productTitle()->setTitle(name);
    // Name and price come from the selected product itself, while picture and description come
    // from its root.
    const QImage picture = cryptography::imageWithContentsOfEncryptedFile(
        LMFileFormats::pathForImageWithPath(product->productRoot()->infoAttributes().value(kAppListImageKey).toString()));
    // An unreadable picture sets an empty pixmap, so the previous product's picture does not
    // linger. Others are fitted into 140 by 140 with their proportions kept: 1400 by 700 becomes
    // 140 by 70, and smaller pictures are enlarged.
    productImage()->setPixmap(picture.isNull() ? QPixmap()
                                               : QPixmap::fromImage(picture.scaled(kAppListDetailImageSide, kAppListDetailImageSide,
                                                                                   Qt::KeepAspectRatio,
                                                                                   Qt::SmoothTransformation)));
    const QVariantMap price = LMProductModel::sharedModel()->priceInfoForProduct(product, false);
    productPrice()->setText(price.value(kAppListPriceStringKey).toString());
    const QString description = product->productRoot()->infoAttributes().value(kAppListDescriptionKey).toString();
    productInfo()->setText(description.isEmpty() ? QString() : LMConfiguration::shared()->localizedString(description));
    updateEditorText();
}

void AppProductListDisplay::updateEditorText()
{
    if (!m_editorPane)
        return;
    // The text is rebuilt from its base sentence each time, so the count line appears once at
    // most.
    QString text = editorLocalized("The pages of the chosen product will be designed here.");
    if (!m_addedImages.isEmpty())
        text += QStringLiteral("\n\n")
            + LMLocalizedPluralString(QStringLiteral("%d pictures will be placed on the chosen product."),
                                      m_addedImages.size());
    m_editorPane->setText(text);
}

void AppProductListDisplay::addImagesWithAttributesToSelectedProduct(const QVariantList &images)
{
    LMLogDebug("%d pictures kept for the product editor", int(images.size()));
    // Pictures add up across calls and duplicates are kept: 2 followed by 3 reports 5.
    m_addedImages += images;
    updateEditorText();
}

bool AppProductListDisplay::listTableViewReceivedDrag(const QMimeData *data)
{
    if (!data)
        return true;
    // Picture paths in the program's own format take precedence; URLs in the same drop are then
    // ignored.
    if (data->hasFormat(BRListTableView::PasteboardType)) {
        addImagesWithAttributesToSelectedProduct(picturePathsOfPlist(data->data(BRListTableView::PasteboardType)));
    } else {
        QStringList files;
        for (const QUrl &url : data->urls()) {
            if (url.isLocalFile())
                files << url.toLocalFile();
        }
        QVariantList supported;
        // Only the paths the pool returns are kept. If it returns none, the drop still counts as
        // taken.
        for (const QString &path : BRImagePool::pool()->addSupportedImages(files))
            supported << path;
        addImagesWithAttributesToSelectedProduct(supported);
    }
    return true;
}

bool AppProductListDisplay::listTableViewReceivedPaste(QObject *)
{
    // Unlike a drop, a paste does not fall back to file URLs. Missing data, another format and an
    // empty list all end in false, with nothing added.
    const QMimeData *data = QApplication::clipboard()->mimeData();
    const QVariantList paths =
        data && data->hasFormat(BRListTableView::PasteboardType)
            ? picturePathsOfPlist(data->data(BRListTableView::PasteboardType))
            : QVariantList();
    if (paths.isEmpty())
        return false;
    addImagesWithAttributesToSelectedProduct(paths);
    return true;
}
