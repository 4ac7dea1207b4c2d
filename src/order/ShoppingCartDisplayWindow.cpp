// The cart screen's window: the list pane with its title and button bar,
// and the order options pane beside it.
#include "order/ShoppingCartDisplay.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "chrome/BRBackgroundView.h"
#include "chrome/LMButton.h"
#include "chrome/LMButtonsView.h"
#include "chrome/LMChromeFont.h"
#include "chrome/LMMainButton.h"
#include "chrome/LMTitleView.h"
#include "helpers/LMLocalizedString.h"
#include "order/LMCartView.h"

namespace {

// The options pane keeps this width whatever the window's size; less the margin of 14 on both
// sides, 270 - 28 = 242 pixels are left for its texts, menus and amounts.
constexpr int kOptionsPaneWidth = 270;
constexpr int kButtonBarHeight = 44;
constexpr int kOptionsMargin = 14;
constexpr int kOrderButtonHeight = 32;
// One step of the list's scroll bar in pixels. Qt multiplies it by the lines per wheel notch, so
// the usual three lines move the list by 48.
constexpr int kLineStep = 16;

// The key is both the text in the source and what is looked up for the user's language. An empty
// key skips the lookup and gives an empty label, to be filled later. The name becomes the object
// name, by which Qt finds the widget.
QLabel *cartWindowLabel(QWidget *parent, const QString &key, const char *name, qreal size = 12, bool bold = false)
{
    auto *label = new QLabel(key.isEmpty() ? QString() : LMLocalizedString(key), parent);
    label->setObjectName(QString::fromLatin1(name));
    // Qt's default guesses from the content whether a text is rich text; plain text shows any "<"
    // or "&" as it stands.
    label->setTextFormat(Qt::PlainText);
    label->setFont(LMChromeFont::systemFont(size, bold));
    return label;
}

// A label without text yet, set to the right so that the figures of the grid's second column end
// on one edge. The size is fixed at 12; a larger amount needs its font set again afterwards.
QLabel *cartWindowAmount(QWidget *parent, const char *name, bool bold = false)
{
    QLabel *amount = cartWindowLabel(parent, {}, name, 12, bold);
    amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return amount;
}

QComboBox *cartWindowMenu(QWidget *parent, const char *name)
{
    auto *menu = new QComboBox(parent);
    menu->setObjectName(QString::fromLatin1(name));
    // Tab and click give the menu the focus, which linkKeyLoop relies on; rolling the wheel over
    // it does not.
    menu->setFocusPolicy(Qt::StrongFocus);
    return menu;
}

} // namespace

// Creates the widgets and lays them out, but leaves the cart text, the menus and the amounts
// empty. It has to run before linkKeyLoop and amountWidgets, which use the pointers set here. The
// container is made without a parent, so it belongs to nobody until it is put into a window; the
// widgets below it go when it goes.
void ShoppingCartDisplay::buildWindow()
{
    auto *container = new QWidget;
    container->setObjectName(QStringLiteral("mCartView"));
    m_cartView = container;
    auto *row = new QHBoxLayout(container);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // The list pane.
    auto *listPane = new QWidget(container);
    auto *listColumn = new QVBoxLayout(listPane);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(0);
    m_cartTitle = new LMTitleView(listPane);
    m_cartTitle->setObjectName(QStringLiteral("mCartTitle"));
    // The height is fixed at what the title asks for now, so a taller window gives its extra
    // height to the list instead.
    m_cartTitle->setFixedHeight(m_cartTitle->sizeHint().height());
    m_listScroll = new QScrollArea(listPane);
    m_listScroll->setObjectName(QStringLiteral("mListScroll"));
    m_listScroll->setFrameShape(QFrame::NoFrame);
    m_listScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area leaves the list's size alone: the height the list gives itself sets the
    // scroll range, and a list wider than the viewport is cut off, as the horizontal bar is
    // switched off.
    m_listScroll->setWidgetResizable(false);
    m_listScroll->verticalScrollBar()->setSingleStep(kLineStep);
    m_listView = new LMCartView;
    m_listView->setObjectName(QStringLiteral("mListView"));
    // previewPDF and previewImage hand the same delegate to their own LMCartView, so a change to
    // the delegate's answers shows on the screen and in the saved package alike.
    m_listView->setDelegate(this);
    // The scroll area takes ownership here, which is why the list was made without a parent.
    m_listScroll->setWidget(m_listView);
    // Paints the part of the viewport that a short list does not cover in the Base colour instead
    // of the window's.
    m_listScroll->viewport()->setAutoFillBackground(true);
    m_listScroll->viewport()->setBackgroundRole(QPalette::Base);
    m_buttonsView = new LMButtonsView(listPane);
    m_buttonsView->setObjectName(QStringLiteral("mButtonsView"));
    m_buttonsView->setFixedHeight(kButtonBarHeight);
    m_buttonsView->setAutoresizesSubviews(true);
    listColumn->addWidget(m_cartTitle);
    listColumn->addWidget(m_listScroll, 1);
    listColumn->addWidget(m_buttonsView);
    // Of the two panes only this one stretches: in a container 900 wide, the list gets 900 - 270 =
    // 630.
    row->addWidget(listPane, 1);

    // The order options pane.
    auto *optionsPane = new QWidget(container);
    optionsPane->setFixedWidth(kOptionsPaneWidth);
    auto *optionsColumn = new QVBoxLayout(optionsPane);
    optionsColumn->setContentsMargins(0, 0, 0, 0);
    optionsColumn->setSpacing(0);
    m_orderTitle = new LMTitleView(optionsPane);
    m_orderTitle->setObjectName(QStringLiteral("mOrderTitle"));
    m_orderTitle->setFixedHeight(m_orderTitle->sizeHint().height());
    m_cartBG = new BRBackgroundView(optionsPane);
    m_cartBG->setObjectName(QStringLiteral("mCartBG"));
    optionsColumn->addWidget(m_orderTitle);
    optionsColumn->addWidget(m_cartBG, 1);
    row->addWidget(optionsPane);

    auto *options = new QVBoxLayout(m_cartBG);
    options->setContentsMargins(kOptionsMargin, kOptionsMargin, kOptionsMargin, kOptionsMargin);
    options->setSpacing(6);
    m_cartText = cartWindowLabel(m_cartBG, {}, "cartText", 11);
    m_cartText->setWordWrap(true);
    m_transferTitle = cartWindowLabel(m_cartBG, QStringLiteral("Transfer"), "transferTitle", 13, true);
    m_transferInfo = cartWindowLabel(m_cartBG, QStringLiteral("Send your order over the Internet, or burn it on a CD."),
                                     "transferInfo", 11);
    m_transferInfo->setWordWrap(true);
    m_transferField = cartWindowMenu(m_cartBG, "mTransferField");
    m_shippingTitle = cartWindowLabel(m_cartBG, QStringLiteral("Shipping"), "shippingTitle", 13, true);
    m_shippingInfo = cartWindowLabel(m_cartBG, QStringLiteral("Choose how your order reaches you."), "shippingInfo", 11);
    m_shippingInfo->setWordWrap(true);
    m_shippingList = cartWindowMenu(m_cartBG, "mShippingList");
    // The activated signal comes from the user's choice only, so filling a menu or setting its
    // entry in code does not run these handlers. It also comes when the entry already shown is
    // picked again, which the handlers must bear.
    connect(m_transferField, &QComboBox::activated, this, [this] { transferChanged(m_transferField); });
    connect(m_shippingList, &QComboBox::activated, this, [this] { shippingChanged(m_shippingList); });
    // The casts give the braced list a single element type; labels and menus mixed would not
    // compile.
    for (QWidget *part : {static_cast<QWidget *>(m_cartText), static_cast<QWidget *>(m_transferTitle),
                          static_cast<QWidget *>(m_transferInfo), static_cast<QWidget *>(m_transferField)})
        options->addWidget(part);
    options->addSpacing(10);
    for (QWidget *part : {static_cast<QWidget *>(m_shippingTitle), static_cast<QWidget *>(m_shippingInfo),
                          static_cast<QWidget *>(m_shippingList)})
        options->addWidget(part);
    options->addSpacing(14);

    // The amounts.
    auto *amounts = new QGridLayout;
    amounts->setHorizontalSpacing(8);
    amounts->setVerticalSpacing(4);
    m_totalTextField = cartWindowLabel(m_cartBG, QStringLiteral("Products:"), "mTotalTextField");
    m_totalField = cartWindowAmount(m_cartBG, "mTotalField");
    m_baseTextField = cartWindowLabel(m_cartBG, QStringLiteral("Base fee:"), "mBaseTextField");
    m_baseField = cartWindowAmount(m_cartBG, "mBaseField");
    m_shippingTextField = cartWindowLabel(m_cartBG, QStringLiteral("Shipping fee:"), "mShippingTextField");
    m_shippingField = cartWindowAmount(m_cartBG, "mShippingField");
    m_sumTextField = cartWindowLabel(m_cartBG, QStringLiteral("Total:"), "mSumTextField", 13, true);
    m_sumField = cartWindowAmount(m_cartBG, "mSumField", true);
    // Brings the sum up to the size of its caption, since cartWindowAmount made it at 12.
    m_sumField->setFont(LMChromeFont::systemFont(13, true));
    m_VATTextField = cartWindowLabel(m_cartBG, QStringLiteral("incl. VAT"), "mVATTextField", 10);
    m_VATTextField->setAlignment(Qt::AlignRight);
    amounts->addWidget(m_totalTextField, 0, 0);
    amounts->addWidget(m_totalField, 0, 1);
    amounts->addWidget(m_baseTextField, 1, 0);
    amounts->addWidget(m_baseField, 1, 1);
    amounts->addWidget(m_shippingTextField, 2, 0);
    amounts->addWidget(m_shippingField, 2, 1);
    amounts->addWidget(m_sumTextField, 3, 0);
    amounts->addWidget(m_sumField, 3, 1);
    // Row 4, column 0, one row high and two columns wide: with its right alignment the note ends
    // under the sum.
    amounts->addWidget(m_VATTextField, 4, 0, 1, 2);
    // Hands the grid to the options layout, which owns it from here on; the labels in it were
    // children of m_cartBG from the start.
    options->addLayout(amounts);
    // Takes up the spare height, which keeps the order button at the bottom of the pane.
    options->addStretch(1);

    m_orderButton = new LMMainButton(m_cartBG);
    m_orderButton->setObjectName(QStringLiteral("mOrderButton"));
    m_orderButton->setText(LMLocalizedString(QStringLiteral("Order Now")));
    m_orderButton->setFont(LMChromeFont::systemFont(13, true));
    m_orderButton->setFixedHeight(kOrderButtonHeight);
    m_orderButton->setFocusPolicy(Qt::StrongFocus);
    connect(m_orderButton, &QAbstractButton::clicked, this, &ShoppingCartDisplay::startOrder);
    options->addWidget(m_orderButton);
}

// The nine labels of the amounts grid, figures and captions together, for code that treats them as
// one group. A label added to the grid has to be added here too.
QList<QLabel *> ShoppingCartDisplay::amountWidgets() const
{
    return {m_sumField,          m_sumTextField,  m_VATTextField, m_totalField, m_totalTextField,
            m_shippingField, m_shippingTextField, m_baseField,    m_baseTextField};
}

// Links only the widgets there are at the time of the call, so it has to run again when the bar's
// buttons or m_keyViewForAfterLast change.
void ShoppingCartDisplay::linkKeyLoop()
{
    // After the list's rows: the bar's buttons, the two menus, the order
    // button and the view the application puts after it.
    const QList<LMButton *> buttons = m_buttonsView->buttonsViews();
    // Starts at 1 because each button is linked to the one before it: A, B, C gives A to B, then B
    // to C. With no button or just one, nothing is linked.
    for (qsizetype i = 1; i < buttons.size(); ++i)
        QWidget::setTabOrder(buttons.at(i - 1), buttons.at(i));
    // The bar is told what follows its last button, so that step is not linked here.
    m_buttonsView->setKeyViewForAfterLast(m_transferField);
    QWidget::setTabOrder(m_transferField, m_shippingList);
    QWidget::setTabOrder(m_shippingList, m_orderButton);
    // Qt links the tab order only within one window. Until the container is placed in the
    // application's window it is a window of its own, so this link is left out and needs a later
    // call.
    if (m_keyViewForAfterLast && m_keyViewForAfterLast->window() == m_orderButton->window())
        QWidget::setTabOrder(m_orderButton, m_keyViewForAfterLast);
}
