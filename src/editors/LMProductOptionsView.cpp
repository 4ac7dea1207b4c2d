/*
 * Shows a captioned drop-down list for each step between a product and its root that offers more
 * than one choice. setProduct walks up the parents and rebuilds the lists, and layoutButtons
 * places them beside a caption column that paintEvent fills. A pick goes through
 * optionsButtonChanged to the delegate, which can refuse it, and a rebuild for the resulting
 * product is queued. m_buttons and m_captions run in parallel, so they have to be changed
 * together.
 */
#include "editors/LMProductOptionsView.h"

#include <QFontMetrics>
#include <QPainter>

#include "editors/BRProductOptionsView.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"

namespace {
const QString kOptionListDispNameKey = QStringLiteral("dispname");
const QString kOptionListGroupNameKey = QStringLiteral("name");
const QString kOptionListHeadingKey = QStringLiteral("Options:");

QFont optionListPopupFont()
{
    QFont font = QWidget().font();
    font.setPointSizeF(10.0);
    return font;
}

QFont optionListCaptionFont()
{
    QFont font = optionListPopupFont();
    font.setBold(true);
    return font;
}
} // namespace

LMProductOptionsView::LMProductOptionsView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("productOptionsView"));
}

void LMProductOptionsView::setProduct(const BRProductPtr &product)
{
    // Held weakly: this view does not keep the product alive, so later uses lock it and check for
    // null.
    m_product = product;
    for (QComboBox *button : std::as_const(m_buttons)) {
        if (!button->parentWidget())
            qWarning("BRProductsOptionsView : button has no superview!");
        button->setParent(nullptr);
        // Detaching removes the list from view at once, while the deletion waits for the event
        // loop.
        button->deleteLater();
    }
    m_buttons.clear();
    m_captions.clear();
    const BRProductPtr root = product ? product->productRoot() : nullptr;
    LMLogDebug("rootProduct is %@", root ? root->productID() : QString());
    BRProductPtr current = product;
    int level = 0;
    while (current && root && current != root) {
        const BRProductPtr parent = current->parent();
        if (!parent)
            break;
        if (parent->children().size() > 1) {
            auto *button = new QComboBox(this);
            button->setFont(optionListPopupFont());
            // The tag is the number of steps up from the product, counting those without a list.
            // If the parent has one child and the grandparent three, the only list gets tag 1, not
            // 0.
            button->setProperty("tag", level);
            for (const BRProductPtr &child : parent->children()) {
                button->addItem(LMLocalizedString(child->attribute(kOptionListDispNameKey)));
                if (child == current)
                    button->setCurrentIndex(button->count() - 1);
            }
            // activated fires only for the user's picks, so setting the index in code does not
            // report a change.
            connect(button, &QComboBox::activated, this, [this, button](int) { optionsButtonChanged(button); });
            // The walk runs from the product upwards, so prepending puts the choice nearest the
            // root on top.
            m_buttons.prepend(button);
            m_captions.prepend(LMLocalizedString(parent->attribute(kOptionListGroupNameKey)));
        }
        current = parent;
        ++level;
    }
    // The lists were created bottom to top; without this the Tab key would follow that order.
    for (int i = 1; i < m_buttons.size(); ++i)
        setTabOrder(m_buttons.at(i - 1), m_buttons.at(i));
    layoutButtons();
    if (m_buttons.isEmpty()) {
        if (!isHidden())
            hide();
    } else if (isHidden()) {
        show();
    }
    update();
}

// The column is as wide as the widest caption in the bold font that paintEvent also uses, so the
// lists line up. A view too narrow gives them width 0.
void LMProductOptionsView::layoutButtons()
{
    const QFontMetrics metrics(optionListCaptionFont());
    m_captionWidth = 0;
    for (const QString &caption : std::as_const(m_captions))
        m_captionWidth = std::max(m_captionWidth, metrics.horizontalAdvance(caption));
    const int x = m_captionWidth + PopupMargin;
    int y = FirstPopupY;
    for (QComboBox *button : std::as_const(m_buttons)) {
        const int h = button->sizeHint().height();
        button->setGeometry(x, y, std::max(0, width() - x - PopupMargin), h);
        button->show();
        y += h + PopupGap;
    }
}

void LMProductOptionsView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutButtons();
}

QSize LMProductOptionsView::sizeHint() const
{
    int bottom = FirstPopupY;
    for (const QComboBox *button : m_buttons)
        bottom += button->sizeHint().height() + PopupGap;
    return {200, bottom + PopupGap};
}

void LMProductOptionsView::optionsButtonChanged(QComboBox *button)
{
    const BRProductPtr product = m_product.lock();
    if (!product || !button)
        return;
    const BRProductPtr next =
        BRProductOptionsView::selectedProductForButton(product, button->property("tag").toInt(), button->currentIndex());
    if (!next)
        return;
    LMLogDebug("Switch to: %@", next->productIDPath());
    if (!m_delegate)
        return;
    // Rebuilding may delete the button that is telling us: later.
    const bool agreed = m_delegate->optionsViewShouldChangeToProduct(*this, next);
    // After a refusal the present product is shown again, which sets the list back to its old
    // entry. It is locked anew because the delegate call may have changed it.
    const BRProductPtr shown = agreed ? next : m_product.lock();
    // The captured pointer keeps the product alive until the rebuild runs, and the call is dropped
    // if this view is destroyed first.
    QMetaObject::invokeMethod(this, [this, shown] { setProduct(shown); }, Qt::QueuedConnection);
    m_product = shown;
}

void LMProductOptionsView::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    QFont heading = QWidget::font();
    heading.setBold(true);
    painter.setFont(heading);
    painter.setPen(Qt::black);
    painter.drawText(QRectF(3, 5, width() - 3, HeadingHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     LMLocalizedString(kOptionListHeadingKey));
    painter.fillRect(QRectF(0, BoxTop, width(), height() - BoxTop), Qt::white);
    painter.setPen(Qt::gray);
    // The half-pixel offset centres the one-pixel frame on whole pixels: at width 200 it runs from
    // 0.5 to 199.5 and stays inside the view.
    painter.drawRect(QRectF(0.5, BoxTop + 0.5, width() - 1, height() - BoxTop - 1));
    painter.fillRect(QRectF(0, 0, width(), 1), Qt::gray);
    painter.setFont(optionListCaptionFont());
    painter.setPen(Qt::black);
    for (int i = 0; i < m_buttons.size() && i < m_captions.size(); ++i) {
        // Captions take their height and position from the placed lists, so layoutButtons has to
        // have run.
        const QRect popup = m_buttons.at(i)->geometry();
        painter.drawText(QRectF(CaptionX, popup.y(), m_captionWidth, popup.height()),
                         Qt::AlignRight | Qt::AlignVCenter, m_captions.at(i));
    }
}
