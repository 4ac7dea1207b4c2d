/*
 * Runs a page list: a list model feeds titles and thumbnails from the page model, and a selection
 * change in the view leads to updateSelection(), which refreshes the title and buttons and tells
 * the delegate. The previous and next buttons only change the selection, so they take the same
 * path. Thumbnails come from the shared transformer, whose renderer awakeFromNib() sets up;
 * setProduct() then supplies the pages and the product to draw for. Call setDelegate(),
 * awakeFromNib() and setProduct() in that order.
 */
#include "editors/LMPageController.h"

#include <QAbstractListModel>
#include <QHash>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QPushButton>

#include "designer/BRDElement.h"
#include "designview/BRDView.h"
#include "editors/LMImageOfDesignTransformer.h"
#include "editors/LMPageCell.h"
#include "helpers/LMLocalizedString.h"
#include "model/product/LMPageModel.h"
#include "renderer/BRRenderer.h"

// The rows of the page list: each page's title, and its thumbnail rendered
// once until the rows are reloaded.
class LMPageListModel : public QAbstractListModel
{
public:
    explicit LMPageListModel(LMPageController *controller)
        : QAbstractListModel(controller)
        , m_controller(controller)
    {
    }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : m_controller->numberOfRowsInTableView();
    }

    // A thumbnail is made at the first request for a row's decoration and kept by row number, so
    // after a change to the pages it is stale until reload().
    QVariant data(const QModelIndex &index, int role) const override
    {
        const std::shared_ptr<LMPageModel> model = m_controller->pageModel();
        if (!model || !index.isValid())
            return {};
        if (role == Qt::DisplayRole)
            return model->titleForPage(index.row());
        if (role != Qt::DecorationRole)
            return {};
        auto cached = m_thumbnails.find(index.row());
        if (cached == m_thumbnails.end()) {
            const LMImageOfDesignTransformer *transformer =
                LMImageOfDesignTransformer::transformerForName(LMImageOfDesignTransformer::Name);
            const QImage image = transformer ? transformer->transformedValue(QVariant::fromValue(
                                                   model->designForPage(index.row())))
                                             : QImage();
            // Nothing to draw yet is not remembered: a renderer or product may come.
            if (image.isNull())
                return QImage();
            cached = m_thumbnails.insert(index.row(), image);
        }
        return cached.value();
    }

    // The cache is emptied inside the reset, so a view that asks again afterwards gets new
    // pictures. The reset also drops the selection, which update() puts back.
    void reload()
    {
        beginResetModel();
        m_thumbnails.clear();
        endResetModel();
    }

private:
    LMPageController *m_controller;
    mutable QHash<int, QImage> m_thumbnails;
};

LMPageController::LMPageController(QObject *parent)
    : QObject(parent)
{
    m_listModel = new LMPageListModel(this);
    m_tableView = new QListView;
    m_tableView->setObjectName(QStringLiteral("pages"));
    m_tableView->setModel(m_listModel);
    m_tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    // Lets the view measure one row for all, which holds because LMPageCell gives every row the
    // same height.
    m_tableView->setUniformItemSizes(true);
    m_tableView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pageTitle = new QLabel;
    m_pageTitle->setObjectName(QStringLiteral("pageTitle"));
    m_pageTitle->setAlignment(Qt::AlignCenter);
    m_previousButton = new QPushButton(QStringLiteral("◀"));
    m_previousButton->setObjectName(QStringLiteral("previousPage"));
    m_previousButton->setToolTip(LMLocalizedString(QStringLiteral("Previous Page")));
    m_nextButton = new QPushButton(QStringLiteral("▶"));
    m_nextButton->setObjectName(QStringLiteral("nextPage"));
    m_nextButton->setToolTip(LMLocalizedString(QStringLiteral("Next Page")));
    connect(m_previousButton, &QPushButton::clicked, this, [this] { showPreviousPage(); });
    connect(m_nextButton, &QPushButton::clicked, this, [this] { showNextPage(); });
    // Connected after setModel(), since that call gives the view a new selection model.
    connect(m_tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { updateSelection(); });
}

LMPageController::~LMPageController()
{
    LMImageOfDesignTransformer::unregisterTransformer();
    // Widgets never laid out by an editor go with the controller.
    for (QWidget *widget : {static_cast<QWidget *>(m_tableView), static_cast<QWidget *>(m_pageTitle),
                            static_cast<QWidget *>(m_previousButton), static_cast<QWidget *>(m_nextButton)}) {
        // Once laid out, a widget belongs to its parent; one already deleted reads as null through
        // its QPointer.
        if (widget && !widget->parentWidget())
            delete widget;
    }
}

void LMPageController::awakeFromNib()
{
    // 1. The pages.
    m_pageModel = std::make_shared<LMPageModel>();
    // 2. Pages are drawn as pictures of their design.
    LMImageOfDesignTransformer::registerTransformer();
    // 3. A renderer for small pictures of the pages.
    auto renderer = std::make_unique<BRRenderer>();
    renderer->setDrawsLayout(true);
    renderer->setDrawsQualityIndicator(false);
    renderer->setAntiAliased(false);
    renderer->setDrawsPreview(true);
    renderer->setDrawsEmptyBackgroundImages(false);
    if (m_delegate)
        renderer->setView(m_delegate->designView());
    // Comes after registerTransformer(), because registering drops the shared renderer.
    LMImageOfDesignTransformer::setRenderer(std::move(renderer));
    // 4. The cell that draws a page.
    m_pageCell = new LMPageCell(m_tableView);
    m_tableView->setItemDelegate(m_pageCell);
}

// The product reaches the transformer before update(), so new thumbnails are drawn for it.
// update() blocks the selection signal, hence the explicit updateSelection() at the end.
void LMPageController::setProduct(const std::shared_ptr<BRProduct> &product, const std::shared_ptr<BRDElement> &design)
{
    if (m_pageModel)
        m_pageModel->loadPagesForProduct(product, design);
    if (!product)
        return;
    LMImageOfDesignTransformer::setProduct(product);
    update();
    updateSelection();
}

std::shared_ptr<BRProduct> LMPageController::product() const
{
    return m_pageModel ? m_pageModel->product() : nullptr;
}

void LMPageController::display()
{
    m_tableView->viewport()->update();
}

// The row is read before the reset clears the selection, and signals stay blocked so that
// restoring it does not tell the delegate. With row 5 selected and only 3 pages after the reload,
// nothing is selected again.
void LMPageController::update()
{
    const int row = selectedRow();
    const QSignalBlocker blocker(m_tableView->selectionModel());
    m_listModel->reload();
    // Reloading keeps the page the user is on.
    if (row >= 0 && row < numberOfRowsInTableView())
        m_tableView->selectionModel()->select(m_listModel->index(row), QItemSelectionModel::ClearAndSelect);
}

int LMPageController::numberOfRowsInTableView() const
{
    return m_pageModel ? m_pageModel->numberOfPages() : 0;
}

int LMPageController::selectedRow() const
{
    const QModelIndexList rows = m_tableView->selectionModel()->selectedIndexes();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void LMPageController::updateSelection()
{
    // 1. The selected page, or the first.
    const int row = std::max(selectedRow(), 0);
    // 2. Its title.
    const QString title = m_pageModel ? m_pageModel->titleForPage(row) : QString();
    m_pageTitle->setText(title.isEmpty() ? QString() : title);
    // 3. The buttons to the pages before and after.
    m_previousButton->setEnabled(row >= 1);
    // With 5 pages, row 4 disables this button, as 4 < 4 fails; with no pages, row 0 disables
    // both.
    m_nextButton->setEnabled(row < numberOfRowsInTableView() - 1);
    // 4. Tell the delegate.
    if (m_delegate)
        m_delegate->didSelectPage(row, m_pageModel ? m_pageModel->designForPage(row) : nullptr);
}

// Steps past either end are ignored: from row 4 of 5, an offset of 1 gives 5 and returns.
void LMPageController::skipPageWithOffset(int offset)
{
    const int target = selectedRow() + offset;
    if (target < 0 || target >= numberOfRowsInTableView())
        return;
    const QModelIndex index = m_listModel->index(target);
    m_tableView->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    // The current index follows the selection, so keyboard moves start from the new page.
    m_tableView->setCurrentIndex(index);
    m_tableView->scrollTo(index);
}
