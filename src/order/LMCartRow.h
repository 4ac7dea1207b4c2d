#pragma once

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QString>

#include <optional>

#include "chrome/LMLimitingTextField.h"
#include "model/cart/BRCartItem.h"
#include "model/printing/LMQualityLevel.h"

class BRImage;
class BRPrintsCartItem;
class LMCartView;
class LMCartViewDelegate;
class LMMainButton;
class LMOrderHost;
class LMStepper;
class QPainter;
class QWidget;

// One entry of the cart list: a designed product or photo book, or the
// prints of one print format. Not a view: it draws itself into the list and
// places its controls (count field, stepper, Edit and Remove) on the list,
// which they belong to. A row of a preview has no controls. Main thread only.
class LMCartRow : public QObject, public LMLimitingTextFieldDelegate
{
    Q_OBJECT
public:
    using Action = void (LMOrderHost::*)(const BRCartItemPtr &item);

    LMCartRow();
    ~LMCartRow() override;

    static constexpr int rowHeight() { return 80; }
    // The most a row's count may be: "maxOrderProductCount", 99 when missing or 0.
    static int countLimit();

    // The row's index in the list.
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    void setPrintsItem(const std::shared_ptr<BRPrintsCartItem> &item) { m_printsItem = item; }
    std::shared_ptr<BRPrintsCartItem> printsItem() const { return m_printsItem; }
    void setItem(const BRCartItemPtr &item) { m_item = item; }
    BRCartItemPtr item() const { return m_item; }
    void setAlternateColor(bool alternate) { m_alternateColor = alternate; }
    void setIsAlternateColor(bool alternate) { m_alternateColor = alternate; }
    bool isAlternateColor() const { return m_alternateColor; }
    void setIsPrintsCartItem(bool prints) { m_isPrintsCartItem = prints; }
    bool isPrintsCartItem() const { return m_isPrintsCartItem; }
    void setHighlighted(bool highlighted) { m_highlighted = highlighted; }
    bool isHighlighted() const { return m_highlighted; }
    // Without controls the row makes none and draws its count as text.
    void setDrawsControls(bool draws) { m_drawsControls = draws; }
    bool drawsControls() const { return m_drawsControls; }
    void setDelegate(LMCartViewDelegate *delegate) { m_delegate = delegate; }
    LMCartViewDelegate *delegate() const { return m_delegate; }

    // Edit and Remove send their action to the target (not owned) with the
    // prints item of a prints row, else the row's item.
    void setTarget(LMOrderHost *target) { m_target = target; }
    void setRemoveAction(Action action) { m_removeAction = action; }
    void setEditAction(Action action) { m_editAction = action; }
    void remove();
    void edit();

    // The worst print quality among the row's pictures whose sizes are
    // known; none without pictures. Sizes not known yet are read on a
    // worker, and the row drawn again as they arrive; once all are known the
    // answer is kept for the row's life.
    std::optional<LMQualityLevel> qualityLevel();
    // Whether a picture size of the row is still being read.
    bool readsSizes() const { return !m_reading.isEmpty(); }

    // Count changes: each asks the delegate and shows its answer.
    void stepperChangedValue();
    void _setCountValue(int count);
    void countFieldChangedValue();
    bool moveUp(LMLimitingTextField *field) override;
    bool moveDown(LMLimitingTextField *field) override;

    // The localized category name of the row's product.
    QString description() const;
    // The category the list groups the row under.
    QString categoryName() const;
    // The first and last control of the row in the keyboard loop; null without controls.
    QWidget *firstControl();
    QWidget *lastControl();
    // The controls in keyboard order: count field, stepper (designed rows), Edit, Remove.
    QList<QWidget *> controlsInKeyOrder();

    // Draws the product picture into the left of the row frame.
    void drawImageNamed(QPainter &painter, const QString &name, const QRectF &frame);
    // Draws the row and places its controls on the view.
    void drawWithFrame(QPainter &painter, const QRectF &frame, LMCartView *view);
    // Puts the controls where a row in frame has them, adding them to the view.
    void placeControls(const QRectF &frame, LMCartView *view);
    // Whether the row has made its controls; whether one of them has the focus.
    bool hasControls() const { return !m_removeButton.isNull(); }
    bool hasFocusedControl() const;
    // Deletes the controls; they are made again when next needed.
    void releaseControls();
    // Where the quality badge of a row in frame is drawn.
    static QRectF qualityBadgeRect(const QRectF &frame);

    // The controls (made at the first call), for the list and for tests.
    LMLimitingTextField *countField();
    LMStepper *stepper();
    LMMainButton *editButton();
    LMMainButton *removeButton();

    // The texts a row draws, worked out as drawing does (also for tests).
    QString titleText() const;
    QString imageName() const;
    // For a prints row: "3 images"; empty for a designed row.
    QString printsCountText() const;
    // In currency units: the row's total and its unit price.
    float rowTotal() const;
    float unitPrice() const;
    int numberOfPrints() const;

private:
    void makeControls();
    void noteReading(const std::shared_ptr<BRImage> &image);
    void showCount(int count);

    BRCartItemPtr m_item;
    std::shared_ptr<BRPrintsCartItem> m_printsItem;
    bool m_isPrintsCartItem = false;
    bool m_alternateColor = false;
    bool m_highlighted = false;
    bool m_drawsControls = true;
    bool m_buttonsPlaced = false;
    int m_tag = 0;
    QPointer<LMMainButton> m_editButton;
    QPointer<LMMainButton> m_removeButton;
    QPointer<LMLimitingTextField> m_countField;
    QPointer<LMStepper> m_stepper;
    Action m_removeAction = nullptr;
    Action m_editAction = nullptr;
    LMOrderHost *m_target = nullptr;
    LMCartViewDelegate *m_delegate = nullptr;
    std::optional<std::optional<LMQualityLevel>> m_qualityLevel;
    // The pictures whose sizes are being read, and the list to draw again.
    QSet<const void *> m_reading;
    QPointer<LMCartView> m_view;
};

// Orders two rows by the localized category names of their products, case ignored.
bool LM_cartRowSort(const LMCartRow *a, const LMCartRow *b);
