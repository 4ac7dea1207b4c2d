#pragma once

#include <QLabel>
#include <QListView>
#include <QObject>
#include <QPointer>
#include <QPushButton>

#include <memory>

class BRDElement;
class BRDView;
class BRProduct;
class LMPageCell;
class LMPageModel;
class LMPageListModel;

// The editor beside a page list: told which page the user chose, and asked
// for its design view, whose renderer settings the thumbnails follow.
class LMPageDelegate
{
public:
    virtual ~LMPageDelegate() = default;
    // design: the page's element; null outside the pages.
    virtual void didSelectPage(int page, const std::shared_ptr<BRDElement> &design) = 0;
    virtual BRDView *designView() const = 0;
};

// Drives the page list of a multi-page product from a page model: one row
// per page with its thumbnail and title, the selected page's title and the
// previous and next buttons. Selecting a page tells the delegate. The
// widgets are the controller's children until the editor lays them out.
// Main thread only.
class LMPageController : public QObject
{
    Q_OBJECT
public:
    static constexpr int RowHeight = 100;

    explicit LMPageController(QObject *parent = nullptr);
    ~LMPageController() override;

    void setDelegate(LMPageDelegate *delegate) { m_delegate = delegate; } // not owned
    LMPageDelegate *delegate() const { return m_delegate; }
    // An empty model, the thumbnail transformer with a renderer of its own
    // over the delegate's design view, the row cell. Set the delegate first.
    void awakeFromNib();

    std::shared_ptr<LMPageModel> pageModel() const { return m_pageModel; }
    // The table is not reloaded.
    void setPageModel(const std::shared_ptr<LMPageModel> &model) { m_pageModel = model; }
    // Loads the product's pages (from design, else the product's own) and
    // shows them; without a product nothing else happens.
    void setProduct(const std::shared_ptr<BRProduct> &product, const std::shared_ptr<BRDElement> &design);
    void setProduct(const std::shared_ptr<BRProduct> &product) { setProduct(product, nullptr); }
    std::shared_ptr<BRProduct> product() const;

    // Redraws the rows; update() reloads them with fresh thumbnails.
    void display();
    void update();
    // The title, the buttons and the delegate follow the selected row (row 0 when none).
    void updateSelection();
    void showPreviousPage() { skipPageWithOffset(-1); }
    void showNextPage() { skipPageWithOffset(1); }
    void skipPageWithOffset(int offset);
    int numberOfRowsInTableView() const;
    int selectedRow() const;

    QListView *tableView() const { return m_tableView; }
    QLabel *pageTitle() const { return m_pageTitle; }
    QPushButton *previousButton() const { return m_previousButton; }
    QPushButton *nextButton() const { return m_nextButton; }
    LMPageCell *pageCell() const { return m_pageCell; }

private:
    LMPageDelegate *m_delegate = nullptr;
    std::shared_ptr<LMPageModel> m_pageModel;
    QPointer<QListView> m_tableView;
    QPointer<QLabel> m_pageTitle;
    QPointer<QPushButton> m_previousButton;
    QPointer<QPushButton> m_nextButton;
    LMPageCell *m_pageCell = nullptr;
    LMPageListModel *m_listModel = nullptr;
};
