#pragma once

#include <QComboBox>
#include <QList>
#include <QPointer>
#include <QWidget>

#include "model/product/BRProduct.h"

class LMProductOptionsView;

// The second product editor, asked before the option list switches products.
class LMProductOptionsViewDelegate
{
public:
    virtual ~LMProductOptionsViewDelegate() = default;
    // NO: the list rebuilds for the product it had.
    virtual bool optionsViewShouldChangeToProduct(LMProductOptionsView &view, const BRProductPtr &product) = 0;
};

// The second product editor's option list: one popup per level of the
// family's catalogue tree that offers a choice, in a column below the
// heading, each with its caption to the left. Main thread only.
class LMProductOptionsView : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(BRProductPtr product READ product WRITE setProduct)
public:
    static constexpr int HeadingHeight = 14;
    static constexpr int BoxTop = 24;
    static constexpr int FirstPopupY = 29;
    static constexpr int PopupGap = 5;
    static constexpr int CaptionX = 15;
    static constexpr int PopupMargin = 20;

    explicit LMProductOptionsView(QWidget *parent = nullptr);

    void setDelegate(LMProductOptionsViewDelegate *delegate) { m_delegate = delegate; } // not owned
    // The product is the editor's, not kept alive here.
    BRProductPtr product() const { return m_product.lock(); }
    void setProduct(const BRProductPtr &product);

    const QList<QComboBox *> &buttons() const { return m_buttons; }
    const QStringList &captions() const { return m_captions; }
    // The widest caption: the popups begin this far plus the margin from the left.
    int captionWidth() const { return m_captionWidth; }

    void optionsButtonChanged(QComboBox *button);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutButtons();

    LMProductOptionsViewDelegate *m_delegate = nullptr;
    std::weak_ptr<BRProduct> m_product;
    QList<QComboBox *> m_buttons;
    QStringList m_captions;
    int m_captionWidth = 0;
};
