/*
 * Drives the text sheet with synthetic key presses and mouse clicks on its real widgets, then
 * compares what the sheet shows with what the label holds. Every test creates a Sheet, which
 * registers a short font list before it builds the sheet, and one or two LabelOnPage objects to
 * open in it. openForElement copies the label into the widgets; the OK button writes the widgets
 * back, while Cancel leaves the label as it was. The font list and the language are shared by the
 * whole process, so the Sheet destructor and cleanup() put them back for the next test.
 */
#include "EditorsTestSupport.h"

#include "chrome/LMFontSheetController.h"
#include "core/LMLocale.h"
#include "designer/BRDTextElement.h"
#include "editors/LMBookTextSheet.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTextBlock>
#include <QTextEdit>

using namespace designviewtest;

namespace {
// The default font of LabelOnPage. The tests depend on its real glyphs: 漢 has to be missing here,
// or no character would be marked red.
const QString kSans = QStringLiteral("DejaVu Sans");
const QString kSerif = QStringLiteral("DejaVu Serif");
// Has the CJK characters the DejaVu fonts lack, and no bold face.
const QString kFallback = QStringLiteral("Droid Sans Fallback");
// Compared word for word with the message label, so a change to the sheet's English wording has to
// be repeated here.
const QString kUnsupported = QStringLiteral("Your text contains unsupported characters.");

// Builds one entry of the font list in the map form that the provider returns: the family name
// under one key, a QFont of that family under the other.
QVariantMap fontEntry(const QString &family)
{
    return {{QString::fromLatin1(LMFontSheetController::NameKey), family},
            {QString::fromLatin1(LMFontSheetController::FontKey), QVariant::fromValue(QFont(family))}};
}

// A label on a side of a page, in a font of the sheet's list.
struct LabelOnPage
{
    // The member initialisers below have already created side and label when this body runs, so it
    // can link and fill them at once.
    explicit LabelOnPage(const QString &font = kSans, const QString &contents = {})
    {
        side->setType(BRDElement::PrintType);
        side->addChild(label);
        label->setFontName(font);
        label->setFontSize(14);
        label->setContents(contents);
        label->setColor(QColor(Qt::black));
        // Cleared after the setters and addChild, so that in the tests that check the edited flags
        // a set flag can come only from the sheet.
        side->setEdited(false);
        label->setEdited(false);
    }
    BRDPrintElementPtr side = BRDPrintElement::create();
    std::shared_ptr<BRDTextElement> label = BRDTextElement::create();
};

// The sheet over a window, with the photo book fonts registered.
struct Sheet
{
    // The provider is registered before the sheet is constructed, so the list is in place whenever
    // the sheet first asks for it.
    Sheet()
    {
        LMFontSheetController::setAvailableFontsProvider(
            [] { return QVariantList{fontEntry(kSans), fontEntry(kSerif), fontEntry(kFallback)}; });
        window.resize(600, 400);
        window.show();
        // The window is the parent and the destructor has no delete: by Qt's parent ownership the
        // sheet goes when the window does.
        sheet = new LMBookTextSheet(&window);
    }
    // The provider is static and would outlast this object. The body runs before the members are
    // destroyed, so the sheet still exists when the provider is removed.
    ~Sheet() { LMFontSheetController::setAvailableFontsProvider(nullptr); }
    // Steps the font popup with the arrow keys until it shows the family.
    void chooseFont(const QString &family) const
    {
        // Sends one arrow key per step, so families that lie between the current one and the
        // target are selected on the way and the sheet reacts to them too.
        QComboBox *popup = sheet->fontNamePopup();
        popup->setFocus();
        const int target = popup->findText(family);
        // A failed check leaves this helper, not the calling test. It also guards the loop: with a
        // target of -1 the loop would press Up for ever, since that key cannot take the index
        // below 0.
        QVERIFY(target >= 0);
        while (popup->currentIndex() != target)
            QTest::keyClick(popup, popup->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
    }
    // Types a size into the size box, replacing what it showed.
    void typeSize(const QString &size) const
    {
        // Selecting the old text first makes the first digit replace it; otherwise typing 36 over
        // 14 would mix the two numbers. The digits arrive one at a time, so the box holds "3"
        // before it holds "36".
        QComboBox *box = sheet->fontSizeBox();
        box->lineEdit()->selectAll();
        QTest::keyClicks(box->lineEdit(), size);
    }
    // Each character as a key press carrying it; QTest's own clicks take only Latin-1.
    void type(const QString &text) const
    {
        // Typing continues behind the existing contents, so "ferien" typed after "Sommer" makes
        // "Sommerferien".
        sheet->textInput()->moveCursor(QTextCursor::End);
        for (const QChar character : text) {
            // The key code is 0 because the text argument alone carries the character. The loop
            // runs over UTF-16 units, so a character outside the basic plane would be split over
            // two presses; the tests type none.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(character));
            // sendEvent delivers at once, so the event may live on the stack and the text has been
            // handled when type() returns.
            QApplication::sendEvent(sheet->textInput(), &press);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(character));
            QApplication::sendEvent(sheet->textInput(), &release);
        }
    }
    // Returns the text colour of one character, counted from 0.
    QColor colourAt(int position) const
    {
        QTextCursor cursor(sheet->textInput()->document());
        // A cursor's charFormat() describes the character before it. For the character at 0 the
        // cursor therefore goes to 1, which needs a document of at least one character.
        cursor.setPosition(position + 1);
        return cursor.charFormat().foreground().color();
    }

    QWidget window;
    LMBookTextSheet *sheet = nullptr;
};
} // namespace

// Opens the text sheet on labels and drives it with keys and clicks.
class tst_LMBookTextSheet : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init() and cleanup() around each test function and, where there is a data
    // table, around each of its rows.
    void init();
    void cleanup();
    void opensWithTheLabelAndTellsTheViews();
    void aMissingCharacterIsMarkedUntilTheFontHasIt();
    void aMissingFontIsReplacedOnceAndRemembered();
    void aMissingFontWithoutReplacementIsNotOpened_data();
    void aMissingFontWithoutReplacementIsNotOpened();
    void nearWhiteTextGetsAGreyField_data();
    void nearWhiteTextGetsAGreyField();
    void aFamilyWithoutBoldSwitchesBoldOff();
    void aNewSizeKeepsTheToggles();
    void alignmentSegments();
    void tabInsertsNothing();
    void anEmptySizeBecomesTwelve();
    void cancelLeavesTheLabel();
    void okWritesEverythingAndMarksTheParents();
    void aLabelKeepsItsMaximumLength();
    void screenshot_data();
    void screenshot();

private:
    // Exists before a test body creates its Sheet and is dropped in cleanup(), after the body's
    // locals are gone.
    std::unique_ptr<documentstest::DemoEdition> m_edition;
};

void tst_LMBookTextSheet::init()
{
    m_edition = std::make_unique<documentstest::DemoEdition>();
}

void tst_LMBookTextSheet::cleanup()
{
    m_edition.reset();
    // Undoes the language that screenshot() sets. Doing it here also covers a row that stops early
    // at a failed check.
    LMLocale::resetForTests();
}

void tst_LMBookTextSheet::opensWithTheLabelAndTellsTheViews()
{
    Sheet sheet;
    LabelOnPage page(kSerif, QStringLiteral("Sommer"));
    page.label->setAppKitTextAlignment(Qt::AlignHCenter);
    page.label->setUnderline(true);
    // Both logs have to exist before the sheet opens, or they would miss the notification.
    NotificationLog opened(BRDView::TextEditorOpenedNotification);
    NotificationLog closed(BRDView::TextEditorClosedNotification);
    // A side is not a text label, so the sheet refuses it. The single entry expected in the opened
    // log below also shows that the refusal posted nothing.
    QVERIFY(!sheet.sheet->openForElement(page.side));
    QVERIFY(sheet.sheet->openForElement(page.label));
    QVERIFY(sheet.sheet->isVisible());
    QCOMPARE(sheet.sheet->windowModality(), Qt::WindowModal);
    QCOMPARE(opened.objects.size(), 1);
    QCOMPARE(sheet.sheet->textInput()->toPlainText(), QStringLiteral("Sommer"));
    QCOMPARE(sheet.sheet->fontNamePopup()->currentText(), kSerif);
    QCOMPARE(sheet.sheet->fontSizeBox()->currentText(), QStringLiteral("14"));
    QCOMPARE(sheet.sheet->fontSizeBox()->count(), 17);
    // The ids run 0 left, 1 centre, 2 right, 3 justified, as alignmentSegments() checks one by
    // one.
    QCOMPARE(sheet.sheet->alignmentButtons()->checkedId(), 1);
    QVERIFY(sheet.sheet->underlineButton()->isChecked());
    QVERIFY(sheet.sheet->okayButton()->isEnabled());
    // The key goes to the text field, not to the sheet, so Escape has to close the sheet even
    // while the user is typing.
    QTest::keyClick(sheet.sheet->textInput(), Qt::Key_Escape);
    QVERIFY(!sheet.sheet->isVisible());
    QCOMPARE(closed.objects.size(), 1);
}

void tst_LMBookTextSheet::aMissingCharacterIsMarkedUntilTheFontHasIt()
{
    Sheet sheet;
    LabelOnPage page;
    QVERIFY(sheet.sheet->openForElement(page.label));
    sheet.type(QStringLiteral("漢"));
    QCOMPARE(sheet.sheet->messageLabel()->text(), kUnsupported);
    QVERIFY(!sheet.sheet->okayButton()->isEnabled());
    // The mark is a character colour inside the field's document, which is why colourAt() can read
    // it.
    QCOMPARE(sheet.colourAt(0), QColor(Qt::red));
    // Nothing is typed again: changing the font alone has to check the text anew, clear the
    // message, enable OK and bring back the label's black.
    sheet.chooseFont(kFallback);
    QCOMPARE(sheet.sheet->messageLabel()->text(), QString());
    QVERIFY(sheet.sheet->okayButton()->isEnabled());
    QCOMPARE(sheet.colourAt(0), QColor(Qt::black));
}

void tst_LMBookTextSheet::aMissingFontIsReplacedOnceAndRemembered()
{
    Sheet sheet;
    // Scripts which fonts count as missing and what replaces them, and records the questions
    // asked, so it has to exist before the sheet opens.
    documentstest::ScriptedQuestions questions;
    questions.missingFonts = {QStringLiteral("Lost Font")};
    questions.replacements = QMap<QString, QFont>{{QStringLiteral("Lost Font"), QFont(kSerif)}};
    LabelOnPage first(QStringLiteral("Lost Font"));
    QVERIFY(sheet.sheet->openForElement(first.label));
    QCOMPARE(questions.replacementsAskedFor, QStringList{QStringLiteral("Lost Font")});
    // The replacement is written to the label on opening, before OK is pressed.
    QCOMPARE(first.label->fontName(), kSerif);
    QCOMPARE(sheet.sheet->fontNamePopup()->currentText(), kSerif);
    sheet.sheet->textInputCancel();
    // With the record emptied, an empty list after the second opening proves that the sheet used
    // the remembered answer instead of asking again.
    questions.replacementsAskedFor.clear();
    LabelOnPage second(QStringLiteral("Lost Font"));
    QVERIFY(sheet.sheet->openForElement(second.label));
    QCOMPARE(questions.replacementsAskedFor, QStringList());
    QCOMPARE(second.label->fontName(), kSerif);
    // The answers are kept under the missing font's name, so two labels with the same lost font
    // leave one entry.
    QCOMPARE(sheet.sheet->fontsToReplace().keys(), QStringList{QStringLiteral("Lost Font")});
}

void tst_LMBookTextSheet::aMissingFontWithoutReplacementIsNotOpened_data()
{
    QTest::addColumn<bool>("answers");
    QTest::addColumn<QString>("replaced");
    QTest::newRow("the user gave no answer") << false << QString();
    // An answer that does not name the missing font counts the same as no answer.
    QTest::newRow("an answer for another font") << true << QStringLiteral("Other Font");
}

void tst_LMBookTextSheet::aMissingFontWithoutReplacementIsNotOpened()
{
    QFETCH(bool, answers);
    QFETCH(QString, replaced);
    Sheet sheet;
    documentstest::ScriptedQuestions questions;
    questions.missingFonts = {QStringLiteral("Lost Font")};
    if (answers)
        questions.replacements = QMap<QString, QFont>{{replaced, QFont(kSerif)}};
    NotificationLog opened(BRDView::TextEditorOpenedNotification);
    LabelOnPage page(QStringLiteral("Lost Font"));
    // A refused opening has no side effects: the sheet stays hidden, no notification is posted and
    // the label keeps the name of its lost font.
    QVERIFY(!sheet.sheet->openForElement(page.label));
    QVERIFY(!sheet.sheet->isVisible());
    QCOMPARE(opened.objects.size(), 0);
    QCOMPARE(page.label->fontName(), QStringLiteral("Lost Font"));
}

void tst_LMBookTextSheet::nearWhiteTextGetsAGreyField_data()
{
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<bool>("grey");
    QTest::newRow("white") << QColor(Qt::white) << true;
    QTest::newRow("nearly white") << QColor::fromRgbF(0.95f, 0.95f, 0.93f) << true;
    // Red is at its full value here, yet the field stays white, so the brightest channel alone
    // cannot decide. The row above, with its lowest channel at 0.93, still counts as near white.
    QTest::newRow("light but coloured") << QColor::fromRgbF(1.0f, 0.85f, 0.7f) << false;
    QTest::newRow("middle grey") << QColor::fromRgbF(0.5f, 0.5f, 0.5f) << false;
    QTest::newRow("red") << QColor(Qt::red) << false;
}

void tst_LMBookTextSheet::nearWhiteTextGetsAGreyField()
{
    QFETCH(QColor, colour);
    QFETCH(bool, grey);
    Sheet sheet;
    LabelOnPage page(kSans, QStringLiteral("Hi"));
    page.label->setColor(colour);
    QVERIFY(sheet.sheet->openForElement(page.label));
    // QColor compares its stored 16-bit components, so a grey built from the 8-bit value 128 would
    // not equal this 0.5.
    QCOMPARE(sheet.sheet->textInput()->palette().color(QPalette::Base),
             grey ? QColor::fromRgbF(0.5f, 0.5f, 0.5f) : QColor(Qt::white));
    // Only the field behind the text changes; the text keeps the label's own colour.
    QCOMPARE(sheet.colourAt(0), colour);
}

void tst_LMBookTextSheet::aFamilyWithoutBoldSwitchesBoldOff()
{
    Sheet sheet;
    LabelOnPage page(kSans, QStringLiteral("漢"));
    page.label->setBold(true);
    QVERIFY(sheet.sheet->openForElement(page.label));
    QVERIFY(sheet.sheet->boldButton()->isEnabled());
    QVERIFY(sheet.sheet->boldButton()->isChecked());
    sheet.chooseFont(kFallback);
    QVERIFY(!sheet.sheet->boldButton()->isChecked());
    QVERIFY(!sheet.sheet->boldButton()->isEnabled());
    // Coming back to a family with a bold face enables the button again but does not restore the
    // earlier check: bold was really switched off, not just hidden.
    sheet.chooseFont(kSerif);
    QVERIFY(sheet.sheet->boldButton()->isEnabled());
    QVERIFY(!sheet.sheet->boldButton()->isChecked());
}

void tst_LMBookTextSheet::aNewSizeKeepsTheToggles()
{
    Sheet sheet;
    LabelOnPage page(kSans, QStringLiteral("Sommer"));
    QVERIFY(sheet.sheet->openForElement(page.label));
    QTest::mouseClick(sheet.sheet->boldButton(), Qt::LeftButton);
    QTest::mouseClick(sheet.sheet->italicButton(), Qt::LeftButton);
    // The box text changes twice, to "3" and then to "36", and bold and italic have to survive
    // both steps.
    sheet.typeSize(QStringLiteral("36"));
    QVERIFY(sheet.sheet->boldButton()->isChecked());
    QVERIFY(sheet.sheet->italicButton()->isChecked());
    QCOMPARE(sheet.sheet->currentSelectedFont().pointSize(), 36);
    QVERIFY(sheet.sheet->textInput()->font().bold());
    QVERIFY(sheet.sheet->textInput()->font().italic());
}

void tst_LMBookTextSheet::alignmentSegments()
{
    Sheet sheet;
    LabelOnPage page(kSans, QStringLiteral("Sommer"));
    QVERIFY(sheet.sheet->openForElement(page.label));
    // Left comes last, so that click has to undo the centring before it and cannot pass merely
    // because a text starts out on the left.
    const QList<QPair<int, Qt::Alignment>> segments{
        {3, Qt::AlignJustify}, {2, Qt::AlignRight}, {1, Qt::AlignHCenter}, {0, Qt::AlignLeft}};
    for (const auto &[segment, alignment] : segments) {
        QTest::mouseClick(sheet.sheet->alignmentButtons()->button(segment), Qt::LeftButton);
        QCOMPARE(sheet.sheet->textInput()->document()->firstBlock().blockFormat().alignment() & Qt::AlignHorizontal_Mask,
                 alignment);
    }
}

void tst_LMBookTextSheet::tabInsertsNothing()
{
    Sheet sheet;
    LabelOnPage page(kSans, QStringLiteral("Ab"));
    QVERIFY(sheet.sheet->openForElement(page.label));
    // QTextEdit by default inserts a tab character for this key, so the sheet has to catch it. Qt
    // reports Shift+Tab as Key_Backtab, hence the second press.
    QTest::keyClick(sheet.sheet->textInput(), Qt::Key_Tab);
    QTest::keyClick(sheet.sheet->textInput(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(sheet.sheet->textInput()->toPlainText(), QStringLiteral("Ab"));
}

void tst_LMBookTextSheet::anEmptySizeBecomesTwelve()
{
    Sheet sheet;
    LabelOnPage page(kSans, QStringLiteral("Ab"));
    QVERIFY(sheet.sheet->openForElement(page.label));
    // A size of 0 is replaced as soon as it is typed; neither Return nor a change of focus is
    // needed.
    sheet.typeSize(QStringLiteral("0"));
    QCOMPARE(sheet.sheet->fontSizeBox()->currentText(), QStringLiteral("12"));
    QCOMPARE(sheet.sheet->currentSelectedFont().pointSize(), 12);
}

void tst_LMBookTextSheet::cancelLeavesTheLabel()
{
    Sheet sheet;
    LabelOnPage page(kSans, QStringLiteral("Sommer"));
    QVERIFY(sheet.sheet->openForElement(page.label));
    // Text, size and underline all change in the widgets, and none of it may reach the label or
    // mark its side before OK.
    sheet.type(QStringLiteral("ferien"));
    sheet.typeSize(QStringLiteral("48"));
    QTest::mouseClick(sheet.sheet->underlineButton(), Qt::LeftButton);
    QTest::mouseClick(sheet.sheet->cancelButton(), Qt::LeftButton);
    QVERIFY(!sheet.sheet->isVisible());
    QCOMPARE(page.label->contents(), QStringLiteral("Sommer"));
    QCOMPARE(page.label->fontSize(), 14);
    QVERIFY(!page.label->underline());
    QVERIFY(!page.side->isEdited());
}

void tst_LMBookTextSheet::okWritesEverythingAndMarksTheParents()
{
    Sheet sheet;
    LabelOnPage page(kSans, QString());
    QVERIFY(sheet.sheet->openForElement(page.label));
    sheet.type(QStringLiteral("Sommerferien 2024"));
    sheet.chooseFont(kSerif);
    sheet.typeSize(QStringLiteral("36"));
    QTest::mouseClick(sheet.sheet->boldButton(), Qt::LeftButton);
    QTest::mouseClick(sheet.sheet->italicButton(), Qt::LeftButton);
    QTest::mouseClick(sheet.sheet->underlineButton(), Qt::LeftButton);
    QTest::mouseClick(sheet.sheet->alignmentButtons()->button(2), Qt::LeftButton);
    // The colour is handed straight to the sheet, while the other settings go through their
    // widgets.
    sheet.sheet->textColorChanged(QColor(Qt::blue));
    QTest::mouseClick(sheet.sheet->okayButton(), Qt::LeftButton);
    QVERIFY(!sheet.sheet->isVisible());
    QCOMPARE(page.label->contents(), QStringLiteral("Sommerferien 2024"));
    QCOMPARE(page.label->fontName(), kSerif);
    QCOMPARE(page.label->fontSize(), 36);
    QVERIFY(page.label->bold());
    QVERIFY(page.label->italic());
    QVERIFY(page.label->underline());
    QCOMPARE(page.label->appKitTextAlignment(), Qt::AlignRight);
    // color() returns an optional, so the expected value is wrapped to give both sides of the
    // comparison the same type.
    QCOMPARE(page.label->color(), std::optional<QColor>(QColor(Qt::blue)));
    QVERIFY(page.label->isEdited());
    // The constructor of LabelOnPage cleared this flag, so writing the label has to have marked
    // its parent too.
    QVERIFY(page.side->isEdited());
}

void tst_LMBookTextSheet::aLabelKeepsItsMaximumLength()
{
    Sheet sheet;
    LabelOnPage page(kSans, QStringLiteral("So"));
    page.label->setMaxLength(5);
    QVERIFY(sheet.sheet->openForElement(page.label));
    // "So" leaves room for three of the ten letters, "mme"; the rest are dropped as they are
    // typed. The limit is set on the label before the sheet opens.
    sheet.type(QStringLiteral("mmerferien"));
    QCOMPARE(sheet.sheet->textInput()->toPlainText(), QStringLiteral("Somme"));
    QTest::mouseClick(sheet.sheet->okayButton(), Qt::LeftButton);
    QCOMPARE(page.label->contents(), QStringLiteral("Somme"));
}

void tst_LMBookTextSheet::screenshot_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("styleLetters");
    QTest::newRow("English") << QStringLiteral("en") << QStringLiteral("BIU");
    QTest::newRow("German") << QStringLiteral("de") << QStringLiteral("FKU");
}

void tst_LMBookTextSheet::screenshot()
{
    QFETCH(QString, language);
    // The language is set before the sheet is built, so its labels are created in that language.
    LMLocale::resetForTests({language});
    Sheet sheet;
    LabelOnPage page(kSans, QStringLiteral("Sommerferien "));
    page.label->setAppKitTextAlignment(Qt::AlignHCenter);
    QVERIFY(sheet.sheet->openForElement(page.label));
    // 漢 is missing from the label's font, so the picture also shows the message and the disabled
    // OK button.
    sheet.type(QStringLiteral("漢 2024"));
    QVERIFY(!sheet.sheet->okayButton()->isEnabled());
    // The folder lies beside the one that holds the test program. mkpath() creates it if needed
    // and also succeeds when it is already there.
    QDir folder(QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots"));
    QVERIFY(folder.mkpath(QStringLiteral(".")));
    QVERIFY(sheet.sheet->grab().save(folder.filePath(QStringLiteral("booktextsheet-%1.png").arg(language))));
    QFETCH(QString, styleLetters);
    // Checked after saving, so the picture exists even when the letters are wrong.
    QCOMPARE(sheet.sheet->boldButton()->text() + sheet.sheet->italicButton()->text()
                 + sheet.sheet->underlineButton()->text(),
             styleLetters);
}

QTEST_MAIN(tst_LMBookTextSheet)
#include "tst_LMBookTextSheet.moc"
