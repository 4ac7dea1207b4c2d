#pragma once

#include <memory>

#include "app/ShoppingCartDisplayInterface.h"
#include "order/LMOrderWizard.h"

class LMOrderFinishing;
class LMOrderWizard;
class ShoppingCartDisplay;

// Serves the cart panel to the main window with its order wizard, whose
// last steps send or burn the order. The panel sets itself up once the
// application controller hands itself over. Main thread only.
class CartDisplayAdapter : public ShoppingCartDisplayInterface
{
public:
    // wizard: the order wizard to start; none: the real one.
    explicit CartDisplayAdapter(std::unique_ptr<LMOrderWizard> wizard = nullptr);
    ~CartDisplayAdapter() override;

    ShoppingCartDisplay *display() const { return m_display.get(); }
    LMOrderWizard *wizard() const { return m_wizard.get(); }
    // The wizard's summary and upload steps; none when a wizard was handed in.
    LMOrderFinishing *finishing() const { return m_finishing.get(); }

    QWidget *cartView() override;
    QWidget *listView() override;
    void reloadData() override;
    void setKeyViewForAfterLast(QWidget *view) override;
    bool loadCartAtPath(const QString &path, Error *error) override;
    bool saveShoppingCartWithError(Error *error) override;
    bool saveShoppingCartAtPath(const QString &path, Error *error) override;
    int productAtIndexChangedCountTo(int index, int count) override;
    void setOrderHost(LMOrderHost *host) override;
    void setPreferenceController(QObject *controller) override;

    bool cartIsModified() const override;
    QString cartFilePath() const override;
    void removeItem(const QVariant &cartItem) override;
    bool isSendingOrder() const override;

private:
    std::unique_ptr<LMOrderFinishing> m_finishing;
    std::unique_ptr<LMOrderWizard> m_wizard;
    std::unique_ptr<ShoppingCartDisplay> m_display;
};
