/*
 * Opens the sheet that offers a substitute for each font name given, works it while it is shown,
 * and checks the mapping it hands back. Showing the sheet blocks until it is closed, so runSheet
 * queues the test's action beforehand and the action must end with OK, Cancel or a reject. The
 * result is then read from replacedFonts, which holds no value after a cancel. The last test
 * measures a single cell without a sheet.
 */
#include <QtTest/QtTest>

#include <QTableWidget>

#include "chrome/LMFontMappingCell.h"
#include "chrome/LMFontSheetController.h"
#include "chrome/LMPopUpButton.h"

class tst_LMFontSheetController : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void okWithoutChoiceMapsToFirstFont();
    void chosenSubstituteIsHandedBack();
    void cancelGivesNoMapping();
    void cellGeometry();

private:
    // Runs the sheet on the window; act is called while it is shown.
    void runSheet(const QStringList &names, const std::function<void(LMFontSheetController &)> &act);

    LMFontSheetController *m_controller = nullptr;
    std::unique_ptr<LMFontSheetController> m_owned;
    QWidget m_window;
};

// Qt Test calls this before each test function, so each gets a new controller. The provider
// belongs to the class, not to an instance, and captures the fonts by value because it outlives
// this call. Display names differ from families on purpose: "Book Sans" appears in the menu,
// "DejaVu Sans" in the mapping.
void tst_LMFontSheetController::init()
{
    QFont serif(QStringLiteral("DejaVu Serif"));
    QFont sans(QStringLiteral("DejaVu Sans"));
    LMFontSheetController::setAvailableFontsProvider([serif, sans] {
        return QVariantList{QVariantMap{{"name", "Book Serif"}, {"NSFont", serif}},
                            QVariantMap{{"name", "Book Sans"}, {"NSFont", sans}}};
    });
    m_owned = std::make_unique<LMFontSheetController>();
    m_controller = m_owned.get();
    m_window.resize(640, 480);
    m_window.show();
}

void tst_LMFontSheetController::runSheet(const QStringList &names,
                                         const std::function<void(LMFontSheetController &)> &act)
{
    bool acted = false;
    // A zero timer fires once an event loop runs, here the one that keeps the sheet open. It has
    // to be queued before the blocking call below. Capturing by reference works because that call
    // returns after the lambda has run.
    QTimer::singleShot(0, this, [&] {
        QVERIFY(m_controller->window()->isVisible());
        QCOMPARE(m_controller->window()->windowModality(), Qt::WindowModal);
        QCOMPARE(m_controller->window()->parentWidget(), &m_window);
        act(*m_controller);
        acted = true;
    });
    m_controller->showReplacementSheet(&m_window, names);
    // Shows that the checks inside the lambda were reached and passed; a failed QVERIFY there
    // leaves just the lambda.
    QVERIFY(acted);
    QVERIFY(!m_controller->window()->isVisible());
}

void tst_LMFontSheetController::okWithoutChoiceMapsToFirstFont()
{
    runSheet({QStringLiteral("Gone Sans"), QStringLiteral("Lost Script"), QStringLiteral("Gone Sans")},
             [](LMFontSheetController &controller) {
                 // A name given twice has one row.
                 QCOMPARE(controller.table()->rowCount(), 2);
                 QCOMPARE(controller.cellAtRow(0)->name(), QStringLiteral("Gone Sans"));
                 QCOMPARE(controller.cellAtRow(0)->popupButton()->count(), 2);
                 QCOMPARE(controller.cellAtRow(0)->popupButton()->itemText(1), QStringLiteral("Book Sans"));
                 // No menu was touched, so both names take the entry at index 0, "Book Serif".
                 controller.okButtonClicked();
             });
    const auto mapping = m_controller->replacedFonts();
    QVERIFY(mapping.has_value());
    QCOMPARE(mapping->size(), 2);
    QCOMPARE(mapping->value(QStringLiteral("Gone Sans")).family(), QStringLiteral("DejaVu Serif"));
    QCOMPARE(mapping->value(QStringLiteral("Lost Script")).family(), QStringLiteral("DejaVu Serif"));
}

void tst_LMFontSheetController::chosenSubstituteIsHandedBack()
{
    runSheet({QStringLiteral("Gone Sans"), QStringLiteral("Lost Script")}, [](LMFontSheetController &controller) {
        LMFontMappingCell *cell = controller.cellAtRow(1);
        QCOMPARE(cell->name(), QStringLiteral("Lost Script"));
        cell->popupButton()->setCurrentIndex(1);
        // On a combo box setCurrentIndex does not emit activated, which stands for a choice by the
        // user, so the test emits it itself.
        emit cell->popupButton()->activated(1);
        controller.okButtonClicked();
    });
    const auto mapping = m_controller->replacedFonts();
    QVERIFY(mapping.has_value());
    QCOMPARE(mapping->value(QStringLiteral("Lost Script")).family(), QStringLiteral("DejaVu Sans"));
    // The choice in row 1 must not spill over: row 0 keeps the first font.
    QCOMPARE(mapping->value(QStringLiteral("Gone Sans")).family(), QStringLiteral("DejaVu Serif"));
}

void tst_LMFontSheetController::cancelGivesNoMapping()
{
    runSheet({QStringLiteral("Gone Sans")}, [](LMFontSheetController &controller) { controller.cancelButtonClicked(); });
    // An optional without a value tells a cancel apart from an OK with an empty mapping.
    QVERIFY(!m_controller->replacedFonts().has_value());
    // Escape closes the sheet as a Cancel too.
    runSheet({QStringLiteral("Gone Sans")}, [](LMFontSheetController &controller) { controller.window()->reject(); });
    QVERIFY(!m_controller->replacedFonts().has_value());
}

void tst_LMFontSheetController::cellGeometry()
{
    LMFontMappingCell cell;
    cell.resize(500, 36);
    cell.show();
    // A value that is not a string leaves the name empty.
    cell.setObjectValue(42);
    QVERIFY(cell.name().isEmpty());
    cell.setObjectValue(QStringLiteral("Gone Sans"));
    QCOMPARE(cell.name(), QStringLiteral("Gone Sans"));
    // The menu is 200 wide and ends 2 before the right edge: 500 - 200 - 2 = 298. Vertically it is
    // centred: (36 - 24) / 2 = 6.
    QCOMPARE(cell.popupFrame(), QRect(298, 6, 200, 24));
    QCOMPARE(cell.popupButton()->geometry(), cell.popupFrame());
    // QRect::right() is the last column inside, hence the + 1. The label ends at 278, leaving 20
    // free before the menu.
    QCOMPARE(cell.labelRect().right() + 1, 298 - 20);
    QCOMPARE(cell.nameRect().x(), 20);
}

QTEST_MAIN(tst_LMFontSheetController)
#include "tst_LMFontSheetController.moc"
