/*
 * Builds a modal alert from an LMAlert: icon and texts on top, an optional table or text of
 * details, and a row of up to three buttons. The whole panel is laid out in the constructor, and
 * titles that are empty produce no button, so the button pointers may be null. Clicks, and Escape
 * where it is allowed, end in finish(), which records the choice and closes the dialog with a
 * matching result code.
 */
#include "helpers/LMAlertPanel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include "helpers/LMErrorTableController.h"

namespace {
constexpr int IconSize = 48;
constexpr int PanelWidth = 460;
constexpr int DetailFontPointSize = 10;
constexpr int Margin = 20;
constexpr int TextInset = 4;
constexpr int IconColumnWidth = IconSize + 8;
constexpr int IconSpacing = 16;
// Wrapped texts measured at their real width, so the panel's height fits them.
constexpr int TextColumnWidth = PanelWidth - 2 * Margin - IconColumnWidth - IconSpacing;

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Keeps a message holding "<" or "&" literal; by default QLabel would guess whether the text
    // is rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // 460 - 2 * 20 - 56 - 16 = 348, the room left beside the icon column.
    label->setMinimumWidth(TextColumnWidth);
    return label;
}

// Keeps a row's text off the table's frame.
class InsetDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Draws each row in two passes: the background at full width, then the contents in a rectangle
    // 4 narrower on both sides.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem inset(option);
        initStyleOption(&inset, index);
        const QRect full = inset.rect;
        // The row's background spans the whole width; only the text moves in.
        QStyle *style = inset.widget ? inset.widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &inset, painter, inset.widget);
        // The second pass must not paint a background again, or a narrower one would lie over the
        // first; so the brush, the alternate flag and the selected state are all cleared.
        inset.rect = full.adjusted(TextInset, 0, -TextInset, 0);
        inset.backgroundBrush = Qt::NoBrush;
        inset.features &= ~QStyleOptionViewItem::Alternate;
        inset.state &= ~QStyle::State_Selected;
        // With the selected state gone from the copy, the style would use the normal text colour,
        // so the colour is chosen here from the untouched option.
        inset.palette.setColor(QPalette::Text, option.state & QStyle::State_Selected
                                                   ? option.palette.color(QPalette::HighlightedText)
                                                   : option.palette.color(QPalette::Text));
        style->drawControl(QStyle::CE_ItemViewItem, &inset, painter, inset.widget);
    }
};

// An icon can be non-null and still offer no sizes to draw, so both are tested before the style's
// warning icon steps in.
QIcon alertIcon(const QWidget *widget)
{
    const QIcon appIcon = QApplication::windowIcon();
    if (!appIcon.isNull() && !appIcon.availableSizes().isEmpty())
        return appIcon;
    return widget->style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, widget);
}
} // namespace

LMAlertPanel::LMAlertPanel(const LMAlert &alert, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(alert.title);
    setModal(true);

    auto *icon = new QLabel(this);
    // At most 48, and smaller where the style's message boxes use smaller icons.
    const int iconSize = std::min(IconSize, style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this));
    icon->setPixmap(alertIcon(this).pixmap(iconSize, iconSize));
    icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    icon->setFixedWidth(IconColumnWidth);

    auto *title = plainLabel(alert.title, this);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() + 1);
    title->setFont(titleFont);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(8);
    texts->addWidget(title);
    if (!alert.message.isEmpty())
        texts->addWidget(plainLabel(alert.message, this));
    texts->addStretch(1);

    auto *top = new QHBoxLayout;
    top->setSpacing(IconSpacing);
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addLayout(texts, 1);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    // The other button is added before the stretch and so stands alone at the left, away from the
    // alternate and default buttons at the right.
    m_other = addButton(alert.otherButton, LMAlertButton::Other);
    if (m_other)
        buttons->addWidget(m_other);
    buttons->addStretch(1);
    m_alternate = addButton(alert.alternateButton, LMAlertButton::Alternate);
    if (m_alternate)
        buttons->addWidget(m_alternate);
    // An alert always has a way out: without titles the default says "OK".
    const bool noButtons = alert.defaultButton.isEmpty() && !m_alternate && !m_other;
    // Made last because the fallback depends on the two buttons above. If only one of those has a
    // title, no default button is made and m_default stays null.
    m_default = addButton(noButtons ? QStringLiteral("OK") : alert.defaultButton, LMAlertButton::Default);
    if (m_default) {
        m_default->setDefault(true);
        buttons->addWidget(m_default);
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(Margin, Margin, Margin, 16);
    layout->setSpacing(0);
    layout->addLayout(top);
    if (QWidget *detail = makeDetailArea(alert)) {
        layout->addSpacing(14);
        layout->addWidget(detail, 1);
    }
    layout->addSpacing(16);
    layout->addLayout(buttons);
    // Only a minimum, so a row of long button titles can still widen the panel.
    setMinimumWidth(PanelWidth);
}

LMAlertPanel::~LMAlertPanel() = default;

// Null when the alert gave that button no title.
QPushButton *LMAlertPanel::button(LMAlertButton which) const
{
    switch (which) {
    case LMAlertButton::Default:
        return m_default;
    case LMAlertButton::Alternate:
        return m_alternate;
    case LMAlertButton::Other:
        return m_other;
    }
    return nullptr;
}

// Replaces QDialog's handling of Escape and of the window's close button. With an other button but
// no alternate one, neither branch runs and the alert stays open until a button is clicked.
void LMAlertPanel::reject()
{
    // Escape means "no" only where the alert offers one; never the other
    // button, which often stands for a destructive choice.
    if (m_alternate)
        finish(LMAlertButton::Alternate);
    else if (!m_other && m_default)
        finish(LMAlertButton::Default);
}

// Null means no detail area, and the constructor then leaves out its spacing too.
QWidget *LMAlertPanel::makeDetailArea(const LMAlert &alert)
{
    switch (alert.details) {
    case LMAlert::Details::None:
        return nullptr;
    case LMAlert::Details::Table:
        return makeTable(alert.tableItems);
    case LMAlert::Details::Text:
        m_textView = new QPlainTextEdit(alert.detailText, this);
        m_textView->setReadOnly(true);
        m_textView->setFixedHeight(DetailHeight);
        m_textView->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        m_textView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        m_textView->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // Long lines keep their shape and scroll sideways.
        m_textView->setLineWrapMode(QPlainTextEdit::NoWrap);
        return m_textView;
    }
    return nullptr;
}

QTableView *LMAlertPanel::makeTable(const QVariantList &items)
{
    // Owned by the panel, since a view does not take ownership of its model.
    m_tableController = new LMErrorTableController(this);
    m_tableController->setErrors(items);

    m_table = new QTableView(this);
    m_table->setObjectName(LMErrorTableController::ColumnIdentifier);
    m_table->setModel(m_tableController);
    m_table->setFixedHeight(DetailHeight);
    m_table->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_table->horizontalHeader()->hide();
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setShowGrid(false);
    m_table->setAlternatingRowColors(true);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    // Long paths keep their end, where the file name is.
    m_table->setTextElideMode(Qt::ElideLeft);
    // Keeps the keyboard focus on the buttons.
    m_table->setFocusPolicy(Qt::NoFocus);
    // The table is passed as parent because setItemDelegate does not take ownership.
    m_table->setItemDelegate(new InsetDelegate(m_table));

    QFont font = m_table->font();
    font.setPointSize(DetailFontPointSize);
    m_table->setFont(font);
    // Every row gets the same height from the small font: a font 13 high gives rows of 17.
    const int rowHeight = QFontMetrics(font).height() + 4;
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(rowHeight);
    m_table->verticalHeader()->setMinimumSectionSize(rowHeight);
    return m_table;
}

QPushButton *LMAlertPanel::addButton(const QString &title, LMAlertButton which)
{
    if (title.isEmpty())
        return nullptr;
    auto *button = new QPushButton(title, this);
    // Inside a dialog push buttons are auto-default, and the focused one would answer Return; with
    // this off, Return goes to the button marked as default.
    button->setAutoDefault(false);
    button->setMinimumWidth(88);
    connect(button, &QPushButton::clicked, this, [this, which] { finish(which); });
    return button;
}

void LMAlertPanel::finish(LMAlertButton which)
{
    // Set before done(), whose signals may already lead a listener to ask for the choice.
    m_clicked = which;
    // Other gives -1, alternate 0 and default 1. The last two equal QDialog's Rejected and
    // Accepted, so they also emit those signals, while -1 emits only finished.
    done(which == LMAlertButton::Other ? -1 : which == LMAlertButton::Alternate ? 0 : 1);
}
