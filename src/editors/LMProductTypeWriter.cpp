/*
 * Runs a dialog that edits the text element selected in the design view. awakeFromNib() builds the
 * dialog once and fills the font and size lists; it has to run before editLabel(), which copies an
 * element's values into the widgets and opens the dialog. While it is open, changes of font,
 * style, colour and alignment are merged over the whole text, so the text has one uniform format
 * and doubles as a preview. The element itself stays untouched until textInputOK() reads the
 * widgets back. textInputCancel() ends both ways out: it hides the dialog and redraws the two
 * views.
 */
#include "editors/LMProductTypeWriter.h"

#include <QButtonGroup>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

#include "chrome/LMFontSheetController.h"
#include "designer/BRDTextElement.h"
#include "editors/LMProductDesignView.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"

namespace {
constexpr int kTypeWriterSmallestSize = 8;
constexpr int kTypeWriterLargestSize = 46;
constexpr double kTypeWriterLightBrightness = 0.8;
constexpr double kTypeWriterLightSaturation = 0.1;

QPushButton *typeWriterToggle(const QString &title, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    button->setCheckable(true);
    return button;
}

// Merging replaces just the properties set in format and keeps the others, so a colour change
// leaves the font alone. The second merge goes to the editor's own cursor: with an empty text
// there are no characters to format, and what is typed next would otherwise miss the change.
void typeWriterMerge(QTextEdit *edit, const QTextCharFormat &format)
{
    QTextCursor cursor(edit->document());
    cursor.select(QTextCursor::Document);
    cursor.mergeCharFormat(format);
    edit->mergeCurrentCharFormat(format);
}
} // namespace

LMProductTypeWriter::LMProductTypeWriter(QObject *parent) : QObject(parent) {}

LMProductTypeWriter::~LMProductTypeWriter()
{
    // The panel is a child of the window given to buildPanel(). When that window was deleted
    // first, the QPointer is already null and this does nothing.
    delete m_panel;
}

void LMProductTypeWriter::buildPanel(QWidget *window)
{
    m_panel = new QDialog(window);
    m_panel->setObjectName(QStringLiteral("productTextPanel"));
    m_panel->setWindowTitle(LMLocalizedString(QStringLiteral("Edit Text")));
    m_panel->setWindowModality(Qt::WindowModal);
    auto *grid = new QGridLayout(m_panel);
    m_textInput = new QTextEdit(m_panel);
    m_textInput->setObjectName(QStringLiteral("textInput"));
    // Pasted text comes in as plain words, so foreign fonts and colours can't break the uniform
    // format.
    m_textInput->setAcceptRichText(false);
    m_fontPopup = new QComboBox(m_panel);
    m_fontPopup->setObjectName(QStringLiteral("fontPopup"));
    m_sizeBox = new QComboBox(m_panel);
    m_sizeBox->setObjectName(QStringLiteral("sizeBox"));
    m_sizeBox->setEditable(true);
    m_colorWell = new QPushButton(m_panel);
    m_colorWell->setObjectName(QStringLiteral("colorWell"));
    m_colorWell->setFixedWidth(40);
    m_bold = typeWriterToggle(LMLocalizedString(QStringLiteral("Bold")), m_panel);
    m_italic = typeWriterToggle(LMLocalizedString(QStringLiteral("Italic")), m_panel);
    m_underline = typeWriterToggle(LMLocalizedString(QStringLiteral("Underline")), m_panel);
    auto *alignmentRow = new QHBoxLayout;
    m_alignment = new QButtonGroup(m_panel);
    m_alignment->setExclusive(true);
    const QStringList segments{QStringLiteral("Align Left"), QStringLiteral("Align Center"), QStringLiteral("Align Right"),
                               QStringLiteral("Justify")};
    for (int i = 0; i < segments.size(); ++i) {
        QPushButton *segment = typeWriterToggle(LMLocalizedString(segments.at(i)), m_panel);
        // The position in the list becomes the button's id and has to match the Segment enum:
        // "Align Right" is third, id 2, RightSegment.
        m_alignment->addButton(segment, i);
        alignmentRow->addWidget(segment);
    }
    auto *styleRow = new QHBoxLayout;
    styleRow->addWidget(m_fontPopup, 1);
    styleRow->addWidget(m_sizeBox);
    styleRow->addWidget(m_colorWell);
    styleRow->addWidget(m_bold);
    styleRow->addWidget(m_italic);
    styleRow->addWidget(m_underline);
    auto *buttons = new QDialogButtonBox(m_panel);
    m_cancel = buttons->addButton(LMLocalizedString(QStringLiteral("Cancel")), QDialogButtonBox::RejectRole);
    m_ok = buttons->addButton(LMLocalizedString(QStringLiteral("OK")), QDialogButtonBox::AcceptRole);
    m_ok->setDefault(true);
    grid->addLayout(styleRow, 0, 0);
    grid->addLayout(alignmentRow, 1, 0);
    grid->addWidget(m_textInput, 2, 0);
    grid->addWidget(buttons, 3, 0);
    m_panel->resize(460, 260);

    connect(m_ok, &QPushButton::clicked, this, &LMProductTypeWriter::textInputOK);
    connect(m_cancel, &QPushButton::clicked, this, &LMProductTypeWriter::textInputCancel);
    connect(m_panel, &QDialog::rejected, this, [this] {
        if (m_panel->isVisible())
            textInputCancel();
    });
    // clicked, unlike toggled, isn't emitted by setChecked(), so editLabel() and textFontChanged()
    // can set these buttons without formatting the text each time.
    for (QPushButton *button : {m_bold, m_italic, m_underline})
        connect(button, &QPushButton::clicked, this, [this, button] { textStyleChanged(button); });
    // activated is emitted for the user's choice only. When editLabel() sets the popup,
    // textFontChanged(true) doesn't run and the style buttons just set from the label stay as they
    // are.
    connect(m_fontPopup, &QComboBox::activated, this, [this] { textFontChanged(true); });
    // This one also fires for changes made by code, which is why awakeFromNib() and editLabel()
    // block the box's signals. Typing 24 applies size 2 first, then 24.
    connect(m_sizeBox, &QComboBox::currentTextChanged, this, [this] { textFontChanged(false); });
    connect(m_alignment, &QButtonGroup::idClicked, this, &LMProductTypeWriter::textAlignmentChanged);
    connect(m_colorWell, &QPushButton::clicked, this, [this] {
        const QColor chosen = QColorDialog::getColor(m_color, m_panel);
        // A cancelled colour dialog returns an invalid colour, and the present one is kept.
        if (chosen.isValid())
            setColor(chosen);
    });
}

// May be called again: the panel is kept and the lists are refilled. Without any fonts it returns
// early and leaves both lists as they were.
void LMProductTypeWriter::awakeFromNib(QWidget *window)
{
    if (!m_panel)
        buildPanel(window);
    const QVariantList fonts = LMFontSheetController::availableFonts();
    if (fonts.isEmpty())
        return;
    m_fonts.clear();
    m_fontPopup->clear();
    for (const QVariant &entry : fonts) {
        const QVariantMap font = entry.toMap();
        m_fontPopup->addItem(font.value(QString::fromLatin1(LMFontSheetController::NameKey)).toString());
        // m_fonts runs parallel to the popup's rows; chosenFont() looks a font up by the popup's
        // index.
        m_fonts.append(font.value(QString::fromLatin1(LMFontSheetController::FontKey)).value<QFont>());
    }
    m_textInput->setCurrentFont(m_fonts.first());
    // Clearing the box and adding the first entry change its text, which would start
    // textFontChanged() in the middle of the refill.
    const QSignalBlocker quiet(m_sizeBox);
    m_sizeBox->clear();
    // Offers 8, 10, 12 up to 46. The box is editable, so sizes in between can be typed.
    for (int size = kTypeWriterSmallestSize; size <= kTypeWriterLargestSize; size += 2)
        m_sizeBox->addItem(QString::number(size));
}

// Keeps m_color, the button's background and the text in step, so a colour change should come
// through here; textColorChanged() reads m_color and therefore runs last.
void LMProductTypeWriter::setColor(const QColor &color)
{
    m_color = color;
    m_colorWell->setStyleSheet(QStringLiteral("background-color: %1;").arg(color.name()));
    textColorChanged();
}

// Builds the font from the popup and the size box, leaving the style buttons out; callers put
// those back with applyStyleStates(). Without a popup choice the editor's current font is the
// base.
QFont LMProductTypeWriter::chosenFont() const
{
    const int index = m_fontPopup->currentIndex();
    QFont font = index >= 0 && index < m_fonts.size() ? m_fonts.at(index) : m_textInput->currentFont();
    if (index >= 0 && index >= m_fonts.size())
        font.setFamily(m_fontPopup->currentText());
    bool ok = false;
    const int size = m_sizeBox->currentText().toInt(&ok);
    // An empty box, "abc", "0" or "-3" all give DefaultFontSize, 12.
    font.setPointSize(ok && size > 0 ? size : DefaultFontSize);
    return font;
}

// Fills the widgets first and formats the text afterwards, because the formatting reads some of
// them. Does nothing for a null label or before the panel is built.
void LMProductTypeWriter::editLabel(const std::shared_ptr<BRDTextElement> &label)
{
    if (!label || !m_panel)
        return;
    const QSignalBlocker quietSize(m_sizeBox);
    m_textInput->setPlainText(label->contents());
    // Drops the vertical bits, so that left combined with top still compares equal to
    // Qt::AlignLeft.
    const Qt::Alignment alignment = label->appKitTextAlignment() & Qt::AlignHorizontal_Mask;
    const int segment = alignment == Qt::AlignLeft     ? LeftSegment
                        : alignment == Qt::AlignHCenter ? CenterSegment
                        : alignment == Qt::AlignRight   ? RightSegment
                                                        : -1;
    if (segment >= 0)
        m_alignment->button(segment)->setChecked(true);
    m_bold->setChecked(label->bold());
    m_italic->setChecked(label->italic());
    m_underline->setChecked(label->underline());
    LMLogDebug("font name: %@", label->fontName());
    const int fontIndex = m_fontPopup->findText(label->fontName());
    if (fontIndex >= 0)
        m_fontPopup->setCurrentIndex(fontIndex);
    m_sizeBox->setCurrentText(QString::number(label->fontSize()));
    // chosenFont() stands in for a label without a font of its own. It reads the popup and the
    // size box, so both have to be set before this line.
    QFont font = label->font().value_or(chosenFont());
    font.setPointSize(label->fontSize() > 0 ? label->fontSize() : DefaultFontSize);
    m_textInput->document()->setDefaultFont(font);
    QTextCharFormat format;
    format.setFont(font);
    format.setForeground(label->color().value_or(QColor(Qt::black)));
    typeWriterMerge(m_textInput, format);
    QTextCursor cursor(m_textInput->document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat block;
    // An alignment without horizontal bits is zero here and counts as left.
    block.setAlignment(alignment ? alignment : Qt::AlignLeft);
    cursor.mergeBlockFormat(block);
    m_textInput->setAlignment(alignment ? alignment : Qt::AlignLeft);
    // The colour is already in the merged format; this call also brings m_color, the colour button
    // and the editor's background up to date.
    setColor(label->color().value_or(QColor(Qt::black)));
    // Underline is taken from its button; bold and italic stay as the merged font has them.
    textStyleChanged(m_underline);
    m_textInput->selectAll();
    // open() returns at once. The edit ends later, through the OK or Cancel button.
    m_panel->open();
}

// Writes to whatever the design view has selected now, not to the label editLabel() was given.
// With no design view or no selection the panel just closes.
void LMProductTypeWriter::textInputOK()
{
    const BRDElementPtr selected = m_designView ? m_designView->selectedElement() : nullptr;
    if (selected) {
        selected->propagateUpwardsEdited(true);
        if (const auto label = std::dynamic_pointer_cast<BRDTextElement>(selected)) {
            bool ok = false;
            const int size = m_sizeBox->currentText().toInt(&ok);
            // The same fallback as in chosenFont(), so the stored size is the one the preview
            // showed.
            label->setFontSize(ok && size > 0 ? size : DefaultFontSize);
            label->setFontName(m_fontPopup->currentText());
            label->setItalic(m_italic->isChecked());
            label->setBold(m_bold->isChecked());
            label->setUnderline(m_underline->isChecked());
            label->setColor(m_color);
            label->setAppKitTextAlignment(m_textInput->alignment());
            label->setContents(m_textInput->toPlainText());
        }
    }
    textInputCancel();
}

// Also the last step of textInputOK(), so it must not undo anything. The panel is hidden rather
// than deleted, and its widgets serve the next editLabel().
void LMProductTypeWriter::textInputCancel()
{
    m_textInput->setFocus();
    m_panel->hide();
    if (m_designView)
        m_designView->setNeedsDisplay();
    if (m_listView)
        m_listView->setNeedsDisplay();
}

// Sets only the sender's property in the format, so the merge leaves the other two styles alone.
// Any other sender changes nothing.
void LMProductTypeWriter::textStyleChanged(QAbstractButton *sender)
{
    QTextCharFormat format;
    if (sender == m_italic)
        format.setFontItalic(m_italic->isChecked());
    else if (sender == m_bold)
        format.setFontWeight(m_bold->isChecked() ? QFont::Bold : QFont::Normal);
    else if (sender == m_underline)
        format.setFontUnderline(m_underline->isChecked());
    else
        return;
    typeWriterMerge(m_textInput, format);
}

// Puts the buttons' states back after a new font has overwritten the text's style. With false,
// bold and italic are left as the font itself has them.
void LMProductTypeWriter::applyStyleStates(bool boldAndItalic)
{
    if (boldAndItalic) {
        textStyleChanged(m_bold);
        textStyleChanged(m_italic);
    }
    textStyleChanged(m_underline);
}

void LMProductTypeWriter::textFontChanged(bool fromFontPopup)
{
    if (fromFontPopup) {
        // A newly chosen font starts in its own style; a mere size change keeps the buttons.
        m_bold->setChecked(false);
        m_italic->setChecked(false);
        m_underline->setChecked(false);
    }
    const QFont font = chosenFont();
    QTextCharFormat format;
    format.setFont(font, QTextCharFormat::FontPropertiesAll);
    typeWriterMerge(m_textInput, format);
    QFont bold = font;
    bold.setBold(true);
    // QFontInfo tells what the system really delivers. If asking for bold makes no difference,
    // because the font is bold already or has no bold form, the button is disabled; italic is
    // handled the same way.
    m_bold->setEnabled(QFontInfo(bold).bold() != QFontInfo(font).bold());
    QFont italic = font;
    italic.setItalic(true);
    m_italic->setEnabled(QFontInfo(italic).italic() != QFontInfo(font).italic());
    applyStyleStates(!fromFontPopup);
}

void LMProductTypeWriter::textColorChanged()
{
    QTextCharFormat format;
    format.setForeground(m_color);
    typeWriterMerge(m_textInput, format);
    const QColor rgb = m_color.toRgb();
    // Both limits must be met. White (brightness 1, saturation 0) gets the grey background; pure
    // yellow (1 and 1) and a middle grey (0.5 and 0) keep the white one. The text's own colour
    // isn't altered.
    const bool light = rgb.valueF() > kTypeWriterLightBrightness && rgb.hsvSaturationF() < kTypeWriterLightSaturation;
    QPalette palette = m_textInput->palette();
    palette.setColor(QPalette::Base, light ? QColor::fromRgbF(ReadableGrey, ReadableGrey, ReadableGrey) : Qt::white);
    m_textInput->setPalette(palette);
}

// Takes the clicked button's id and aligns every paragraph; an id outside the enum gives left.
void LMProductTypeWriter::textAlignmentChanged(int segment)
{
    const Qt::Alignment alignment = segment == CenterSegment    ? Qt::AlignHCenter
                                    : segment == RightSegment   ? Qt::AlignRight
                                    : segment == JustifySegment ? Qt::AlignJustify
                                                                : Qt::AlignLeft;
    QTextCursor cursor(m_textInput->document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat block;
    block.setAlignment(alignment);
    cursor.mergeBlockFormat(block);
    m_textInput->setAlignment(alignment);
}
