/*
 * Joins the cart panel, the order wizard and the upload steps, and serves them to the main window
 * as one object. The constructor links them by plain pointers while this class owns all three.
 * View, load and save calls go to the panel, whereas questions about the cart's state go straight
 * to the shared shopping cart. The panel is only set up once setOrderHost() is called.
 */
#include "app/CartDisplayAdapter.h"

#include "model/cart/BRShoppingCart.h"
#include "order/LMCartView.h"
#include "order/LMOrderUpload.h"
#include "order/LMOverviewPage.h"
#include "order/NewOrderController.h"
#include "order/ShoppingCartDisplay.h"

#include <QLabel>

CartDisplayAdapter::CartDisplayAdapter(std::unique_ptr<LMOrderWizard> wizard)
    : m_display(std::make_unique<ShoppingCartDisplay>())
{
    if (wizard) {
        // With a wizard handed in, m_finishing stays null, so isSendingOrder() answers false.
        m_wizard = std::move(wizard);
    } else {
        auto controller = std::make_unique<NewOrderController>();
        auto upload = std::make_unique<LMOrderUpload>(controller.get());
        // The finished page and the confirmation repeat what the summary showed.
        NewOrderController *wizard = controller.get();
        // Runs when the upload asks for the summary, so it reads the labels as they are then. The
        // captured pointer stays valid when ownership moves to m_wizard below, as the object
        // itself does not move.
        upload->setSummaryProvider([wizard] {
            LMOrderUpload::Summary summary;
            // Without an overview page the address and payment texts stay at their defaults, but
            // infoParams is still filled.
            if (const LMOverviewPage *page = wizard->overviewPage()) {
                summary.address = page->address()->text();
                summary.billingAddress = page->addressB()->text();
                summary.billingLabelHidden = summary.billingAddress.isEmpty();
                summary.paymentType = page->payment()->text();
            }
            summary.infoParams = wizard->overviewInfo();
            return summary;
        });
        controller->setFinishing(upload.get());
        m_finishing = std::move(upload);
        m_wizard = std::move(controller);
    }
    // The panel keeps a plain pointer to the wizard. Members are destroyed in reverse order of
    // declaration, so the panel goes first, then the wizard, then the finishing steps.
    m_display->setOrderController(m_wizard.get());
}

CartDisplayAdapter::~CartDisplayAdapter() = default;

QWidget *CartDisplayAdapter::cartView()
{
    return m_display->cartView();
}

QWidget *CartDisplayAdapter::listView()
{
    return m_display->listView();
}

void CartDisplayAdapter::reloadData()
{
    m_display->reloadData();
}

void CartDisplayAdapter::setKeyViewForAfterLast(QWidget *view)
{
    m_display->setKeyViewForAfterLast(view);
}

bool CartDisplayAdapter::loadCartAtPath(const QString &path, Error *error)
{
    return m_display->loadCartAtPath(path, error);
}

bool CartDisplayAdapter::saveShoppingCartWithError(Error *error)
{
    return m_display->saveShoppingCartWithError(error);
}

bool CartDisplayAdapter::saveShoppingCartAtPath(const QString &path, Error *error)
{
    return m_display->saveShoppingCartAtPath(path, error);
}

int CartDisplayAdapter::productAtIndexChangedCountTo(int index, int count)
{
    return m_display->productAtIndexChangedCountTo(index, count);
}

void CartDisplayAdapter::setOrderHost(LMOrderHost *host)
{
    m_display->setAppController(host);
    m_wizard->setOrderHost(host);
    // Comes last so that both panel and wizard know the host when the panel sets itself up.
    m_display->awakeFromNib();
}

void CartDisplayAdapter::setPreferenceController(QObject *controller)
{
    m_wizard->setPreferenceController(controller);
}

bool CartDisplayAdapter::cartIsModified() const
{
    return BRShoppingCart::sharedShoppingCart()->isModified();
}

QString CartDisplayAdapter::cartFilePath() const
{
    return BRShoppingCart::sharedShoppingCart()->filePath();
}

void CartDisplayAdapter::removeItem(const QVariant &cartItem)
{
    // A variant that holds no cart item gives a null pointer and removes nothing.
    if (const BRCartItemPtr item = cartItem.value<BRCartItemPtr>())
        BRShoppingCart::sharedShoppingCart()->removeItem(item);
}

bool CartDisplayAdapter::isSendingOrder() const
{
    // The cast also yields null when there are no finishing steps or they are of another kind;
    // neither counts as sending.
    const auto *upload = dynamic_cast<const LMOrderUpload *>(m_finishing.get());
    return upload
           && (upload->state() == LMOrderUpload::State::Preparing || upload->state() == LMOrderUpload::State::Transferring);
}
