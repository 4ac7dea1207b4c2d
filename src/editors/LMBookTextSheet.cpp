/*
 * Edits the text and style of one photo book label in a window-modal sheet. openForElement settles
 * a missing font, loads the label into the controls and opens; from then on every style control
 * acts on the entire document, not on a selection. Each change of the document passes through the
 * length limit and then through a pass that renews colour, marks and underline, with m_processing
 * keeping their own changes from starting them again. Apart from a replaced font name, the label
 * changes only on OK, and OK and Cancel share one closing path.
 */
#include "editors/LMBookTextSheet.h"

#include "chrome/LMFontSheetController.h"
#include "designer/BRDTextElement.h"
#include "designview/BRDView.h"
#include "documents/BRBookManagerDelegate.h"
#include "helpers/LMGuiExtensions.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "platform/NotificationCenter.h"

#include <QButtonGroup>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Suggestions only: the size box is editable and accepts typed whole numbers from 0 to 999, while
// 0 or an empty box counts as the default size.
const QStringList kFontSizes{QStringLiteral("8"),  QStringLiteral("9"),   QStringLiteral("10"), QStringLiteral("11"),
                             QStringLiteral("12"), QStringLiteral("13"),  QStringLiteral("14"), QStringLiteral("18"),
                             QStringLiteral("20"), QStringLiteral("24"),  QStringLiteral("36"), QStringLiteral("48"),
                             QStringLiteral("64"), QStringLiteral("72"),  QStringLiteral("96"), QStringLiteral("144"),
                             QStringLiteral("288")};
const QString kDefaultFontSize = QStringLiteral("12");
const QString kUnsupportedCharacters = QStringLiteral("Your text contains unsupported characters.");
const QColor kMarkerColor = Qt::red;
const QColor kNearWhiteBackground = QColor::fromRgbF(0.5f, 0.5f, 0.5f, 1.0f);
// The values are the button ids and also the indexes into the icon, title and alignment arrays, so
// those arrays must keep this order.
enum Segment { LeftSegment = 0, CenterSegment = 1, RightSegment = 2, JustifiedSegment = 3 };

// The text view of the sheet: a Tab is no character a printed label can hold.
class LMSheetTextEdit : public QTextEdit
{
public:
    using QTextEdit::QTextEdit;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
            event->accept();
            return;
        }
        QTextEdit::keyPressEvent(event);
    }
    // Qt offers a Tab to this method before keyPressEvent. Answering false keeps the focus here
    // and lets the key reach keyPressEvent, which swallows it.
    bool focusNextPrevChild(bool) override { return false; }
};

// Whether the family has a bold face, or a slanted one (italic or oblique).
bool familyHasStyle(const QString &family, bool bold)
{
    // One matching face is enough. A family the font database doesn't know has no styles and so
    // answers false for both questions.
    const QStringList styles = QFontDatabase::styles(family);
    for (const QString &style : styles) {
        // The slanted test accepts anything but StyleNormal, so an oblique face counts as well as
        // an italic one. The size 12 is only needed to build the font being asked.
        if (bold ? QFontDatabase::bold(family, style)
                 : QFontDatabase::font(family, style, 12).style() != QFont::StyleNormal)
            return true;
    }
    return false;
}

// Works on its own copy of the font, so the caller's font keeps its traits.
QFont fontWithTraits(QFont font, bool bold, bool italic)
{
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}
} // namespace

LMBookTextSheet::LMBookTextSheet(QWidget *window, BRDView *designView) : QDialog(window), m_designView(designView)
{
    setObjectName(QStringLiteral("bookTextSheet"));
    setWindowModality(Qt::WindowModal);
    // The controls must exist first, since retranslate and fillFontPopup write into them.
    buildControls();
    retranslate();
    fillFontPopup();
}

LMBookTextSheet::~LMBookTextSheet() = default;

void LMBookTextSheet::buildControls()
{
    m_textInput = new LMSheetTextEdit(this);
    m_textInput->setObjectName(QStringLiteral("textInput"));
    // Pasted text loses its own formatting, which fits a label that has one font, colour and
    // alignment for all its text.
    m_textInput->setAcceptRichText(false);
    m_textInput->setMinimumSize(360, 140);
    m_fontName = new QComboBox(this);
    m_fontName->setObjectName(QStringLiteral("fontName"));
    m_fontSize = new QComboBox(this);
    m_fontSize->setObjectName(QStringLiteral("fontSize"));
    m_fontSize->setEditable(true);
    // A typed size is used without being added to the list.
    m_fontSize->setInsertPolicy(QComboBox::NoInsert);
    m_fontSize->setValidator(new QIntValidator(0, 999, m_fontSize));
    // Each toggle wears the style it stands for. It is connected to toggled, which also fires when
    // code calls setChecked, so code that only wants to show a state has to block the button's
    // signals.
    const auto toggle = [this](const char *name, auto styler) {
        auto *button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(name));
        button->setCheckable(true);
        QFont font = button->font();
        styler(font);
        button->setFont(font);
        connect(button, &QToolButton::toggled, this, [this, button] { textStyleChanged(button); });
        return button;
    };
    m_boldButton = toggle("boldButton", [](QFont &f) { f.setBold(true); });
    m_italicButton = toggle("italicButton", [](QFont &f) { f.setItalic(true); });
    m_underlineButton = toggle("underlineButton", [](QFont &f) { f.setUnderline(true); });
    m_alignment = new QButtonGroup(this);
    m_alignment->setExclusive(true);
    const char *icons[] = {"format-justify-left", "format-justify-center", "format-justify-right",
                           "format-justify-fill"};
    auto *alignmentRow = new QHBoxLayout;
    alignmentRow->setSpacing(0);
    for (int segment = LeftSegment; segment <= JustifiedSegment; ++segment) {
        auto *button = new QToolButton(this);
        button->setObjectName(QStringLiteral("alignment%1").arg(segment));
        button->setCheckable(true);
        button->setIcon(QIcon::fromTheme(QString::fromLatin1(icons[segment])));
        // An icon theme without this icon leaves a text button; its text comes from retranslate.
        button->setToolButtonStyle(button->icon().isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
        m_alignment->addButton(button, segment);
        alignmentRow->addWidget(button);
    }
    m_alignment->button(LeftSegment)->setChecked(true);
    // idClicked comes from clicks alone, so checking a button in code to show an alignment doesn't
    // realign the text.
    connect(m_alignment, &QButtonGroup::idClicked, this, &LMBookTextSheet::textAlignmentChanged);
    m_colorButton = new QPushButton(this);
    m_colorButton->setObjectName(QStringLiteral("colorButton"));
    m_colorButton->setFixedWidth(48);
    connect(m_colorButton, &QPushButton::clicked, this, &LMBookTextSheet::chooseColor);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("textMessage"));
    QPalette palette = m_message->palette();
    palette.setColor(QPalette::WindowText, kMarkerColor);
    m_message->setPalette(palette);
    m_fontLabel = new QLabel(this);
    m_colorLabel = new QLabel(this);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &LMBookTextSheet::textInputOK);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &LMBookTextSheet::textInputCancel);

    auto *styleRow = new QHBoxLayout;
    styleRow->addWidget(m_fontLabel);
    styleRow->addWidget(m_fontName, 1);
    styleRow->addWidget(m_fontSize);
    styleRow->addSpacing(8);
    styleRow->addWidget(m_boldButton);
    styleRow->addWidget(m_italicButton);
    styleRow->addWidget(m_underlineButton);
    auto *formatRow = new QHBoxLayout;
    formatRow->addLayout(alignmentRow);
    formatRow->addStretch(1);
    formatRow->addWidget(m_colorLabel);
    formatRow->addWidget(m_colorButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_textInput, 1);
    layout->addLayout(styleRow);
    layout->addLayout(formatRow);
    layout->addWidget(m_message);
    layout->addWidget(m_buttons);

    connect(m_fontName, &QComboBox::currentIndexChanged, this, [this] { textFontChanged(m_fontName); });
    // This fires on every keystroke: typing 36 over a selected size applies 3 first and then 36.
    connect(m_fontSize, &QComboBox::currentTextChanged, this, [this] { textFontChanged(m_fontSize); });
    // The limit comes first so that the styling pass sees the text that stays. Both steps change
    // the document and so raise this signal again, and both return at once while m_processing is
    // set.
    connect(m_textInput->document(), &QTextDocument::contentsChange, this,
            [this](int position, int, int added) {
                limitLength(position, added);
                textStorageDidProcessEditing();
            });
    setColorButtonColor(m_color);
}

void LMBookTextSheet::retranslate()
{
    setWindowTitle(LMLocalizedString(QStringLiteral("Edit Text")));
    m_fontLabel->setText(LMLocalizedString(QStringLiteral("Font:")));
    m_colorLabel->setText(LMLocalizedString(QStringLiteral("Text Color:")));
    // Each toggle shows the first letter of its own word in the language at
    // hand, as word processors do ("F" and "K" in German).
    const std::pair<QAbstractButton *, QString> styles[] = {{m_boldButton, QStringLiteral("Bold")},
                                                            {m_italicButton, QStringLiteral("Italic")},
                                                            {m_underlineButton, QStringLiteral("Underline")}};
    for (const auto &[button, key] : styles) {
        button->setToolTip(LMLocalizedString(key));
        button->setText(button->toolTip().left(1));
    }
    const QString alignments[] = {QStringLiteral("Align Left"), QStringLiteral("Center"), QStringLiteral("Align Right"),
                                  QStringLiteral("Justify")};
    for (int segment = LeftSegment; segment <= JustifiedSegment; ++segment) {
        QAbstractButton *button = m_alignment->button(segment);
        button->setText(LMLocalizedString(alignments[segment]));
        button->setToolTip(button->text());
    }
    m_buttons->button(QDialogButtonBox::Ok)->setText(LMLocalizedString(QStringLiteral("OK")));
    m_buttons->button(QDialogButtonBox::Cancel)->setText(LMLocalizedString(QStringLiteral("Cancel")));
}

void LMBookTextSheet::changeEvent(QEvent *event)
{
    // Only the captions are renewed, so a language change while the sheet is open keeps the text
    // and the chosen styles.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}

QPushButton *LMBookTextSheet::okayButton() const
{
    return m_buttons->button(QDialogButtonBox::Ok);
}

QPushButton *LMBookTextSheet::cancelButton() const
{
    return m_buttons->button(QDialogButtonBox::Cancel);
}

void LMBookTextSheet::fillFontPopup()
{
    // The photo book fonts: each item titled with its family, carrying its name.
    const QVariantList fonts = LMFontSheetController::availableFonts();
    // Without fonts the popup stays empty with index -1. The character check then uses the field's
    // own font, and OK leaves the label's font name as it is.
    if (fonts.isEmpty())
        return;
    // The first item added becomes the current one, which would run textFontChanged while the list
    // is still being filled.
    const QSignalBlocker blocker(m_fontName);
    m_fontName->clear();
    for (const QVariant &entry : fonts) {
        const QVariantMap map = entry.toMap();
        const QFont font = map.value(QString::fromLatin1(LMFontSheetController::FontKey)).value<QFont>();
        // The family is the visible text and the font's name is the item data; showElement looks a
        // label's font up by both.
        m_fontName->addItem(font.family(), map.value(QString::fromLatin1(LMFontSheetController::NameKey)));
    }
    const QFont first = fonts.first().toMap().value(QString::fromLatin1(LMFontSheetController::FontKey)).value<QFont>();
    // Gives the field a starting font, which showElement falls back on when a label has none of
    // its own.
    m_textInput->setFont(first);
}

void LMBookTextSheet::BR_insertFontSizes()
{
    // Clearing and filling change the current text, and each change would otherwise restyle the
    // document through textFontChanged.
    const QSignalBlocker blocker(m_fontSize);
    m_fontSize->clear();
    m_fontSize->addItems(kFontSizes);
}

// ---- Opening

bool LMBookTextSheet::resolveFont(BRDTextElement &text)
{
    // 2. A replacement chosen before is taken without asking again.
    if (!m_fontsToReplace.isEmpty() && m_fontsToReplace.contains(text.fontName()))
        text.setFontName(m_fontsToReplace.value(text.fontName()).family());
    // 3. A font missing here is replaced as the customer chooses.
    BRBookManagerDelegate *delegate = BRBookManagerDelegate::shared();
    // With no delegate to ask, the label opens with the font name it has.
    if (!delegate || delegate->fontIsAvailableForTextElement(text.fontName(), text.fontSize()))
        return true;
    const std::optional<QMap<QString, QFont>> answer = delegate->fontsForUnavailablePhotobookFontNames({text.fontName()});
    // No answer at all means the choice was called off, so the label isn't opened.
    if (!answer)
        return false;
    // Answers are kept for as long as the sheet object lives, so another label with the same
    // missing font takes its replacement without a question.
    m_fontsToReplace.insert(*answer);
    // An empty answer with nothing remembered from before opens the label with its font name
    // unchanged.
    if (m_fontsToReplace.isEmpty())
        return true;
    // Replacements are known, but none for this font: the label isn't opened.
    if (!m_fontsToReplace.contains(text.fontName()))
        return false;
    // The new name goes straight into the label, so that showElement reads it from there like any
    // other.
    text.setFontName(m_fontsToReplace.value(text.fontName()).family());
    return true;
}

bool LMBookTextSheet::openForElement(const BRDElementPtr &element)
{
    // Null, another element type or a label of another class gives a null text, and the method
    // answers false before touching a control.
    const auto text = element && element->type() == BRDElement::LabelType
        ? std::dynamic_pointer_cast<BRDTextElement>(element)
        : nullptr;
    if (!text)
        return false;
    // 1. Fonts, sizes and the element's text.
    BR_insertFontSizes();
    if (!resolveFont(*text))
        return false;
    // Must be set before showElement, whose changes to the document reach limitLength and ask this
    // element for its maximum length.
    m_element = text;
    showElement(*text);
    // 9. Open with the focus in the text.
    NotificationCenter::defaultCenter()->post(BRDView::TextEditorOpenedNotification, nullptr);
    open();
    m_textInput->setFocus(Qt::OtherFocusReason);
    return true;
}

void LMBookTextSheet::showElement(BRDTextElement &text)
{
    const QFont font = text.font().value_or(m_textInput->font());
    const QColor color = text.color().value_or(QColor(Qt::black));
    {
        // Without the blockers, setting one control would run its handler while the others still
        // show the previous label, for example the new family with the old size. The scope ends
        // before the colour and underline steps, which call their handlers directly.
        const QSignalBlocker fontBlocker(m_fontName);
        const QSignalBlocker sizeBlocker(m_fontSize);
        const QSignalBlocker styleBlockers[] = {QSignalBlocker(m_boldButton), QSignalBlocker(m_italicButton),
                                                QSignalBlocker(m_underlineButton)};
        // 4. The text and its alignment.
        m_textInput->setPlainText(text.contents());
        const Qt::Alignment alignment = text.appKitTextAlignment();
        // QTextEdit aligns only the paragraphs the selection touches, so all the text is selected
        // first.
        m_textInput->selectAll();
        m_textInput->setAlignment(alignment);
        if (alignment & Qt::AlignHCenter)
            m_alignment->button(CenterSegment)->setChecked(true);
        else if (alignment & Qt::AlignRight)
            m_alignment->button(RightSegment)->setChecked(true);
        else if (alignment & Qt::AlignLeft)
            m_alignment->button(LeftSegment)->setChecked(true);
        // 5. The style buttons.
        m_boldButton->setChecked(text.bold());
        m_italicButton->setChecked(text.italic());
        m_underlineButton->setChecked(text.underline());
        configStyleButtonsForFont(font);
        // 6. The font and its size.
        int index = m_fontName->findText(text.fontName());
        // The name may be a family or the font name kept as item data, so both are tried. If
        // neither matches, the index is -1, no family is selected, and OK then keeps the label's
        // own font name.
        if (index < 0)
            index = m_fontName->findData(text.fontName());
        m_fontName->setCurrentIndex(index);
        m_fontSize->setEditText(QString::number(text.fontSize()));
        m_textInput->setFont(font);
        m_textInput->document()->setDefaultFont(font);
    }
    // 7. The colour over the whole text.
    setColorButtonColor(color);
    textColorChanged(color);
    // The merge restyles the text already there, while the current format covers what is typed
    // next, which matters for an empty label with no characters to restyle.
    QTextCursor cursor(m_textInput->document());
    cursor.select(QTextCursor::Document);
    QTextCharFormat format;
    format.setFont(font);
    format.setForeground(color);
    cursor.mergeCharFormat(format);
    m_textInput->setCurrentCharFormat(format);
    // Also drops the selection made for the alignment; otherwise the first key typed would replace
    // the whole text.
    m_textInput->moveCursor(QTextCursor::End);
    // 8. Underline, and a check for characters the font lacks.
    textStyleChanged(m_underlineButton);
    textStorageDidProcessEditing();
}

// ---- Fonts and styles

QFont LMBookTextSheet::currentSelectedFont()
{
    int size = m_fontSize->currentText().toInt();
    // An empty box or 0 is written back as 12, so the box shows the size in use. The blocker is
    // needed because textFontChanged calls this method and would be started again by the edit.
    if (size <= 0) {
        const QSignalBlocker blocker(m_fontSize);
        m_fontSize->setEditText(kDefaultFontSize);
        size = kDefaultFontSize.toInt();
    }
    // The font comes back plain: bold and italic are added by textStyleChanged from the toggles.
    QFont font(m_fontName->currentText());
    font.setPointSize(size);
    return font;
}

void LMBookTextSheet::configStyleButtonsForFont(const QFont &font)
{
    const bool bold = familyHasStyle(font.family(), true);
    const bool italic = familyHasStyle(font.family(), false);
    // Only enables or disables the toggles and leaves their checked state alone. textStyleChanged
    // therefore asks for both, checked and enabled, before it applies a trait.
    m_boldButton->setEnabled(bold);
    m_italicButton->setEnabled(italic);
    LMLogDebug("bold: %@ italic: %@", QString::fromLatin1(bold ? "enabled" : "disabled"),
               QString::fromLatin1(italic ? "enabled" : "disabled"));
}

void LMBookTextSheet::textStyleChanged(QAbstractButton *sender)
{
    if (sender == m_italicButton || sender == m_boldButton) {
        // Either button applies both traits, so one call is enough to bring the text in line with
        // the two toggles. Starting from the field's font keeps family and size.
        const QFont font = fontWithTraits(m_textInput->font(), m_boldButton->isChecked() && m_boldButton->isEnabled(),
                                          m_italicButton->isChecked() && m_italicButton->isEnabled());
        m_textInput->setFont(font);
        m_textInput->document()->setDefaultFont(font);
        QTextCursor cursor(m_textInput->document());
        cursor.select(QTextCursor::Document);
        QTextCharFormat format;
        // Only weight and slant are merged, so the characters keep their family, size, colour and
        // underline.
        format.setFontWeight(font.bold() ? QFont::Bold : QFont::Normal);
        format.setFontItalic(font.italic());
        cursor.mergeCharFormat(format);
    } else if (sender == m_underlineButton) {
        extensions::setUnderline(*m_textInput->document(), m_underlineButton->isChecked());
    }
}

void LMBookTextSheet::textFontChanged(QObject *sender)
{
    // 1. The font chosen.
    const QFont font = currentSelectedFont();
    // These stay true for a size change, so the styles are put back after the plain font has been
    // applied.
    bool keepBold = true;
    bool keepItalic = true;
    // 2. A family without the face switches its toggle off; a new size keeps the toggles.
    if (sender == m_fontName) {
        // A toggle survives a change of family only if it is on and the new family has the face.
        // With bold on and a family without a bold face, it is switched off and keepBold turns
        // false.
        if (!m_boldButton->isChecked() || !familyHasStyle(font.family(), true)) {
            // The field still has the old font here; an unblocked toggle would run
            // textStyleChanged on it too early.
            const QSignalBlocker blocker(m_boldButton);
            m_boldButton->setChecked(false);
            keepBold = false;
        }
        if (!m_italicButton->isChecked() || !familyHasStyle(font.family(), false)) {
            const QSignalBlocker blocker(m_italicButton);
            m_italicButton->setChecked(false);
            keepItalic = false;
        }
    }
    // 3. The text takes the font.
    m_textInput->setFont(font);
    m_textInput->document()->setDefaultFont(font);
    QTextCursor cursor(m_textInput->document());
    cursor.select(QTextCursor::Document);
    QTextCharFormat format;
    // Clears the weight and slant of the former font from every character; the calls below bring
    // back those that are kept.
    format.setFont(fontWithTraits(font, false, false));
    cursor.mergeCharFormat(format);
    // Has to come before the calls to textStyleChanged, which read whether the toggles are enabled
    // for the new family.
    configStyleButtonsForFont(font);
    if (keepBold)
        textStyleChanged(m_boldButton);
    if (keepItalic)
        textStyleChanged(m_italicButton);
    // The font merged above carries its own underline setting, which is off, so the toggle's state
    // is applied anew.
    textStyleChanged(m_underlineButton);
    textStorageDidProcessEditing();
}

void LMBookTextSheet::textAlignmentChanged(int segment)
{
    const Qt::Alignment alignments[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight, Qt::AlignJustify};
    // Segment 0 and any id outside the range give left, so the array is never read past its ends.
    const Qt::Alignment alignment = segment >= CenterSegment && segment <= JustifiedSegment ? alignments[segment]
                                                                                            : Qt::AlignLeft;
    // All paragraphs get the same alignment, because OK reads a single value for the label from
    // the paragraph the cursor is in.
    QTextCursor cursor(m_textInput->document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setAlignment(alignment);
    cursor.mergeBlockFormat(format);
    m_textInput->setAlignment(alignment);
}

// ---- Colour

void LMBookTextSheet::chooseColor()
{
    const QColor chosen = QColorDialog::getColor(m_color, this, LMLocalizedString(QStringLiteral("Text Color:")));
    // An invalid colour means the dialog was cancelled, and the present colour stays.
    if (!chosen.isValid())
        return;
    setColorButtonColor(chosen);
    textColorChanged(chosen);
}

void LMBookTextSheet::setColorButtonColor(const QColor &color)
{
    // m_color is the colour the editing pass paints with and OK stores. The button shows it as
    // name() gives it, without transparency.
    m_color = color;
    m_colorButton->setStyleSheet(QStringLiteral("background-color: %1;").arg(color.name()));
}

void LMBookTextSheet::textColorChanged(const QColor &color)
{
    // Needed before the editing pass at the end, which paints the text with m_color rather than
    // with the argument.
    setColorButtonColor(color);
    // A near-white text would vanish on white: the field turns grey under it.
    const QColor hsv = color.toRgb().toHsv();
    // A light grey of 240, 240, 240 has value 0.94 and saturation 0, so the field turns grey. Pure
    // yellow has value 1 but also saturation 1, so the field stays white.
    const bool nearWhite = hsv.valueF() > 0.8f && hsv.hsvSaturationF() < 0.1f;
    QPalette palette = m_textInput->palette();
    palette.setColor(QPalette::Base, nearWhite ? kNearWhiteBackground : QColor(Qt::white));
    palette.setColor(QPalette::Text, color);
    m_textInput->setPalette(palette);
    textStorageDidProcessEditing();
}

// ---- Typing

void LMBookTextSheet::limitLength(int position, int added)
{
    const int limit = m_element ? m_element->maxLength() : -1;
    // A negative limit means no limit, which also holds while no label is loaded. m_processing is
    // set during the removal below and during the styling pass, whose changes come back here.
    if (limit < 0 || m_processing)
        return;
    // characterCount includes the closing paragraph separator, which is no part of the text.
    const int excess = m_textInput->document()->characterCount() - 1 - limit;
    if (excess <= 0)
        return;
    // What went over the label's length is taken back from the end of what was just typed or pasted.
    m_processing = true;
    QTextCursor cursor(m_textInput->document());
    // With a limit of 10, pasting 5 characters at position 4 of an 8-character text gives 13, so 3
    // are over. The end is 9, positions 6 to 9 are removed, and the first 2 pasted characters
    // stay.
    const int end = position + added;
    cursor.setPosition(end);
    // The lower bound keeps the removal inside what was just added, so text in front of it isn't
    // touched.
    cursor.setPosition(std::max(position, end - excess), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    m_processing = false;
}

void LMBookTextSheet::textStorageDidProcessEditing()
{
    if (m_processing)
        return;
    m_processing = true;
    QTextDocument &document = *m_textInput->document();
    // 1. The colour over the whole text.
    QTextCursor cursor(&document);
    // The colour goes first: it wipes the marks of the last pass, and after the marking it would
    // paint over the new ones.
    cursor.select(QTextCursor::Document);
    QTextCharFormat colour;
    colour.setForeground(m_color);
    cursor.mergeCharFormat(colour);
    // 2. Mark characters the font lacks.
    const QFont font = m_fontName->currentIndex() >= 0 ? currentSelectedFont() : m_textInput->font();
    // Uses the font chosen in the popup, or the field's font when no family is selected, so a
    // change of family can turn the same text from accepted to refused.
    const bool illegal = extensions::hasIllegalCharactersInFont(document, font, kMarkerColor);
    // 3. Underline.
    extensions::setUnderline(document, m_underlineButton->isChecked());
    // 4. Refuse the text while it holds such characters.
    m_message->setText(illegal ? LMLocalizedString(kUnsupportedCharacters) : QString());
    // textInputOK checks this same state, so the button is the one place that records whether the
    // text may be stored.
    okayButton()->setEnabled(!illegal);
    m_processing = false;
}

// ---- Closing

void LMBookTextSheet::textInputOK()
{
    if (!okayButton()->isEnabled())
        return;
    // The local pointer keeps the label alive while its setters run, even if m_element is reset
    // meanwhile.
    if (const std::shared_ptr<BRDTextElement> text = m_element) {
        text->propagateUpwardsEdited(true);
        // The box is read directly, so the same fallback as in currentSelectedFont is needed for
        // an empty box or 0.
        text->setFontSize(m_fontSize->currentText().toInt() > 0 ? m_fontSize->currentText().toInt()
                                                                : kDefaultFontSize.toInt());
        // With no family selected the label keeps its font name, so a font missing from the popup
        // isn't replaced by an empty name.
        if (m_fontName->currentIndex() >= 0)
            text->setFontName(m_fontName->currentText());
        text->setItalic(m_italicButton->isChecked());
        text->setBold(m_boldButton->isChecked());
        text->setUnderline(m_underlineButton->isChecked());
        // Taken from m_color and not from the characters, whose colours also serve for marking.
        text->setColor(m_color);
        text->setAppKitTextAlignment(m_textInput->alignment());
        text->setContents(m_textInput->toPlainText());
    }
    // The values are stored by now, so the rest of the closing is the same as for Cancel.
    textInputCancel();
}

void LMBookTextSheet::textInputCancel()
{
    m_textInput->setFocus(Qt::OtherFocusReason);
    // Releases the label before the dialog closes and before listeners are told, so the sheet no
    // longer holds it when they act.
    m_element.reset();
    // OK ends here too, so the dialog's result is Rejected in both cases and can't tell them
    // apart.
    QDialog::done(QDialog::Rejected);
    NotificationCenter::defaultCenter()->post(BRDView::TextEditorClosedNotification, nullptr);
    if (m_designView)
        m_designView->setNeedsDisplay();
    // Comes last, when the sheet is hidden, the label released and the closing notification
    // posted.
    emit sheetClosed();
}

// The visibility test makes a call on an already closed sheet do nothing, so the notification and
// sheetClosed aren't sent a second time.
void LMBookTextSheet::reject()
{
    // Escape and the window's close button cancel like the Cancel button.
    if (isVisible())
        textInputCancel();
}
