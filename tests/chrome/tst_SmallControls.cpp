/*
 * Checks a set of small controls one by one; each test builds its own control, so their order does
 * not matter. Rules with many cases, such as text limits, hit areas, steps and colours, come as
 * data tables with one row per case. The two limiting text controls are tested twice: first the
 * rule is called directly, then keys are sent to show that typing obeys it. Images of one plain
 * colour stand in for artwork, so a single pixel tells what was drawn.
 */
#include <QtTest/QtTest>

#include <QStandardItemModel>
#include <QToolButton>

#include "chrome/BRBackgroundView.h"
#include "chrome/BRImageButtonCell.h"
#include "chrome/LMButtonExtensions.h"
#include "chrome/LMGradientButton.h"
#include "chrome/LMImageButton.h"
#include "chrome/LMLimitingComboBox.h"
#include "chrome/LMLimitingTextField.h"
#include "chrome/LMPocketIndicator.h"
#include "chrome/LMStepper.h"
#include "chrome/LMTextView.h"
#include "chrome/NSLoggingButton.h"

namespace {
// The fill is needed because a new QImage has undefined pixels.
QImage solid(int width, int height, const QColor &color)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// Overrides the up key alone, so that the test can compare a key the delegate takes with one it
// leaves.
class ArrowDelegate : public LMLimitingTextFieldDelegate
{
public:
    bool moveUp(LMLimitingTextField *) override
    {
        ++ups;
        // True tells the field that the key has been dealt with, and the cursor then stays where
        // it is.
        return true;
    }
    int ups = 0;
};
} // namespace

class tst_SmallControls : public QObject
{
    Q_OBJECT

private slots:
    void imageButtonCellGeometry();
    void imageButtonCellClicks();
    void imageButtonCellCopyHasOwnSubCells();
    void limitingTextFieldRule_data();
    void limitingTextFieldRule();
    void limitingTextFieldTyping();
    void limitingTextFieldArrowKeys();
    void limitingComboBoxRule_data();
    void limitingComboBoxRule();
    void limitingComboBoxTyping();
    void imageButtonHitArea_data();
    void imageButtonHitArea();
    void backgroundViewImageWinsAndBorderDrawsOver();
    void textViewInsertionPoint();
    void loggingButtonLogs();
    void undefinedKeyAnswersNothing();
    void stepperSteps_data();
    void stepperSteps();
    void pocketIndicatorIgnoresClicks();
    void pocketIndicatorColour_data();
    void pocketIndicatorColour();
};

void tst_SmallControls::imageButtonCellGeometry()
{
    BRImageButtonCell cell;
    cell.buttonCell().image = solid(20, 20, Qt::blue);
    QCOMPARE(cell.imageCellSize(), QSizeF(80, 50));
    QCOMPARE(cell.buttonCellSize(), QSizeF(70, 60));
    const QRectF frame(0, 0, 300, 60);
    // The picture sits 10 from the left and is centred in height: (60 - 50) / 2 = 5.
    QCOMPARE(cell.imageViewFrameForCellFrame(frame), QRectF(10, 5, 80, 50));
    // The text starts 5 to the right of the picture: 10 + 80 + 5 = 95.
    QCOMPARE(cell.stringPointForCellFrame(frame), QPointF(95, 12));
    const QRectF button = cell.buttonFrameForCellFrame(frame);
    // The frame takes the 20 by 20 of the button's image, not the 70 by 60 of buttonCellSize(). It
    // ends 10 before the right edge, 300 - 10 - 20 = 270, and is centred in height, (60 - 20) / 2
    // = 20.
    QCOMPARE(button, QRectF(270, 20, 20, 20));
    QCOMPARE(cell.stringRectForCellFrame(frame, button), QRectF(95, 12, 300 - 95 - 20, 60));
    // The picture's x is measured from the list, not from the cell.
    QCOMPARE(cell.imageViewFrameForCellFrame(QRectF(40, 60, 300, 60)).topLeft(), QPointF(10, 65));
    // An expected message has to be announced before the call that logs it, and the test fails if
    // it never comes.
    QTest::ignoreMessage(QtWarningMsg, "Subclasses need to override");
    QCOMPARE(cell.determineNeededWidth(), 0.0);
}

void tst_SmallControls::imageButtonCellClicks()
{
    BRImageButtonCell cell;
    cell.buttonCell().image = solid(20, 20, Qt::blue);
    QList<int> fired;
    cell.buttonCell().action = [&](const QModelIndex &index) { fired << index.row(); };
    QStandardItemModel model(3, 1);
    // The second of three rows is used, so a 1 in the fired list shows that the clicked index was
    // passed on and not a default one.
    const QModelIndex row = model.index(1, 0);
    QStyleOptionViewItem option;
    // The cell starts at y 60, and the mouse points are in the same coordinates. The picture
    // therefore covers x 10 to 90 and y 65 to 115, the button x 270 to 290 and y 80 to 100.
    option.rect = QRect(0, 60, 300, 60);
    auto send = [&](QEvent::Type type, QPointF point) {
        QMouseEvent event(type, point, point, Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        return cell.editorEvent(&event, &model, option, row);
    };
    // The picture: the button's action once, at the press.
    QVERIFY(send(QEvent::MouseButtonPress, QPointF(30, 90)));
    QCOMPARE(fired, QList<int>{1});
    // The text: the list tracks it.
    QVERIFY(!send(QEvent::MouseButtonPress, QPointF(150, 90)));
    QCOMPARE(fired.size(), 1);
    // The button: fires on release inside, not when dragged out.
    QVERIFY(send(QEvent::MouseButtonPress, QPointF(280, 90)));
    QVERIFY(cell.buttonCell().highlighted);
    QCOMPARE(fired.size(), 1);
    QVERIFY(send(QEvent::MouseButtonRelease, QPointF(281, 91)));
    QCOMPARE(fired, (QList<int>{1, 1}));
    QVERIFY(!cell.buttonCell().highlighted);
    QVERIFY(send(QEvent::MouseButtonPress, QPointF(280, 90)));
    // The cell still handles this release, because the press began on its button, but the action
    // stays silent with the mouse outside. The count remains 2.
    QVERIFY(send(QEvent::MouseButtonRelease, QPointF(150, 90)));
    QCOMPARE(fired.size(), 2);
}

void tst_SmallControls::imageButtonCellCopyHasOwnSubCells()
{
    BRImageButtonCell cell;
    cell.imageCell().image = solid(8, 8, Qt::red);
    int fired = 0;
    cell.buttonCell().action = [&](const QModelIndex &) { ++fired; };
    cell.setImageCellSize(QSizeF(60, 40));
    // clone() hands the new cell to the caller, and the smart pointer deletes it at the end of the
    // test.
    std::unique_ptr<BRImageButtonCell> copy(cell.clone());
    QCOMPARE(copy->imageCellSize(), QSizeF(60, 40));
    QCOMPARE(copy->imageCell().image, cell.imageCell().image);
    // Changes the copy and then looks at the source: with a shared sub-cell the original would
    // have turned green too.
    copy->imageCell().image = solid(8, 8, Qt::green);
    QCOMPARE(cell.imageCell().image.pixelColor(0, 0), QColor(Qt::red));
    // The action was copied along with the cell, so clicking the copy runs the same function and
    // raises the counter once.
    copy->buttonCell().performClick({});
    QCOMPARE(fired, 1);
}

// The field holds "abcd". A change is allowed when 4 minus the replaced length plus the new length
// stays within the limit: 4 - 0 + 1 = 5 passes a limit of 5, 4 - 0 + 2 = 6 does not.
void tst_SmallControls::limitingTextFieldRule_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("location");
    QTest::addColumn<int>("length");
    QTest::addColumn<QVariant>("replacement");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("one more character") << 5 << 4 << 0 << QVariant("e") << true;
    QTest::newRow("two more characters") << 5 << 4 << 0 << QVariant("ef") << false;
    QTest::newRow("replace all by five") << 5 << 0 << 4 << QVariant("vwxyz") << true;
    QTest::newRow("replace all by six") << 5 << 0 << 4 << QVariant("uvwxyz") << false;
    // An empty QVariant means a change with no replacement string. It leaves the characters alone
    // and is allowed.
    QTest::newRow("attributes only") << 5 << 0 << 4 << QVariant() << true;
    // The length alone would pass here, as nothing is added; the change is refused for its
    // location.
    QTest::newRow("nowhere") << 5 << LMLimitingTextField::NotFound << 0 << QVariant("") << false;
    // A label without a limit: -1 takes any length.
    QTest::newRow("no limit, long text") << LMLimitingTextField::NoLimit << 4 << 0 << QVariant(QString(200, 'x')) << true;
    // 0 is a real limit and does not mean "unlimited": replacing the four characters by one still
    // leaves one too many.
    QTest::newRow("limit 0 refuses a character") << 0 << 0 << 4 << QVariant("a") << false;
    QTest::newRow("at the limit, shortening") << 4 << 3 << 1 << QVariant("") << true;
}

void tst_SmallControls::limitingTextFieldRule()
{
    QFETCH(int, limit);
    QFETCH(int, location);
    QFETCH(int, length);
    QFETCH(QVariant, replacement);
    QFETCH(bool, allowed);
    LMLimitingTextField field;
    field.setMaxLength(limit);
    field.setText(QStringLiteral("abcd"));
    // The table cannot hold an optional directly, so an invalid QVariant is turned into nullopt.
    // An empty string stays a string, which keeps deletion apart from "no replacement".
    const std::optional<QString> text = replacement.isValid() ? std::optional<QString>(replacement.toString()) : std::nullopt;
    QCOMPARE(field.shouldChangeTextInRange(location, length, text), allowed);
}

void tst_SmallControls::limitingTextFieldTyping()
{
    LMLimitingTextField field;
    field.setMaxLength(5);
    field.setText(QStringLiteral("abcd"));
    field.end(false);
    // Two characters would make six. The insertion is refused as a whole and not cut down to the
    // one that would fit.
    field.insert(QStringLiteral("xy"));
    QCOMPARE(field.text(), QStringLiteral("abcd"));
    // Keys arrive one at a time, so "e" fills the fifth place and "f" is refused.
    QTest::keyClicks(&field, QStringLiteral("ef"));
    QCOMPARE(field.text(), QStringLiteral("abcde"));
    // With everything selected the old five characters no longer count, and five new ones fit
    // exactly.
    field.selectAll();
    field.insert(QStringLiteral("vwxyz"));
    QCOMPARE(field.text(), QStringLiteral("vwxyz"));
    // Without a limit typing goes on.
    field.setMaxLength(LMLimitingTextField::NoLimit);
    QTest::keyClicks(&field, QStringLiteral("123456"));
    QCOMPARE(field.text(), QStringLiteral("vwxyz123456"));
}

void tst_SmallControls::limitingTextFieldArrowKeys()
{
    LMLimitingTextField field;
    ArrowDelegate delegate;
    field.setFieldDelegate(&delegate);
    field.setText(QStringLiteral("abc"));
    // The cursor stands in the middle of the text, so a move in either direction would show.
    field.setCursorPosition(1);
    QTest::keyClick(&field, Qt::Key_Up);
    QCOMPARE(delegate.ups, 1);
    QCOMPARE(field.cursorPosition(), 1);
    // The delegate does not take the down key: it goes on to the field.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    // Sent directly instead of through keyClick(), so that the event can be asked afterwards
    // whether it was accepted. It is not, as neither the delegate nor the field uses it.
    QApplication::sendEvent(&field, &down);
    QCOMPARE(delegate.ups, 1);
    QVERIFY(!down.isAccepted());
}

// The rule looks at where the text goes and at what is put in: digits pass, except that a 0 may
// not come first, while letters and a minus sign are refused. Deletions, control characters and
// leading white space are let through.
void tst_SmallControls::limitingComboBoxRule_data()
{
    QTest::addColumn<int>("location");
    QTest::addColumn<QVariant>("replacement");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("0 first") << 0 << QVariant("0") << false;
    QTest::newRow("-1 first") << 0 << QVariant("-1") << false;
    QTest::newRow("1 first") << 0 << QVariant("1") << true;
    QTest::newRow("0 after a digit") << 1 << QVariant("0") << true;
    QTest::newRow("-1 after a digit") << 1 << QVariant("-1") << false;
    QTest::newRow("letter") << 1 << QVariant("a") << false;
    QTest::newRow("deletion") << 0 << QVariant("") << true;
    QTest::newRow("control character") << 2 << QVariant("\t") << true;
    QTest::newRow("white space before a number") << 0 << QVariant(" 12") << true;
    QTest::newRow("attributes only") << 0 << QVariant() << true;
}

void tst_SmallControls::limitingComboBoxRule()
{
    QFETCH(int, location);
    QFETCH(QVariant, replacement);
    QFETCH(bool, allowed);
    const std::optional<QString> text = replacement.isValid() ? std::optional<QString>(replacement.toString()) : std::nullopt;
    // The rule is static and sees just the location and the replacement, so no combo box is needed
    // to test it.
    QCOMPARE(LMLimitingComboBox::shouldChangeTextInRange(location, text), allowed);
}

void tst_SmallControls::limitingComboBoxTyping()
{
    LMLimitingComboBox box;
    box.addItems({QStringLiteral("1"), QStringLiteral("10")});
    // Adding items to an empty combo box makes the first one current and puts its text in the edit
    // field. That has to go, or the first key would not land at position 0.
    box.setEditText(QString());
    QLineEdit *edit = box.lineEdit();
    QTest::keyClicks(edit, QStringLiteral("0"));
    QCOMPARE(edit->text(), QString());
    // "2" is accepted at the start, "x" is refused, and "0" now comes after a digit and passes:
    // "20".
    QTest::keyClicks(edit, QStringLiteral("2x0"));
    QCOMPARE(edit->text(), QStringLiteral("20"));
    QTest::keyClick(edit, Qt::Key_Backspace);
    QCOMPARE(edit->text(), QStringLiteral("2"));
    // Backspace was tried above from the end; Delete is tried from the front, since the two keys
    // take different ways to a deletion.
    edit->setCursorPosition(0);
    QTest::keyClick(edit, Qt::Key_Delete);
    QCOMPARE(edit->text(), QString());
}

// The button is 100 wide and its image 20, so the image covers 40 to 60 when centred, 0 to 20 on
// the left and 80 to 100 on the right. Points exactly on 40 and 60 count as outside.
void tst_SmallControls::imageButtonHitArea_data()
{
    QTest::addColumn<int>("alignment");
    QTest::addColumn<int>("x");
    QTest::addColumn<bool>("hit");
    const int centre = Qt::AlignHCenter;
    QTest::newRow("centre inside") << centre << 50 << true;
    QTest::newRow("centre at left edge") << centre << 40 << false;
    QTest::newRow("centre just inside") << centre << 41 << true;
    QTest::newRow("centre at right edge") << centre << 60 << false;
    QTest::newRow("centre far left") << centre << 10 << false;
    QTest::newRow("left aligned") << int(Qt::AlignLeft) << 10 << true;
    QTest::newRow("right aligned") << int(Qt::AlignRight) << 10 << false;
    QTest::newRow("right aligned inside") << int(Qt::AlignRight) << 90 << true;
}

void tst_SmallControls::imageButtonHitArea()
{
    QFETCH(int, alignment);
    QFETCH(int, x);
    QFETCH(bool, hit);
    LMImageButton button;
    button.resize(100, 24);
    button.setImage(solid(20, 20, Qt::darkBlue));
    button.setAlignment(Qt::Alignment(alignment));
    QSignalSpy clicked(&button, &QAbstractButton::clicked);
    // y 12 is the middle of the 24-point height, which leaves x as the one thing that decides.
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(x, 12));
    QCOMPARE(clicked.count(), hit ? 1 : 0);
}

void tst_SmallControls::backgroundViewImageWinsAndBorderDrawsOver()
{
    BRBackgroundView view;
    view.resize(20, 20);
    view.setBackgroundColor(Qt::red);
    QCOMPARE(view.grab().toImage().pixelColor(10, 10), QColor(Qt::red));
    // The red colour stays set; the image is drawn in its place, even though it is just 4 by 4 and
    // the checked pixel lies beyond that.
    view.setBackgroundImage(solid(4, 4, Qt::green));
    QCOMPARE(view.grab().toImage().pixelColor(10, 10), QColor(Qt::green));
    view.setDrawsBorder(true);
    const QImage bordered = view.grab().toImage();
    // The light line runs along the top and the outermost left column. The shadow line runs next
    // to it at x 1 and along the bottom, and the middle keeps the image.
    QCOMPARE(bordered.pixelColor(10, 0).rgb(), BRBackgroundView::borderLightColor().rgb());
    QCOMPARE(bordered.pixelColor(0, 10).rgb(), BRBackgroundView::borderLightColor().rgb());
    QCOMPARE(bordered.pixelColor(1, 10).rgb(), BRBackgroundView::borderShadowColor().rgb());
    QCOMPARE(bordered.pixelColor(10, 19).rgb(), BRBackgroundView::borderShadowColor().rgb());
    QCOMPARE(bordered.pixelColor(10, 10), QColor(Qt::green));
}

void tst_SmallControls::textViewInsertionPoint()
{
    LMTextView view;
    QVERIFY(!view.shouldDrawInsertionPoint());
    // A cursor width of 0 is how the insertion point is kept from showing, and switching it on
    // must give back a visible width.
    QCOMPARE(view.cursorWidth(), 0);
    view.setShouldDrawInsertionPoint(true);
    QVERIFY(view.shouldDrawInsertionPoint());
    QVERIFY(view.cursorWidth() > 0);
}

void tst_SmallControls::loggingButtonLogs()
{
    NSLoggingButton button;
    QTest::ignoreMessage(QtInfoMsg, "NSLoggingButton setEnabled: 0");
    button.setEnabled(false);
    QVERIFY(!button.isEnabled());
}

void tst_SmallControls::undefinedKeyAnswersNothing()
{
    LMGradientButton button;
    // The expected message names the object as well as its class, so the button needs an object
    // name.
    button.setObjectName(QStringLiteral("orderButton"));
    button.setText(QStringLiteral("Order"));
    QCOMPARE(LMButtonExtensions::valueForKey(&button, QStringLiteral("text")).toString(), QStringLiteral("Order"));
    QTest::ignoreMessage(QtInfoMsg, "<LMGradientButton: orderButton> valueForUndefinedKey:productPrice");
    // An unknown key is logged and gives an invalid QVariant, while "text" above is answered from
    // the button itself.
    QVERIFY(!LMButtonExtensions::valueForKey(&button, QStringLiteral("productPrice")).isValid());
}

// The stepper runs from 1 to 5. "reports" is the number of stepped signals: 0 when a limit stops
// the step, 1 when the value changes, also when wrapping takes it from 5 to 1.
void tst_SmallControls::stepperSteps_data()
{
    QTest::addColumn<double>("start");
    QTest::addColumn<bool>("wraps");
    QTest::addColumn<int>("key");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("reports");
    QTest::newRow("up") << 3.0 << false << int(Qt::Key_Up) << 4.0 << 1;
    QTest::newRow("down") << 3.0 << false << int(Qt::Key_Down) << 2.0 << 1;
    QTest::newRow("up at the maximum: nothing") << 5.0 << false << int(Qt::Key_Up) << 5.0 << 0;
    QTest::newRow("down at the minimum: nothing") << 1.0 << false << int(Qt::Key_Down) << 1.0 << 0;
    QTest::newRow("wrapping past the maximum") << 5.0 << true << int(Qt::Key_Up) << 1.0 << 1;
}

void tst_SmallControls::stepperSteps()
{
    QFETCH(double, start);
    QFETCH(bool, wraps);
    QFETCH(int, key);
    QFETCH(double, value);
    QFETCH(int, reports);
    LMStepper stepper;
    stepper.setMinimum(1);
    stepper.setMaximum(5);
    stepper.setValueWraps(wraps);
    // The start value is set before the spy exists, so that the count covers the key alone.
    stepper.setValue(start);
    QSignalSpy stepped(&stepper, &LMStepper::stepped);
    stepper.show();
    QTest::keyClick(&stepper, Qt::Key(key));
    QCOMPARE(stepper.value(), value);
    QCOMPARE(stepped.size(), reports);
    // The arrows do the same as the keys; setting reports nothing.
    stepper.setValue(3);
    // The two arrows are told apart by child order: the first steps up, the last down. From 3 they
    // go to 4 and back, away from both limits, so the result is the same with and without
    // wrapping.
    const QList<QToolButton *> arrows = stepper.findChildren<QToolButton *>();
    QCOMPARE(arrows.size(), 2);
    QTest::mouseClick(arrows.first(), Qt::LeftButton);
    QCOMPARE(stepper.value(), 4.0);
    QTest::mouseClick(arrows.last(), Qt::LeftButton);
    QCOMPARE(stepper.value(), 3.0);
    QCOMPARE(stepped.size(), reports + 2);
    // A value set from code is cut to the maximum. This also holds in the wrapping row, where 9
    // does not start again from the bottom.
    stepper.setValue(9);
    QCOMPARE(stepper.value(), 5.0);
}

void tst_SmallControls::pocketIndicatorIgnoresClicks()
{
    QWidget parent;
    LMPocketIndicator indicator(&parent);
    indicator.setMinValue(0);
    indicator.setMaxValue(25);
    indicator.setDoubleValue(12);
    parent.show();
    // One click far right and one far left: if the indicator took clicks, at least one of them
    // would move the value away from 12.
    QTest::mouseClick(&indicator, Qt::LeftButton, {}, QPoint(90, 5));
    QTest::mouseClick(&indicator, Qt::LeftButton, {}, QPoint(2, 5));
    QCOMPARE(indicator.doubleValue(), 12.0);
    // Filled up to its value: about half of it.
    const QImage image = indicator.grab().toImage();
    // 12 of 25 is 48 percent, so the pixel at a quarter of the width is filled and the one at
    // three quarters is not.
    QCOMPARE(image.pixelColor(image.width() / 4, image.height() / 2), indicator.fillColor());
    QVERIFY(image.pixelColor(image.width() * 3 / 4, image.height() / 2) != indicator.fillColor());
}

// The order of the two levels gives the direction. With 20 and 25 higher values are worse; with -5
// and -10 lower ones are, so 12 is fine and -12 is critical. Reaching a level exactly already
// counts.
void tst_SmallControls::pocketIndicatorColour_data()
{
    QTest::addColumn<double>("warning");
    QTest::addColumn<double>("critical");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("level");
    QTest::newRow("below the warning") << 20.0 << 25.0 << 12.0 << 0;
    QTest::newRow("at the warning") << 20.0 << 25.0 << 20.0 << 1;
    QTest::newRow("at the critical") << 20.0 << 25.0 << 25.0 << 2;
    QTest::newRow("falling: above the warning") << -5.0 << -10.0 << 12.0 << 0;
    QTest::newRow("falling: at the warning") << -5.0 << -10.0 << -5.0 << 1;
    QTest::newRow("falling: critical") << -5.0 << -10.0 << -12.0 << 2;
    // Both levels at 0 mean that none are set; otherwise 12 would count as past the critical one.
    QTest::newRow("no levels") << 0.0 << 0.0 << 12.0 << 0;
}

void tst_SmallControls::pocketIndicatorColour()
{
    QFETCH(double, warning);
    QFETCH(double, critical);
    QFETCH(double, value);
    QFETCH(int, level);
    LMPocketIndicator indicator;
    QList<QColor> colours;
    // Collects the three colours from an indicator with levels 1 and 2, set to 0, 1 and 2 in turn.
    // The list index is then the "level" of the table, and no colour value has to be written into
    // the test.
    for (const double probe : {-100.0, 0.0, 100.0}) {
        LMPocketIndicator levels;
        levels.setWarningValue(1);
        levels.setCriticalValue(2);
        levels.setDoubleValue(probe < 0 ? 0 : probe == 0 ? 1 : 2);
        colours << levels.fillColor();
    }
    indicator.setWarningValue(warning);
    indicator.setCriticalValue(critical);
    indicator.setDoubleValue(value);
    QCOMPARE(indicator.fillColor(), colours.at(level));
}

QTEST_MAIN(tst_SmallControls)
#include "tst_SmallControls.moc"
