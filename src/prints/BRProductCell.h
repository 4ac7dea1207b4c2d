#pragma once

#include <QHash>
#include <QPersistentModelIndex>
#include <QPointer>

#include <optional>

#include "chrome/BRImageButtonCell.h"
#include "helpers/LMExtensions.h"
#include "model/product/BRProduct.h"

#include "model/cart/BRShoppingCart.h"

// The row of a product list: the product's picture with a shadow, its
// translated name, an additional text line, its price ("from" when the
// family has dearer formats), the cart mark when the cart holds it, the
// information button and the open button. One cell serves every row: the
// table hands it each row's product before drawing or tracking that row.
// Main thread only.
class BRProductCell : public BRImageButtonCell
{
    Q_OBJECT
public:
    static inline const QString OpenImageName = QStringLiteral("ui_list_open");
    static inline const QString OpenHighlightedImageName = QStringLiteral("ui_list_open_h");
    static inline const QString InfoImageName = QStringLiteral("ui_list_info_cell");
    static inline const QString CartImageName = QStringLiteral("ui_product_cart");
    // The tint of a row whose product is being edited.
    static QColor editedColor() { return QColor::fromRgbF(0.7, 0.8, 0.91); }

    explicit BRProductCell(QObject *parent = nullptr);
    ~BRProductCell() override;
    // The same product (its price text computed anew), formatter and book
    // flag, with fresh sub-cells.
    BRImageButtonCell *clone(QObject *parent = nullptr) const override;

    // Remembers the product and computes its price text and book flag.
    virtual void setProduct(const BRProductPtr &product);
    BRProductPtr product() const { return m_product.lock(); }
    void setPrice(const QString &price) { m_price = price; }
    // The product's price as "%f", from the first node down its first
    // children that has lab data; "0.000000" without any.
    QString price() const { return m_price; }
    bool isBook() const { return m_isBook; }
    // Only a product is taken: it becomes the cell's, with its picture.
    // Anything else is ignored and the cell keeps its previous product.
    virtual void setObjectValue(const QVariant &value);

    // The selection colour of the view, active or inactive.
    QColor highlightColorWithFrame(const QRectF &frame, const QWidget *view) const;
    ButtonSubCell &infoButtonCell() { return *m_infoButtonCell; }
    QRectF infoRectForCellFrame(const QRectF &frame) const;
    const extensions::NumberFormatter &formatter() const { return m_formatter; }
    // The alternative button is never made; its size has no effect.
    void setAltButtonCellSize(const QSizeF &) {}
    ButtonSubCell *altButtonCell() const { return nullptr; }
    void setAltButtonTarget(const Action &action) { m_altAction = action; }
    QRectF altButtonFrameForCellFrame(const QRectF &frame) const;
    // The cart the cart mark asks; the shared cart unless set. Not owned.
    void setShoppingCart(BRShoppingCart *cart) { m_shoppingCart = cart; }
    BRShoppingCart *shoppingCart() const;

    // Shows the product information window for the cell's product.
    void showProductInfo();
    // Picture and open button widths plus the bold name's width; no margins.
    qreal determineNeededWidth() const override;

    // Draws the row of the cell's product in frame. highlighted: the row is
    // selected; view: the table (for the active state and its colours).
    virtual void drawWithFrame(QPainter &painter, const QRectF &frame, bool highlighted, const QWidget *view);
    // The price text bottom right with the cart mark left of it.
    void drawPriceString(QPainter &painter, const QString &text, const QRectF &frame);
    // The cart mark at the left of origin (the price text's top left) when
    // the cart holds the product.
    void drawCartStatusWithFrame(QPainter &painter, const QRectF &origin);
    // The price text a row shows; none when the row shows no price and no cart mark.
    virtual std::optional<QString> priceString();
    // Where the price text's top left lies in frame.
    static QPointF priceStringPoint(const QString &text, const QRectF &frame);
    // Where the cart mark's top left lies for that price text; its right
    // edge keeps 10 from the price (or from the row's right edge for a
    // price shorter than two characters).
    QRectF cartMarkRect(const QString &text, const QRectF &frame) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

protected:
    void BR_initSubCells() override;
    // Whether the row is shown active: its view's window active and the view focused.
    static bool isActiveView(const QWidget *view);
    // The data key's translation, the key itself when untranslated.
    static QString localizedText(const QString &key);
    QString displayName() const;
    // The colours of a row's texts: black and dark grey, or the palette's
    // highlighted text on a highlighted row so that they stay readable.
    void chooseTextColors(bool highlighted, const QWidget *view);
    QColor m_textColor = Qt::black;
    QColor m_priceColor = Qt::darkGray;
    // Tracks a press, move or release on a row's own buttons; false when
    // the event is not the cell's.
    bool trackInfoButton(QEvent *event, const QStyleOptionViewItem &option, const QModelIndex &index);
    bool m_highlighted = false;

private:
    void loadPicture(const BRProductPtr &product);
    void drawPictureWithShadow(QPainter &painter, const QRectF &imageFrame);
    // The picture's blurred silhouette at size, with a margin of 4 around it.
    QImage shadowForPicture(const QImage &picture, const QSize &size);

    std::weak_ptr<BRProduct> m_product;
    QString m_price;
    extensions::NumberFormatter m_formatter;
    std::unique_ptr<ButtonSubCell> m_infoButtonCell;
    Action m_altAction;
    bool m_isBook = false;
    QPointer<BRShoppingCart> m_shoppingCart;
    QPersistentModelIndex m_infoTracked;
    // Product pictures decoded so far, by resolved path, and their shadows.
    QHash<QString, QImage> m_pictures;
    QHash<QString, QImage> m_shadows;
};
