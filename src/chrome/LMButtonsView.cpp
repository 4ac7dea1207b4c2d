/*
 * Builds buttons from a list of maps read through a bound object's property, and writes clicks
 * back through the bindings. A change of the list leads to buttonsDidChange, makeViewsFromDicts
 * and setButtonsViews, which swaps the widgets and ends in selectionDidChange to mark the tabs.
 * The view keeps no selection of its own but reads it from the bound object. Set the display mode
 * before binding the buttons, since changing it rebuilds nothing; a selection bound before the
 * buttons shows as soon as they are built.
 */
#include "chrome/LMButtonsView.h"

#include <QColor>
#include <QFocusEvent>
#include <QLabel>
#include <QMetaProperty>
#include <QRegularExpression>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

#include "helpers/LMConfiguration.h"
#include "helpers/LMExtensions.h"
#include "helpers/LMLog.h"
#include "chrome/BRMainTabButton.h"
#include "chrome/LMButtonsController.h"
#include "chrome/LMChromeFont.h"

namespace {
const QString kName = QStringLiteral("name");
const QString kTitle = QStringLiteral("title");
const QString kAltTitle = QStringLiteral("altTitle");
const QString kSize = QStringLiteral("size");
const QString kImageName = QStringLiteral("imageName");
const QString kTooltip = QStringLiteral("tooltip");
const QString kOffsetPoint = QStringLiteral("offsetPoint");
const QString kHideLabel = QStringLiteral("hideLabel");
const QString kFontColor = QStringLiteral("font_color");
const QString kFontBold = QStringLiteral("font_bold");
const QString kFontSize = QStringLiteral("font_size");
const QString kChild = QStringLiteral("child");
const QString kEnabledButtonsView = QStringLiteral("enabled");
const QString kDescription = QStringLiteral("description");
const QString kNoGap = QStringLiteral("nogap");
const QString kGapWidth = QStringLiteral("gapWidth");
const QString kCart = QStringLiteral("cart");

constexpr qreal kRowStart = 12;
constexpr qreal kDefaultGap = 6;
constexpr qreal kButtonHeight = 20;
constexpr qreal kMaxRowSlot = 160;
constexpr qreal kMaxListSlot = 320;
constexpr qreal kChildIndent = 20;
constexpr qreal kRelayoutY = 15;

// A missing value is false, and strings are left to extensions::boolValue rather than to
// QVariant's own rules.
bool boolOf(const QVariant &value)
{
    if (!value.isValid())
        return false;
    if (value.typeId() == QMetaType::QString)
        return extensions::boolValue(value.toString());
    return value.toBool();
}

bool isCartEntry(const QVariantMap &entry)
{
    return entry.value(kName).toString().toLower() == kCart;
}

// Text that names no colour gives an invalid one, which a main tab replaces with grey when it
// paints its label.
QColor colorOf(const QVariant &value)
{
    if (value.canConvert<QColor>() && value.typeId() == QMetaType::QColor)
        return value.value<QColor>();
    const QColor parsed(value.toString());
    return parsed;
}

QString rectText(const QRectF &rect)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

// Picks the numbers out and ignores whatever stands between them, so "{80, 40}" and "80 x 40" both
// give 80 and 40. Exponents are not understood: "1e5" gives 1 and 5.
QList<double> numbersIn(const QString &text)
{
    static const QRegularExpression number(QStringLiteral("[-+]?[0-9]*\\.?[0-9]+"));
    QList<double> numbers;
    for (auto it = number.globalMatch(text); it.hasNext();)
        numbers.append(it.next().captured().toDouble());
    return numbers;
}
} // namespace

LMButtonsView::LMButtonsView(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::TabFocus);
}

LMButtonsView::~LMButtonsView()
{
    unbind(QString::fromLatin1(ButtonsBinding));
    unbind(QString::fromLatin1(SelectionIndexesBinding));
}

void LMButtonsView::setMain(bool main)
{
    m_displayMode = main ? MainTabs : PlainButtons;
}

void LMButtonsView::setDisplayMode(int mode)
{
    m_displayMode = mode;
}

QSizeF LMButtonsView::sizeFromString(const QString &text)
{
    const QList<double> numbers = numbersIn(text);
    // The first two numbers count and further ones are ignored; with fewer than two the size is
    // invalid, while pointFromString gives (0, 0).
    return numbers.size() >= 2 ? QSizeF(numbers.at(0), numbers.at(1)) : QSizeF();
}

QPointF LMButtonsView::pointFromString(const QString &text)
{
    const QList<double> numbers = numbersIn(text);
    return numbers.size() >= 2 ? QPointF(numbers.at(0), numbers.at(1)) : QPointF();
}

void LMButtonsView::bind(const QString &binding, QObject *object, const QByteArray &keyPath)
{
    const bool isButtons = binding == QLatin1String(ButtonsBinding);
    const bool isSelection = binding == QLatin1String(SelectionIndexesBinding);
    // An unknown binding name or a null object leaves the present binding untouched.
    if ((!isButtons && !isSelection) || !object)
        return;
    // The old connection has to go first, or the former object would keep triggering updates. For
    // the buttons this also removes their widgets.
    unbind(binding);
    Binding &target = isButtons ? m_buttons : m_selection;
    target.container = object;
    target.keyPath = keyPath;
    const int propertyIndex = object->metaObject()->indexOfProperty(keyPath.constData());
    const QMetaProperty property = object->metaObject()->property(propertyIndex);
    // A property without a notify signal, or a dynamic one, can still be read and written, but its
    // later changes go unnoticed here.
    if (propertyIndex >= 0 && property.hasNotifySignal()) {
        // Looked up by name at run time, so both handlers must stay declared as slots with exactly
        // these signatures; the compiler does not catch a rename.
        const char *slot = isButtons ? "buttonsDidChange()" : "selectionDidChange()";
        const QMetaMethod handler = metaObject()->method(metaObject()->indexOfSlot(slot));
        target.connection = connect(object, property.notifySignal(), this, handler);
    }
    if (isButtons)
        buttonsDidChange();
    update();
}

void LMButtonsView::disconnectBinding(Binding &binding)
{
    if (binding.connection)
        disconnect(binding.connection);
    binding = Binding();
}

void LMButtonsView::unbind(const QString &binding)
{
    if (binding == QLatin1String(ButtonsBinding)) {
        disconnectBinding(m_buttons);
        // Runs after the binding is cleared; the old buttons are disconnected, hidden and deleted
        // later.
        setButtonsViews({});
    } else if (binding == QLatin1String(SelectionIndexesBinding)) {
        disconnectBinding(m_selection);
    }
    update();
}

QVariantList LMButtonsView::buttons() const
{
    if (!m_buttons.container)
        return {};
    return m_buttons.container->property(m_buttons.keyPath.constData()).toList();
}

QList<int> LMButtonsView::selectionIndexes() const
{
    if (!m_selection.container)
        return {};
    return m_selection.container->property(m_selection.keyPath.constData()).value<QList<int>>();
}

void LMButtonsView::buttonsDidChange()
{
    // A check box click writes its state back: its button is already right.
    if (m_storingClick) {
        m_oldButtons = buttons();
        return;
    }
    m_oldButtons = buttons();
    setButtonsViews(makeViewsFromDicts());
}

void LMButtonsView::selectionDidChange()
{
    if (m_displayMode != MainTabs || !m_selection.container)
        return;
    // Main tabs leave out no entry, so a view's place in the list is also its index in the
    // selection.
    const QList<int> selection = selectionIndexes();
    for (int i = 0; i < m_buttonsViews.size(); ++i)
        if (auto *tab = qobject_cast<BRMainTabButton *>(m_buttonsViews.at(i)))
            tab->setActive(selection.contains(i));
}

// The tab comes back without a parent; setButtonsViews adopts it. The entry's size is also handed
// out through step, by which the caller moves on to the next tab.
LMButton *LMButtonsView::makeMainTab(const QVariantMap &entry, const QPointF &origin, QSizeF *step) const
{
    const QSizeF size = sizeFromString(entry.value(kSize).toString());
    auto *tab = new BRMainTabButton;
    tab->setGeometry(QRectF(origin, size).toRect());
    tab->setImageName(entry.value(kImageName).toString());
    tab->setToolTip(entry.value(kTooltip).toString());
    tab->setOffsetPoint(pointFromString(entry.value(kOffsetPoint).toString()));
    tab->setHideLabel(boolOf(entry.value(kHideLabel)));
    tab->setColor(colorOf(entry.value(kFontColor)));
    tab->setBold(boolOf(entry.value(kFontBold)));
    tab->setFontSize(entry.value(kFontSize).toInt());
    tab->setBordered(false);
    tab->setButtonType(LMButton::MomentaryChange);
    *step = size;
    LMLogTrace("main button with frame %@", rectText(tab->geometry()));
    return tab;
}

// Walks a cursor (x, y) through the entries, placing a button at it and then advancing by gap and
// size along the bar's direction. The buttons returned have no parent and are not shown yet;
// setButtonsViews does both.
QList<LMButton *> LMButtonsView::makeViewsFromDicts()
{
    // 1. Measure the bar.
    LMLogDebug("make buttons to display: style: %d", m_displayMode);
    const qreal barWidth = width();
    const qreal barHeight = height();
    const bool vertical = isVertical();
    // 2. Where the first button goes.
    qreal x = 0;
    qreal y = 0;
    if (m_displayMode != MainTabs) {
        if (vertical)
            y = kRowStart;
        else
            x = kRowStart;
    }
    // 3. The cart has no button outside the main tabs.
    const QVariantList entries = buttons();
    // Counted ahead because the width of a plain button depends on how many share the bar.
    int count = 0;
    for (const QVariant &value : entries)
        if (m_displayMode == MainTabs || !isCartEntry(value.toMap()))
            ++count;
    // 4. Row and list slots.
    qreal rowY = 0;
    qreal buttonWidth = 0;
    if (m_displayMode == PlainButtons) {
        // Half the bar's height less half a button's: a bar 40 high puts the 20 high buttons at y
        // = 10.
        rowY = std::round(barHeight / 2) - 10;
        // The 6 taken off each slot is the default gap. In a bar 1000 wide, 5 entries get slots of
        // 160 and buttons of 154, while 10 entries get slots of 100 and buttons of 94. The test
        // for a count of zero avoids dividing by it.
        const qreal slot = std::round(count > 0 ? std::min(kMaxRowSlot, barWidth / count) : kMaxRowSlot);
        buttonWidth = slot - 6;
    } else if (m_displayMode == CheckBoxList) {
        x = 0;
        buttonWidth = std::round(std::min(kMaxListSlot, barWidth)) - 6;
    }
    // 5. One button per entry.
    QList<LMButton *> created;
    for (const QVariant &value : entries) {
        const QVariantMap entry = value.toMap();
        LMLogTrace("%@", entry);
        LMButton *button = nullptr;
        QSizeF step;
        if (m_displayMode == MainTabs) {
            button = makeMainTab(entry, QPointF(x, y), &step);
        } else if (m_displayMode == PlainButtons) {
            if (isCartEntry(entry))
                continue;
            y = rowY;
            button = new LMButton;
            button->setGeometry(QRectF(x, y, buttonWidth, kButtonHeight).toRect());
            button->setBordered(true);
            button->setButtonType(LMButton::MomentaryPushIn);
            step = QSizeF(buttonWidth, kButtonHeight);
            LMLogTrace("new button with frame %@", rectText(button->geometry()));
        } else {
            // Set anew for each entry, so an indented child does not shift the entries after it.
            x = boolOf(entry.value(kChild)) ? kChildIndent : 0;
            button = new LMButton;
            button->setGeometry(QRectF(x, y, buttonWidth, kButtonHeight).toRect());
            button->setButtonType(LMButton::CheckBox);
            button->setChecked(boolOf(entry.value(kEnabledButtonsView)));
            step = QSizeF(buttonWidth, kButtonHeight);
            const QString description = entry.value(kDescription).toString();
            if (!description.isEmpty()) {
                auto *label = new QLabel;
                const qreal labelHeight = 2 * LMChromeFont::SmallSystemFontSize + 6;
                // The label sits below the 20 high box, shifted 20 right. Moving y and replacing
                // the step height makes the cursor pass both: in a vertical list with the default
                // gap, an entry at y = 12 has its label at 32, and the next entry starts at 38
                // plus labelHeight.
                label->setGeometry(QRectF(x + 20, y + 20, buttonWidth, labelHeight).toRect());
                label->setFont(LMChromeFont::systemFont(LMChromeFont::SmallSystemFontSize));
                label->setWordWrap(true);
                label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
                label->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
                label->setText(LMConfiguration::shared()->localizedString(description));
                button->setLabel(label);
                y += 20;
                step.setHeight(labelHeight);
            }
        }
        // Title, action and running number.
        const QString altTitle = entry.value(kAltTitle).toString();
        button->setText(m_displayMode != MainTabs && !altTitle.isEmpty() ? altTitle
                                                                           : entry.value(kTitle).toString());
        // The number of buttons made so far, so tags run from 0 without holes; buttonClicked
        // writes the tag out as the selection.
        button->setTag(int(created.size()));
        // With this view as the context object, old->disconnect(this) in setButtonsViews can cut
        // the connection.
        connect(button, &QAbstractButton::clicked, this, [this, button] { buttonClicked(button); });
        // The gap after the button.
        if (!boolOf(entry.value(kNoGap))) {
            // A gapWidth of 0 is honoured because only its presence is tested, and nogap overrides
            // it. In a horizontal bar a tab 80 wide at x = 0 puts the next at 86, or at 80 with
            // nogap.
            const qreal gap = entry.contains(kGapWidth) ? entry.value(kGapWidth).toDouble() : kDefaultGap;
            if (vertical)
                y += gap;
            else
                x += gap;
        }
        created.append(button);
        // Move on.
        if (vertical)
            y += step.height();
        else
            x += step.width();
    }
    // 6. Grow, never shrink.
    const QRect oldFrame = geometry();
    // Ten plain buttons in a horizontal bar 1000 wide, with default gaps, end at 12 + 10 x 100 =
    // 1012, so the bar becomes 1012 wide. The new buttons are not children yet, so a layout set
    // off by this resize cannot move them.
    if (!vertical && x > barWidth)
        resize(int(std::ceil(x)), height());
    else if (vertical && y > barHeight)
        resize(width(), int(std::ceil(y)));
    LMLogTrace("button view set frame size %@", QStringLiteral("{%1, %2}").arg(width()).arg(height()));
    // 7. Tell the delegate about the new size.
    if (m_delegate)
        m_delegate->buttonsViewResizedWithOldFrame(this, oldFrame);
    // 8. Hand back the buttons made.
    return created;
}

void LMButtonsView::setButtonsViews(const QList<LMButton *> &buttons)
{
    // Compares pointers, so this catches the same widgets or two empty lists, not buttons that
    // merely look alike.
    if (buttons == m_buttonsViews)
        return;
    // The old buttons may be the sender of the click that got us here.
    for (LMButton *old : std::as_const(m_buttonsViews)) {
        // Cut off at once, since the button lives on until the event loop deletes it and must not
        // report clicks with an outdated tag. Its label is a sibling, so it has to be hidden
        // separately; the button's destructor deletes it.
        old->disconnect(this);
        if (QLabel *label = old->label())
            label->hide();
        old->hide();
        old->deleteLater();
    }
    m_buttonsViews = buttons;
    QWidget *previous = nullptr;
    for (LMButton *button : std::as_const(m_buttonsViews)) {
        // setParent hides a widget, so show must come after it. The tab order below also needs the
        // buttons to be in the same window already.
        button->setParent(this);
        button->show();
        if (QLabel *label = button->label()) {
            label->setParent(this);
            label->show();
        }
        if (previous)
            QWidget::setTabOrder(previous, button);
        previous = button;
    }
    // Fresh tabs start inactive, so the selection is applied to them again.
    selectionDidChange();
}

void LMButtonsView::buttonClicked(LMButton *sender)
{
    if (!sender)
        return;
    const int index = sender->tag();
    // The check state is stored before the selection is written, so whoever reacts to the
    // selection already reads the new state.
    if (m_displayMode == CheckBoxList)
        storeEnabledState(index, sender->isChecked());
    // Tabs are not marked here: the object's notify signal brings the change back through
    // selectionDidChange. The value is wrapped as QList<int>, the type selectionIndexes reads
    // back.
    if (m_selection.container)
        m_selection.container->setProperty(m_selection.keyPath.constData(), QVariant::fromValue(QList<int>{index}));
}

void LMButtonsView::storeEnabledState(int index, bool on)
{
    QObject *container = m_buttons.container;
    if (!container)
        return;
    // Must cover the whole write: a notify signal raised by setProperty calls buttonsDidChange
    // directly, which would otherwise rebuild the bar and discard the button being clicked.
    m_storingClick = true;
    if (auto *controller = qobject_cast<LMButtonsController *>(container)) {
        controller->setArrangedObjectValue(index, kEnabledButtonsView, on);
    } else {
        // Other objects offer no way to edit one entry, so a copy of the list is changed and
        // written back whole.
        QVariantList entries = buttons();
        if (index >= 0 && index < entries.size()) {
            QVariantMap entry = entries.at(index).toMap();
            entry.insert(kEnabledButtonsView, on);
            entries[index] = entry;
            container->setProperty(m_buttons.keyPath.constData(), entries);
        }
    }
    m_storingClick = false;
}

void LMButtonsView::resizeSubviewsWithOldSize(const QSize &)
{
    LMLogTrace("move buttons");
    // Goes by isHidden rather than isVisible, so that children count even while the window itself
    // is not on screen yet.
    const QList<QWidget *> subviews = findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    QList<QWidget *> shown;
    for (QWidget *view : subviews)
        if (!view->isHidden())
            shown.append(view);
    const qsizetype count = shown.size();
    // Four views in a width of 800 are 188 wide and start at 12, 206, 400 and 594. Up to two views
    // get a fixed 160, which also keeps a count of zero out of the division.
    const qreal buttonWidth = count > 2 ? std::round(width() / qreal(count) - 12) : 160.0;
    qreal x = kRowStart;
    for (QWidget *view : std::as_const(shown)) {
        view->setGeometry(QRectF(x, kRelayoutY, buttonWidth, kButtonHeight).toRect());
        x += buttonWidth + kDefaultGap;
    }
    if (m_delegate)
        m_delegate->buttonsViewResizedWithOldFrame(this, geometry());
}

void LMButtonsView::setKeyViewForAfterLast(QWidget *view)
{
    // Ties the view to the button that is last now; after a rebuild that button is gone, so this
    // has to be called again.
    if (!m_buttonsViews.isEmpty() && view)
        QWidget::setTabOrder(m_buttonsViews.last(), view);
}

void LMButtonsView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // With this flag on, a resize replaces the positions given by makeViewsFromDicts with an even
    // row.
    if (m_autoresizesSubviews)
        resizeSubviewsWithOldSize(event->oldSize());
}

void LMButtonsView::focusInEvent(QFocusEvent *event)
{
    // Passes focus on to the first button with the original reason, so that it reacts as if
    // reached directly; without buttons the view handles the event itself.
    if (!m_buttonsViews.isEmpty())
        m_buttonsViews.first()->setFocus(event->reason());
    else
        QWidget::focusInEvent(event);
}
