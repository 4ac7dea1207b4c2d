#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include "order/LMCartViewDelegate.h"
#include "order/LMOrderWizard.h"

class BRBackgroundView;
class BRShoppingCart;
class Error;
class LMButtonsView;
class LMCartView;
class LMMainButton;
class LMOrderHost;
class LMSpinner;
class LMTitleView;
class QComboBox;
class QImage;
class QLabel;
class QProcess;
class QScrollArea;
class QWidget;
class TMSProtocol;

// The cart screen's controller: the list of the shared cart's entries, the
// lab's totals, the transfer menu (online or disc order), the shipping menu
// and the order button; it saves the cart as a package with a preview page
// and opens a package or a bare cart file again. The cart and the prices
// are the cart's and the lab protocol's; the menus only mirror the
// protocol's choices. Main thread only; saving and loading block it.
class ShoppingCartDisplay : public QObject, public LMCartViewDelegate, public LMOrderWizardDelegate
{
    Q_OBJECT
    Q_PROPERTY(bool cartIsEmpty READ cartIsEmpty NOTIFY cartIsEmptyChanged)
    Q_PROPERTY(bool cartHasPrints READ cartHasPrints NOTIFY cartHasPrintsChanged)
    Q_PROPERTY(bool canApplyOptimization READ canApplyOptimization NOTIFY canApplyOptimizationChanged)
    Q_PROPERTY(bool CDOrderNotSupported READ CDOrderNotSupported NOTIFY CDOrderNotSupportedChanged)
public:
    // Tags of the transfer menu.
    enum Transfer { Online = 0, CDOrder = 1 };
    // The preview page's side, in points.
    static constexpr int PreviewSide = 600;
    inline static const QString QuickLookFolder = QStringLiteral("QuickLook");
    inline static const QString PreviewFileName = QStringLiteral("Preview.pdf");
    inline static const QString IconFileName = QStringLiteral("Icon.png");

    explicit ShoppingCartDisplay(QObject *parent = nullptr);
    ~ShoppingCartDisplay() override;

    // The outlets that are not the panel's own views; neither is owned.
    void setAppController(LMOrderHost *host);
    void setOrderController(LMOrderWizard *wizard) { m_newOrderController = wizard; }

    // Sets the panel up once; later calls do nothing.
    void awakeFromNib();
    // The container of the whole screen, and the list in it.
    QWidget *cartView() const;
    LMCartView *listView() const { return m_listView; }
    LMOrderHost *appController() const { return m_appController; }
    LMOrderWizard *orderController() const { return m_newOrderController; }

    bool cartIsEmpty() const;
    // Some prints item has pictures to order.
    bool cartHasPrints() const;
    bool canApplyOptimization() const;
    bool CDOrderNotSupported() const;

    void reloadTransfer();
    void reloadShipping();
    // The menu title of a shipping method code; empty for a code outside 0 to 3.
    static QString LM_shippingMethodTitleForTag(int tag);
    void reloadData() override;
    // Menus, totals and list again; keepShipping keeps the shipping menu and the rows.
    void LM_reloadData(bool keepShipping);
    void transferChanged(QComboBox *sender);
    void shippingChanged(QComboBox *sender);
    void startOrder();
    int productAtIndexChangedCountTo(int index, int count) override;
    void orderFinished() override;
    void orderSent() override;
    // A small spinner at the list's top right.
    void startSpinner();
    void stopSpinner();

    bool saveShoppingCartAtPath(const QString &path, Error *error);
    // At the cart's own file path.
    bool saveShoppingCartWithError(Error *error);
    // A package folder or a bare cart file; the cart's file path stays on a failure.
    bool loadCartAtPath(const QString &path, Error *error);
    // The view after the order button in the keyboard loop.
    void setKeyViewForAfterLast(QWidget *view);
    bool LM_saveShoppingCart(BRShoppingCart &cart, const QString &path, Error *error);

    // The screen's parts (the window file's outlets).
    QComboBox *transferField() const { return m_transferField; }
    QComboBox *shippingList() const { return m_shippingList; }
    LMMainButton *orderButton() const { return m_orderButton; }
    LMButtonsView *buttonsView() const { return m_buttonsView; }
    LMTitleView *cartTitle() const { return m_cartTitle; }
    QScrollArea *listScrollView() const { return m_listScroll; }
    // The nine amount fields and labels, hidden together when the edition hides prices.
    QList<QLabel *> amountWidgets() const;
    // The shown amounts, by their totals key ("TMSCartTotal" and so on).
    QString amountText(const QString &totalsKey) const;
    LMSpinner *spinner() const;

    // The page of the package preview: the list drawn without controls,
    // as a PDF of 600 by 600 points and as a square picture.
    QByteArray previewPDF();
    QImage previewImage(int side);
    // The program that sets a package's icon while it runs; the program
    // (tests name a stand-in).
    QProcess *iconProcess() const;
    static void setIconProgramForTests(const QString &program);

signals:
    void cartIsEmptyChanged();
    void cartHasPrintsChanged();
    void canApplyOptimizationChanged();
    void CDOrderNotSupportedChanged();

private:
    void buildWindow();
    void linkKeyLoop();
    void announceFlags();
    void showTotals(const QVariantMap &totals);
    // The lab's totals for the cart as it is now; the cart keeps them for
    // its order-value limit.
    QVariantMap recalculateTotals();
    int selectedTag(QComboBox *menu) const;
    TMSProtocol *protocol() const;
    void writePackageExtras(const QString &stagedPackage);
    void setPackageIcon(const QString &package);

    LMOrderHost *m_appController = nullptr;
    QPointer<QWidget> m_cartView;
    LMCartView *m_listView = nullptr;
    QScrollArea *m_listScroll = nullptr;
    LMTitleView *m_cartTitle = nullptr;
    LMTitleView *m_orderTitle = nullptr;
    BRBackgroundView *m_cartBG = nullptr;
    QLabel *m_sumField = nullptr;
    QComboBox *m_transferField = nullptr;
    QComboBox *m_shippingList = nullptr;
    LMButtonsView *m_buttonsView = nullptr;
    LMMainButton *m_orderButton = nullptr;
    QLabel *m_sumTextField = nullptr;
    QLabel *m_VATTextField = nullptr;
    QLabel *m_cartText = nullptr;
    QLabel *m_shippingTitle = nullptr;
    QLabel *m_shippingInfo = nullptr;
    QLabel *m_transferTitle = nullptr;
    QLabel *m_transferInfo = nullptr;
    QLabel *m_totalField = nullptr;
    QLabel *m_totalTextField = nullptr;
    QLabel *m_shippingField = nullptr;
    QLabel *m_shippingTextField = nullptr;
    QLabel *m_baseField = nullptr;
    QLabel *m_baseTextField = nullptr;
    LMOrderWizard *m_newOrderController = nullptr;
    QPointer<LMSpinner> m_progressIndicator;
    QPointer<QWidget> m_keyViewForAfterLast;
    QPointer<QProcess> m_iconProcess;
    bool m_awake = false;
    // What the flags said at their last announcement.
    bool m_announced[4] = {false, false, false, false};
    bool m_announcedOnce = false;
};
