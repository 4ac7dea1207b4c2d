// The second product editor's companions: the design view bound to a page
// entry with its selected side, the option column's geometry and the text
// panel's alignment, colour, font and style controls.
#include <QtTest>

#include <QButtonGroup>
#include <QComboBox>
#include <QPushButton>
#include <QTextEdit>

#include "chrome/LMFontSheetController.h"
#include "designer/BRDPageElement.h"
#include "designer/BRDPrintElement.h"
#include "designer/BRDTextElement.h"
#include "editors/LMProductDesignView.h"
#include "editors/LMProductOptionsView.h"
#include "editors/LMProductTypeWriter.h"
#include "model/product/LMPageModel.h"

#include "ProductEditor2TestSupport.h"

namespace {
// Packs one page into the list-of-maps shape that the view's design property takes. The page
// number is fixed at 1, so two calls with the same page describe the same entry, which
// boundDesign() needs for its second assignment.
QVariantList entryOf(const BRDElementPtr &page)
{
    return {QVariantMap{{LMPageModel::PageDefKey, QVariant::fromValue(page)}, {LMPageModel::PageNumberKey, 1}}};
}

// A page of two sides, each with a label, or of no side at all.
BRDElementPtr pageOf(int sides)
{
    auto page = BRDPageElement::create();
    page->setSize(QSizeF(200, 100));
    for (int i = 0; i < sides; ++i) {
        auto side = BRDPrintElement::create();
        side->setSize(QSizeF(100, 100));
        // Side 0 is centred at x 50 and spans 0 to 100, side 1 at x 150 and spans 100 to 200, so
        // two sides fill the 200 wide page without a gap. A third would lie outside it.
        side->setCenter(QPointF(50 + 100 * i, 50));
        auto label = BRDTextElement::create();
        label->setSize(QSizeF(80, 10));
        label->setCenter(QPointF(50, 80));
        // The label is the side's only child, so the tests can reach it with children().first().
        side->addChild(label);
        page->addChild(side);
    }
    return page;
}

// The order counts: DejaVu Sans comes first, while label() uses DejaVu Serif, so choosing index 0
// in the font popup is a real change of font.
QVariantList photobookFonts()
{
    QVariantList fonts;
    for (const QString &name : {QStringLiteral("DejaVu Sans"), QStringLiteral("DejaVu Serif")})
        fonts << QVariantMap{{QStringLiteral("name"), name}, {QStringLiteral("NSFont"), QFont(name, 12)}};
    return fonts;
}

// Builds a text element that belongs to no page. It starts out bold, at 18 points and in the
// second of the offered fonts, so a test can tell values taken from the label apart from defaults.
std::shared_ptr<BRDTextElement> label(Qt::Alignment alignment, const QColor &colour = Qt::black)
{
    auto text = BRDTextElement::create();
    text->setContents(QStringLiteral("Sommer"));
    text->setFontName(QStringLiteral("DejaVu Serif"));
    text->setFontSize(18);
    text->setAppKitTextAlignment(alignment);
    text->setColor(colour);
    text->setBold(true);
    return text;
}
} // namespace

// QtTest runs init() before and cleanup() after each test function, and again for each data row,
// so no selection or panel state passes from one case to the next.
class tst_LMProductEditorViews : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void boundDesign();
    void emptySelectionClearsTheRoot();
    void pageWithoutSides();
    void sideFollowsTheSelection();
    void optionColumnGeometry();
    void alignmentOfTheLabel_data();
    void alignmentOfTheLabel();
    void readableColour_data();
    void readableColour();
    void fontChangeResetsTheStyles();
    void sizeWithoutValue();
    void okWritesTheLabel();
    void withoutFontsThePanelKeepsItsControls();

private:
    // Parent window for the text panel. The writer gets it, and the design view, as raw pointers
    // and owns neither.
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<LMProductTypeWriter> m_writer;
    std::unique_ptr<LMProductDesignView> m_view;
};

void tst_LMProductEditorViews::init()
{
    // The provider has to be in place before awakeFromNib(): the writer fills its font and size
    // lists by then and does not refill them when the provider changes later, as the last test
    // shows.
    LMFontSheetController::setAvailableFontsProvider(photobookFonts);
    m_window = std::make_unique<QWidget>();
    m_window->resize(600, 400);
    m_view = std::make_unique<LMProductDesignView>();
    m_view->resize(400, 200);
    m_writer = std::make_unique<LMProductTypeWriter>();
    m_writer->setDesignView(m_view.get());
    m_writer->awakeFromNib(m_window.get());
}

void tst_LMProductEditorViews::cleanup()
{
    // The writer goes first because it was handed plain pointers to the view and the window.
    m_writer.reset();
    m_view.reset();
    m_window.reset();
    // The provider is static and would outlive this test, so it is taken out again.
    LMFontSheetController::setAvailableFontsProvider(nullptr);
}

void tst_LMProductEditorViews::boundDesign()
{
    const BRDElementPtr page = pageOf(2);
    QSignalSpy changed(m_view.get(), &LMProductDesignView::designChanged);
    // Goes through Qt's property system, by name and with a QVariant, while the repeated call
    // below uses the setter directly. Both ways must end in the same state.
    m_view->setProperty("design", QVariant(entryOf(page)));
    QCOMPARE(m_view->rootElement(), page);
    QCOMPARE(m_view->selectedPrintDef(), page->children().first());
    QVERIFY(m_view->selectedPrintDef()->isSelected());
    QCOMPARE(changed.size(), 1);
    // The same entry again changes nothing.
    m_view->setDesign(entryOf(page));
    QCOMPARE(changed.size(), 1);
    // The frames are drawn once laid out: the page in black, the side in orange.
    QImage image = m_view->grab().toImage();
    // The rectangles are read only after grab(), because that is what lays out and paints a view
    // that was never shown.
    QVERIFY(!m_view->pageDefRect().isEmpty());
    const QRectF side = m_view->selectedPrintDef()->drawingRect();
    // Samples the left edge of the selected side at half its height. That point is on the frame
    // line but away from the corners and from the label, which is narrower than the side.
    QCOMPARE(image.pixelColor(side.toRect().topLeft() + QPoint(0, int(side.height() / 2))), QColor(255, 127, 0));
}

void tst_LMProductEditorViews::emptySelectionClearsTheRoot()
{
    const BRDElementPtr page = pageOf(2);
    m_view->setDesign(entryOf(page));
    m_view->setDesign({});
    QVERIFY(!m_view->rootElement());
    QVERIFY(!m_view->selectedPrintDef());
    // The test still holds the page, so it can see that the view took the selected flag off the
    // side and did not merely forget its own pointer.
    QVERIFY(!page->children().first()->isSelected());
    m_view->setDesign(entryOf(page));
    // A value that is no list counts as an empty selection. The design is bound again just before,
    // so the null root can only come from this assignment.
    m_view->setProperty("design", QVariant(QStringLiteral("no list")));
    QVERIFY(!m_view->rootElement());
}

void tst_LMProductEditorViews::pageWithoutSides()
{
    // The page is a temporary, so a root element that is still there afterwards shows that the
    // view keeps its own share of it.
    m_view->setDesign(entryOf(pageOf(0)));
    QVERIFY(m_view->rootElement());
    QVERIFY(!m_view->selectedPrintDef());
    QVERIFY(!m_view->opposingPrintDef());
    // Nothing is compared here; painting has to get through with neither a selected nor an
    // opposing side.
    m_view->grab();
}

void tst_LMProductEditorViews::sideFollowsTheSelection()
{
    const BRDElementPtr page = pageOf(2);
    m_view->setDesign(entryOf(page));
    const BRDElementPtr left = page->children().at(0);
    const BRDElementPtr right = page->children().at(1);
    QCOMPARE(m_view->opposingPrintDef(), right);
    // Selecting a label moves the side selection to the side that contains it. The flag on the old
    // side goes and the opposing side swaps over with it.
    m_view->selectElement(right->children().first());
    QCOMPARE(m_view->selectedPrintDef(), right);
    QVERIFY(!left->isSelected());
    QCOMPARE(m_view->opposingPrintDef(), left);
    // The reverse direction: given a side, the view picks the first element in it and makes that
    // side the selected one.
    m_view->selectElementInDef(left);
    QCOMPARE(m_view->selectedElement(), left->children().first());
    QCOMPARE(m_view->selectedPrintDef(), left);
    // Only sides can be the selected side.
    m_view->selectPrintDef(left->children().first());
    QCOMPARE(m_view->selectedPrintDef(), left);
}

void tst_LMProductEditorViews::optionColumnGeometry()
{
    const BRProductPtr root = printstest::node(nullptr, QStringLiteral("root"));
    const BRProductPtr group = printstest::node(root, QStringLiteral("Books"));
    // A popup's caption is the "name" value of the node whose children it offers: the family
    // supplies "Cover:", and each cover supplies "Number of pages".
    const BRProductPtr family = printstest::node(group, QStringLiteral("Book"), {{QStringLiteral("name"), QStringLiteral("Cover:")}});
    BRProductPtr leaf;
    for (const char *cover : {"soft", "hard"}) {
        const BRProductPtr node = printstest::node(family, QString::fromLatin1(cover), {{QStringLiteral("name"), QStringLiteral("Number of pages")}});
        for (const char *pages : {"24", "48"})
            leaf = printstest::node(node, QString::fromLatin1(pages));
    }
    LMProductOptionsView options;
    options.resize(320, 160);
    // The loops overwrite leaf on each pass, so it ends as "48" under "hard". Both are second
    // among their siblings, hence index 1 in both popups below.
    options.setProduct(leaf);
    QCOMPARE(options.buttons().size(), 2);
    QCOMPARE(options.captions(), (QStringList{QStringLiteral("Cover:"), QStringLiteral("Number of pages")}));
    const int w = options.captionWidth();
    QVERIFY(w > 0);
    int y = LMProductOptionsView::FirstPopupY;
    for (QComboBox *popup : options.buttons()) {
        QCOMPARE(popup->x(), w + 20);
        QCOMPARE(popup->y(), y);
        // The popup starts 20 beyond the caption column and ends 20 before the right edge. With a
        // caption width of 100 it would start at 120 and be 320 - 120 - 20 = 180 wide.
        QCOMPARE(popup->width(), 320 - (w + 20) - 20);
        y += popup->height() + 5;
    }
    QCOMPARE(options.buttons().at(0)->currentIndex(), 1);
    QCOMPARE(options.buttons().at(1)->currentIndex(), 1);
    options.grab();
    // A product without choices hides the column.
    options.show();
    // The root has two groups by now, Books and Single, yet no popup appears: the choice between
    // groups is not offered here. The show() before it makes isHidden() report what setProduct()
    // did.
    options.setProduct(printstest::node(printstest::node(root, QStringLiteral("Single")), QStringLiteral("Only")));
    QVERIFY(options.buttons().isEmpty());
    QVERIFY(options.isHidden());
}

void tst_LMProductEditorViews::alignmentOfTheLabel_data()
{
    QTest::addColumn<int>("alignment");
    // The expected segment is the button's id in the alignment group, with 0, 1 and 2 standing for
    // left, centre and right.
    QTest::addColumn<int>("segment");
    QTest::newRow("left") << int(Qt::AlignLeft) << 0;
    QTest::newRow("centre") << int(Qt::AlignHCenter) << 1;
    QTest::newRow("right") << int(Qt::AlignRight) << 2;
}

void tst_LMProductEditorViews::alignmentOfTheLabel()
{
    QFETCH(int, alignment);
    QFETCH(int, segment);
    // Loads the label into the panel and shows it. The checks that follow cover each control
    // filled from the label, and the click on the justify segment needs the visible panel.
    m_writer->editLabel(label(Qt::Alignment(alignment)));
    QVERIFY(m_writer->panel()->isVisible());
    QCOMPARE(m_writer->panel()->windowModality(), Qt::WindowModal);
    QCOMPARE(m_writer->alignmentControl()->checkedId(), segment);
    QCOMPARE(m_writer->fontPopup()->currentText(), QStringLiteral("DejaVu Serif"));
    QCOMPARE(m_writer->sizeBox()->currentText(), QStringLiteral("18"));
    QVERIFY(m_writer->boldButton()->isChecked());
    QCOMPARE(m_writer->textInput()->toPlainText(), QStringLiteral("Sommer"));
    // The justify segment justifies the whole text.
    QTest::mouseClick(m_writer->alignmentControl()->button(LMProductTypeWriter::JustifySegment), Qt::LeftButton);
    QCOMPARE(m_writer->textInput()->alignment(), Qt::AlignJustify);
}

void tst_LMProductEditorViews::readableColour_data()
{
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QColor>("background");
    // Only the near-colourless bright text gets a grey ground. The third row is bright too, but
    // its HSV saturation is (250 - 60) / 250 = 0.76, and it keeps the white one.
    QTest::newRow("white text") << QColor(Qt::white) << QColor::fromRgbF(0.5, 0.5, 0.5);
    QTest::newRow("dark text") << QColor(30, 30, 30) << QColor(Qt::white);
    QTest::newRow("light but saturated") << QColor(250, 230, 60) << QColor(Qt::white);
}

void tst_LMProductEditorViews::readableColour()
{
    QFETCH(QColor, colour);
    QFETCH(QColor, background);
    m_writer->editLabel(label(Qt::AlignLeft, colour));
    QCOMPARE(m_writer->textInput()->palette().color(QPalette::Base), background);
    // The background adapts to the text colour; the colour itself must come back unchanged, since
    // it is what gets written to the label.
    QCOMPARE(m_writer->color(), colour);
}

void tst_LMProductEditorViews::fontChangeResetsTheStyles()
{
    // The label arrives bold, so after the two clicks all three style buttons are on.
    m_writer->editLabel(label(Qt::AlignLeft));
    QTest::mouseClick(m_writer->italicButton(), Qt::LeftButton);
    QTest::mouseClick(m_writer->underlineButton(), Qt::LeftButton);
    // Only the size: the styles stay.
    m_writer->sizeBox()->setCurrentText(QStringLiteral("24"));
    QVERIFY(m_writer->boldButton()->isChecked());
    QVERIFY(m_writer->italicButton()->isChecked());
    QVERIFY(m_writer->underlineButton()->isChecked());
    QCOMPARE(m_writer->textInput()->currentFont().pointSize(), 24);
    // Another font: all three off.
    m_writer->fontPopup()->setCurrentIndex(0);
    // QComboBox::setCurrentIndex() does not emit activated(), the signal for a choice made by the
    // user, so the handler is called here directly.
    m_writer->textFontChanged(true);
    QVERIFY(!m_writer->boldButton()->isChecked());
    QVERIFY(!m_writer->italicButton()->isChecked());
    QVERIFY(!m_writer->underlineButton()->isChecked());
    QCOMPARE(m_writer->textInput()->currentFont().family(), QStringLiteral("DejaVu Sans"));
}

void tst_LMProductEditorViews::sizeWithoutValue()
{
    m_writer->editLabel(label(Qt::AlignLeft));
    // An empty size field holds no number. The panel then falls back to its default size and does
    // not keep the label's 18.
    m_writer->sizeBox()->setCurrentText(QString());
    QCOMPARE(m_writer->textInput()->currentFont().pointSize(), LMProductTypeWriter::DefaultFontSize);
}

void tst_LMProductEditorViews::okWritesTheLabel()
{
    const BRDElementPtr page = pageOf(1);
    m_view->setDesign(entryOf(page));
    const auto text = std::static_pointer_cast<BRDTextElement>(page->children().first()->children().first());
    // OK writes to the element selected in the design view, so the page's own label has to be
    // selected before the panel is confirmed.
    m_view->selectElement(text);
    // The panel is filled from a second, detached label. What the page's label holds afterwards
    // therefore came through the panel: the font, size, bold and colour from this label, the words
    // and the centring from the edits below.
    m_writer->editLabel(label(Qt::AlignRight, Qt::red));
    m_writer->textInput()->setPlainText(QStringLiteral("Herbst"));
    QTest::mouseClick(m_writer->alignmentControl()->button(LMProductTypeWriter::CenterSegment), Qt::LeftButton);
    QTest::mouseClick(m_writer->okButton(), Qt::LeftButton);
    QVERIFY(!m_writer->panel()->isVisible());
    QCOMPARE(text->contents(), QStringLiteral("Herbst"));
    QCOMPARE(text->fontName(), QStringLiteral("DejaVu Serif"));
    QCOMPARE(text->fontSize(), 18);
    QVERIFY(text->bold());
    QCOMPARE(text->color(), std::optional<QColor>(QColor(Qt::red)));
    // The mask drops the vertical flags, so only the horizontal alignment is compared.
    QCOMPARE(text->appKitTextAlignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    QVERIFY(text->isEdited());
}

void tst_LMProductEditorViews::withoutFontsThePanelKeepsItsControls()
{
    // Only a writer set up from now on sees the empty font list. Without fonts its size box stays
    // empty as well, while the controls themselves exist and can be asked for their counts.
    LMFontSheetController::setAvailableFontsProvider([] { return QVariantList(); });
    LMProductTypeWriter writer;
    writer.awakeFromNib(m_window.get());
    QCOMPARE(writer.fontPopup()->count(), 0);
    QCOMPARE(writer.sizeBox()->count(), 0);
    // The writer from init() keeps the lists it was filled with. Twenty sizes from 8 to 46 match
    // an even step of 2: 8 + 19 * 2 = 46.
    QCOMPARE(m_writer->sizeBox()->count(), 20);
    QCOMPARE(m_writer->sizeBox()->itemText(0), QStringLiteral("8"));
    QCOMPARE(m_writer->sizeBox()->itemText(19), QStringLiteral("46"));
}

// Supplies main() with a QApplication, which widgets need. The moc output is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(tst_LMProductEditorViews)
#include "tst_LMProductEditorViews.moc"
