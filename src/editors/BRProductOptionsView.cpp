/*
 * Builds a row of pop-up menus from a product's place in its product tree and turns a pick into
 * another product or another effect. setSelectedProduct climbs from the product to its root, makes
 * the menus for each level and lays them out. A pick goes to optionsButtonChanged or
 * effectsButtonChanged, which consult the delegate and then call setSelectedProduct again, so the
 * row is rebuilt and not patched. Each option menu carries its distance from the product as its
 * tag, which holds only for the m_product the row was built from.
 */
#include "editors/BRProductOptionsView.h"

#include "chrome/LMPopUpButton.h"
#include "designer/BRDPictureElement.h"
#include "helpers/LMFileFormats.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "layouts/DecoInventoryController.h"
#include "model/product/BRProductDesign.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace {
const QString kOptionsDispNameKey = QStringLiteral("dispname");
const QString kOptionsGroupNameKey = QStringLiteral("name");
const QString kOptionsDecorableKey = QStringLiteral("decorable_product");
const QString kOptionsStartMonthKey = QStringLiteral("calmonth");
const QString kOptionsStartMonthsHelp = QStringLiteral("The lab offers calendars starting in these months only.");

QFont optionsCaptionFont()
{
    // A temporary widget yields the font the application gives its widgets, so this needs a
    // running QApplication.
    QFont font = QWidget().font();
    font.setPointSizeF(11.0);
    return font;
}

bool optionsIsDecorable(const BRProduct &node)
{
    const QVariant value = node.attributes().value(kOptionsDecorableKey);
    if (!value.isValid())
        return false;
    const QString text = value.toString().trimmed().toLower();
    // Case and outer spaces don't count: " Yes " and "2" pass, while "0", "no" and an empty text
    // fail, since toInt gives 0 for text that is no number.
    return text == QLatin1String("true") || text == QLatin1String("yes") || text.toInt() != 0;
}

// The first picture frame of the product's design, at any depth.
BRDPictureElement *optionsFirstFrame(const BRProductPtr &product)
{
    const BRProductDesignPtr design = product ? product->design() : nullptr;
    const BRDElementPtr root = design ? design->element() : nullptr;
    if (!root)
        return nullptr;
    const BRDElementList frames = root->childrenWithType(BRDElement::PictureType, true);
    // The returned pointer owns nothing; use it only while the design keeps the frame.
    return frames.isEmpty() ? nullptr : dynamic_cast<BRDPictureElement *>(frames.first().get());
}
} // namespace

BRProductOptionsView::BRProductOptionsView(QWidget *parent) : QWidget(parent)
{
    // The view takes focus by Tab or click only to pass it on in focusInEvent.
    setFocusPolicy(Qt::StrongFocus);
}

double BRProductOptionsView::captionHeight() const
{
    return QFontMetrics(optionsCaptionFont()).height();
}

LMPopUpButton *BRProductOptionsView::makeButton(int tag)
{
    auto *button = new LMPopUpButton(this);
    button->setFont(optionsCaptionFont());
    button->setProperty("tag", tag);
    button->hide();
    return button;
}

// Replaces the whole row. A null product is valid: it leaves no menus and the view hides. The
// delegate hears of the price before m_product changes.
void BRProductOptionsView::setSelectedProduct(const BRProductPtr &product)
{
    // 1. The price follows the product.
    if (m_delegate && m_delegate->answersUpdatePriceForProduct())
        m_delegate->updatePriceForProduct(product);
    // 2. Drop the old menus.
    m_product = product;
    for (LMPopUpButton *button : std::as_const(m_buttons)) {
        if (!button->parentWidget())
            qWarning("BRProductsOptionsView : button has no superview!");
        // This can run inside the activated signal of one of these menus, so the menu must outlive
        // the call. Dropping the parent takes it off the view at once.
        button->deleteLater();
        button->setParent(nullptr);
    }
    m_buttons.clear();
    m_captions.clear();
    const BRProductPtr root = product ? product->productRoot() : nullptr;
    LMLogDebug("rootProduct is %@", root ? root->productID() : QString());
    // 4. A menu for each level between the product and its root.
    BRProductPtr current = product;
    int level = 0;
    // Menus are prepended while climbing, so the level nearest the root ends up leftmost. For
    // root, size, paper, month with a month selected, the months get level 0, the papers 1 and the
    // sizes 2, and the row reads size, paper, month.
    while (current && root && current != root) {
        const QString id = current->productID();
        // A chain that ends before the root stops the climb.
        const BRProductPtr parent = current->parent();
        if (!parent)
            break;
        // Stays -1, which selects nothing, when the frame's effect is not among those offered.
        int selected = -1;
        std::optional<BRProductEffectsMenu> menu;
        // The parent decides whether a menu appears, but the effects are those of the selected
        // product itself.
        if (optionsIsDecorable(*parent) && (menu = effectsMenuForProduct(product, selected))) {
            LMPopUpButton *button = makeButton(0);
            QList<BREffectPtr> offered;
            for (const BRProductEffectItem &item : menu->items) {
                if (item.image.isNull())
                    button->addItem(item.title);
                else
                    button->addItem(QIcon(QPixmap::fromImage(item.image)), QString());
                offered.append(item.effect);
            }
            button->setCurrentIndex(selected);
            // The lambda keeps its own copy of the effects in menu order, so the index needs no
            // new lookup. The tag 0 of this menu is therefore never read as a level.
            connect(button, &QComboBox::activated, this, [this, offered](int index) {
                if (index >= 0 && index < offered.size())
                    effectsButtonChanged(offered.at(index));
            });
            m_buttons.prepend(button);
            m_captions.prepend(LMLocalizedString(QStringLiteral("productOptionLayout")));
        }
        // A level with a single choice gets no menu but still counts, so the tag remains the true
        // number of steps up from the product.
        if (parent->children().size() > 1) {
            LMPopUpButton *button = makeButton(level);
            int chosen = -1;
            for (const BRProductPtr &child : parent->children()) {
                button->addItem(LMLocalizedString(child->attribute(kOptionsDispNameKey)));
                if (child->productID() == id)
                    chosen = button->count() - 1;
            }
            button->setCurrentIndex(chosen);
            // A calendar starts only in the months its catalogue lists: say
            // so where the customer looks for another.
            const BRProductList &choices = parent->children();
            const auto startsAMonth = [](const BRProductPtr &child) {
                return !child->attribute(kOptionsStartMonthKey).isEmpty();
            };
            // With at least two children here, all_of can't succeed on an empty list.
            if (std::all_of(choices.cbegin(), choices.cend(), startsAMonth))
                button->setToolTip(LMLocalizedString(kOptionsStartMonthsHelp));
            connect(button, &QComboBox::activated, this, [this, button](int) { optionsButtonChanged(button); });
            QString caption = LMLocalizedString(parent->attribute(kOptionsGroupNameKey));
            if (caption.endsWith(QLatin1Char(':')))
                caption.chop(1);
            // Prepended after the effects menu of the same level, so it stands to the left of it.
            // Menus and captions must be prepended in pairs, as they are matched by index when
            // painted.
            m_buttons.prepend(button);
            m_captions.prepend(caption);
        }
        current = parent;
        ++level;
    }
    // The tab order runs along the row.
    for (int i = 1; i < m_buttons.size(); ++i)
        setTabOrder(m_buttons.at(i - 1), m_buttons.at(i));
    // 5. Lay the menus out.
    layoutButtons();
    // 6. Hidden without menus.
    if (m_buttons.isEmpty()) {
        // hide and show here also move m_movingView, so they may run only on a real change or the
        // shift would add up. isHidden reads the view's own state and is not misled by a hidden
        // parent.
        if (!isHidden())
            hide();
    } else if (isHidden()) {
        show();
    }
    update();
}

void BRProductOptionsView::layoutButtons()
{
    // Places the menus above the captions that paintEvent draws. With a caption height of 14 and a
    // view height of 70, the menus start at 70 - 2 - 28 - 14 = 26 and the captions at 70 - 2 - 14
    // = 54.
    const double h = captionHeight();
    int x = FirstButtonX;
    for (LMPopUpButton *button : std::as_const(m_buttons)) {
        const QSize fitted = button->sizeHint();
        // Wider than usual where its longest choice needs it: a clipped
        // "Starting in September" leaves the customer guessing.
        const int width = std::max(ButtonWidth, button->widthForWholeTitles());
        const int y = int(height() - 2 - 2 * h - 14);
        // In a view too low for both rows the menu is held at the top edge.
        button->setGeometry(x, std::max(0, y), width, fitted.height());
        button->show();
        x += width + ButtonGap;
    }
}

void BRProductOptionsView::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setFont(optionsCaptionFont());
    painter.setPen(Qt::black);
    const double h = captionHeight();
    for (int i = 0; i < m_buttons.size() && i < m_captions.size(); ++i) {
        // The caption follows the menu's geometry, so the menus must be laid out before the
        // repaint.
        const QRect button = m_buttons.at(i)->geometry();
        const QRectF caption(button.x(), height() - 2 - h, button.width(), h);
        painter.drawText(caption, Qt::AlignHCenter | Qt::AlignTop, m_captions.at(i));
    }
}

// ---- Choosing

BRProductPtr BRProductOptionsView::selectedProductForButton(const BRProductPtr &product, int tag, int selectedIndex)
{
    if (!product)
        return nullptr;
    // 1. The choices below the menu's level.
    QStringList ids;
    // Climbs tag steps and notes the ids passed, topmost first. From A4, matte, May with tag 2 the
    // ids become matte, May and the node is A4; picking A3 then looks for matte below A3 and for
    // May below that.
    BRProductPtr node = product;
    for (int i = 0; i < tag && node; ++i, node = node->parent())
        ids.prepend(node->productID());
    // 2. The chosen sibling at the menu's level.
    if (!node || !node->parent())
        return nullptr;
    const BRProductList &choices = node->parent()->children();
    if (selectedIndex < 0 || selectedIndex >= choices.size())
        return nullptr;
    // The index counts the parent's children in their own order, the order in which the menu was
    // filled.
    node = choices.at(selectedIndex);
    // 3. Follow the same choices below it where they exist.
    for (const QString &id : std::as_const(ids)) {
        const BRProductList &children = node->children();
        if (children.isEmpty())
            break;
        // Without a child of the same id the first one stands in, and the remaining ids are still
        // tried below it.
        BRProductPtr next = children.first();
        for (const BRProductPtr &child : children)
            if (child->productID() == id) {
                next = child;
                break;
            }
        node = next;
    }
    // 4. Down to a leaf.
    while (!node->children().isEmpty())
        node = node->children().first();
    // A pick thus ends on a product without children, even where the new branch is deeper than the
    // old one.
    return node;
}

BRProductPtr BRProductOptionsView::selectedProductForButton(const LMPopUpButton *button) const
{
    // The tag and m_product fit together because setSelectedProduct sets both in one go.
    return selectedProductForButton(m_product, button->property("tag").toInt(), button->currentIndex());
}

// selectedIndex is written only when an effect matches, so the caller has to preset it. An empty
// result means no menu.
std::optional<BRProductEffectsMenu> BRProductOptionsView::effectsMenuForProduct(const BRProductPtr &product,
                                                                                int &selectedIndex)
{
    // 1. No menu for a product without effects.
    if (!product)
        return std::nullopt;
    const QList<BREffectPtr> effects =
        DecoInventoryController::sharedController()->effectsForProductID(product->productID());
    if (effects.isEmpty())
        return std::nullopt;
    // 2. The effects' thumbnails.
    const std::shared_ptr<DecoInventoryController> inventory = DecoInventoryController::sharedController();
    const QString thumbnailsPath = LMFileFormats::effectsThumbnailsPath();
    // 3. The menu, the frame's current effect checked.
    BRProductEffectsMenu menu;
    menu.title = LMLocalizedString(QStringLiteral("Layout"));
    const BRDPictureElement *frame = optionsFirstFrame(product);
    // Slot 0 is also the one effectsButtonChanged replaces, so the checked item is the effect a
    // pick would swap out.
    const BREffectPtr current = frame ? frame->effectAtIndex(0) : nullptr;
    // 4. and 5. An item for each effect, by its thumbnail or else its name.
    for (int i = 0; i < effects.size(); ++i) {
        const BREffectPtr &effect = effects.at(i);
        BRProductEffectItem item;
        item.effect = effect;
        item.image = inventory->thumbnailForName(effect->name());
        if (item.image.isNull()) {
            item.title = LMLocalizedString(effect->name());
            // An effect without a picture still gets an item, which keeps the menu's indexes in
            // line with the effects.
            LMLogError("No image data for effect: %@ in file: %@", effect->name(), thumbnailsPath);
        }
        menu.items.append(item);
        // Effects are compared by name, not by pointer; if two share a name, the later one is
        // checked.
        if (current && current->name() == effect->name())
            selectedIndex = i;
    }
    return menu;
}

// ---- Switching

void BRProductOptionsView::optionsButtonChanged(LMPopUpButton *button)
{
    // Read before the delegate is called, since the delegate may rebuild the row and drop this
    // button.
    const BRProductPtr product = selectedProductForButton(button);
    if (!product || !m_delegate || !m_delegate->answersOptionsViewShouldChangeToProduct())
        return;
    // After a refusal the row is rebuilt as well, which puts the menu back on the product that
    // stays.
    const bool agreed = m_delegate->optionsViewShouldChangeToProduct(*this, product);
    // The editor may have set a product itself meanwhile: that one stays.
    setSelectedProduct(agreed ? product : m_product);
}

void BRProductOptionsView::effectsButtonChanged(const BREffectPtr &effect)
{
    BRDPictureElement *frame = optionsFirstFrame(m_product);
    if (!frame || !effect)
        return;
    // The design is changed first, so the delegate finds the new effect in it. The product stays
    // the same and the delegate's answer is not used; the rebuild then updates the price and the
    // checked item.
    frame->replaceEffectAtIndex(0, effect);
    if (m_delegate && m_delegate->answersOptionsViewShouldChangeToProduct()) {
        m_delegate->optionsViewShouldChangeToProduct(*this, m_product);
        setSelectedProduct(m_product);
    }
}

// ---- Showing and hiding

void BRProductOptionsView::hide()
{
    // QWidget::hide is not virtual, so a call through a QWidget pointer leaves m_movingView where
    // it is.
    QWidget::hide();
    if (m_movingView) {
        // Kept for show, which must undo exactly this shift even if the view's height changes
        // meanwhile. With a height of 60, a neighbour at y 100 and 400 high grows upwards to y 40
        // and 460 high, and show brings it back.
        m_offsetHeight = height();
        const QRect frame = m_movingView->geometry();
        m_movingView->setGeometry(frame.x(), frame.y() - int(m_offsetHeight), frame.width(),
                                  frame.height() + int(m_offsetHeight));
    }
    if (parentWidget())
        parentWidget()->update();
}

void BRProductOptionsView::show()
{
    QWidget::show();
    if (m_movingView) {
        const QRect frame = m_movingView->geometry();
        m_movingView->setGeometry(frame.x(), frame.y() + int(m_offsetHeight), frame.width(),
                                  frame.height() - int(m_offsetHeight));
    }
    if (parentWidget())
        parentWidget()->update();
}

void BRProductOptionsView::focusInEvent(QFocusEvent *event)
{
    // The first menu is the leftmost, so focus enters the row where the tab order begins.
    QWidget::focusInEvent(event);
    if (!m_buttons.isEmpty())
        m_buttons.first()->setFocus();
}

// Links only the menus that exist now. setSelectedProduct replaces them, so the link has to be set
// again after each rebuild; without menus or a view nothing happens.
void BRProductOptionsView::setKeyViewForAfterLast(QWidget *view)
{
    if (!m_buttons.isEmpty() && view)
        setTabOrder(m_buttons.last(), view);
}
