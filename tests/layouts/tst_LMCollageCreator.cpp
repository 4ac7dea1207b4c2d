/*
 * Runs LMCollageCreator against a small product tree whose design comes from an XML template, and
 * checks the collage switch and the design copy it hands out. Each test builds its own product
 * with cardProduct(), so no design is shared between tests. The switch tests read the creator's
 * state, its signals and a recording delegate. The design tests flatten element trees with
 * collectElements() and match expected log lines, which have to be registered before the call that
 * writes them.
 */
#include <QtTest>

#include "designer/BRBook.h"
#include "designer/BRDElement.h"
#include "helpers/LMLog.h"
#include "helpers/XMLTree.h"
#include "layouts/LMCollageCreator.h"
#include "model/product/BRProduct.h"
#include "model/product/BRProductDesign.h"
#include "support/TestSupport.h"

namespace {

// A template with a fixed frame and a decoration beside a free frame and a label.
const QByteArray kCollageTemplate = R"(<conf client_h_size="210" client_v_size="148">
  <page_def client_h_center="105" client_v_center="74" client_h_size="210" client_v_size="148">
    <print_def client_h_center="105" client_v_center="74" client_h_size="210" client_v_size="148" tag="4">
      <picture_def client_h_center="50" client_v_center="70" client_h_size="80" client_v_size="100" fixed="1"/>
      <picture_def client_h_center="150" client_v_center="70" client_h_size="80" client_v_size="100"/>
      <label_def client_h_center="105" client_v_center="135" client_h_size="80" client_v_size="10">Hello</label_def>
      <deco_def client_h_center="105" client_v_center="20" client_h_size="30" client_v_size="10"/>
    </print_def>
  </page_def>
</conf>)";

class RecordingCollageDelegate : public LMCollageCreatorDelegate
{
public:
    // Calls are kept in order, so a test can check both how many reports came and what each one
    // said.
    void enableCollageModeForCurrentProduct(bool on) override { told.append(on); }
    QList<bool> told;
};

BRProductPtr cardProduct()
{
    BRProductPtr root = BRProduct::create();
    root->setAttribute(BRProduct::IDKey, QStringLiteral("root"));
    BRProductPtr group = BRProduct::create();
    group->setAttribute(BRProduct::IDKey, QStringLiteral("PhotoCards"));
    root->addChild(group);
    BRProductPtr card = BRProduct::create();
    card->setAttribute(BRProduct::IDKey, QStringLiteral("FoldedCard"));
    group->addChild(card);
    // childAtIndex(0) steps past the conf root, so the design is built from page_def.
    card->adoptDesign(BRProductDesign::designWithXML(XMLTree::treeWithData(kCollageTemplate)->childAtIndex(0)));
    return card;
}

// Walks depth first and appends the element itself before its children, so the page and print
// containers are in the list along with the frames, label and decoration.
void collectElements(const BRDElementPtr &element, BRDElementList &into)
{
    into.append(element);
    for (const BRDElementPtr &child : element->children())
        collectElements(child, into);
}

} // namespace

class tst_LMCollageCreator : public QObject
{
    Q_OBJECT

private slots:
    // Trace lets the info lines through. QTest::ignoreMessage() fails a test whose expected
    // message never arrives, so a stricter level could break the design tests.
    void initTestCase() { LMLog::sharedLogger()->setLogLevel(LMLog::Trace); }

    void clearingProductAndBookSwitchesOff();
    void bookHidesTheSwitch();
    void designForProduct_data();
    void designForProduct();
    void warnsBeforeTheFirstProduct();
};

void tst_LMCollageCreator::clearingProductAndBookSwitchesOff()
{
    const BRProductPtr product = cardProduct();
    LMCollageCreator creator;
    RecordingCollageDelegate delegate;
    creator.setDelegate(&delegate);
    QSignalSpy switched(&creator, &LMCollageCreator::useCollageModeChanged);
    creator.setProduct(product);
    creator.setUseCollageMode(true);
    QVERIFY(creator.useCollageMode());
    // Drops the reports made during setup, so the later comparison covers the two clearing calls
    // alone.
    delegate.told.clear();

    creator.setProduct(nullptr);
    creator.setBook(nullptr);
    QVERIFY(!creator.useCollageMode());
    QVERIFY(creator.collageModeAvailable());
    QCOMPARE(delegate.told, (QList<bool>{false, false}));
    // The spy was attached before setup, so its count includes the switching on as well. The check
    // is a lower bound, and additional signals do not fail it.
    QVERIFY(switched.count() >= 3);
}

void tst_LMCollageCreator::bookHidesTheSwitch()
{
    const BRProductPtr product = cardProduct();
    const BRBookPtr book = BRBook::create();
    LMCollageCreator creator;
    QVERIFY(!creator.collageModeHidden());
    creator.setProduct(product);
    creator.setUseCollageMode(true);
    // Attached after the product and switch are set, so the single expected signal can come only
    // from setBook().
    QSignalSpy hidden(&creator, &LMCollageCreator::collageModeHiddenChanged);
    creator.setBook(book.get());
    QVERIFY(creator.collageModeHidden());
    QCOMPARE(hidden.count(), 1);
    // The stored switch is still reported; the editor hides the check box.
    QVERIFY(creator.useCollageMode());
}

void tst_LMCollageCreator::designForProduct_data()
{
    QTest::addColumn<bool>("collage");
    QTest::newRow("off: nothing may change") << false;
    QTest::newRow("on: everything may change, fixed frame and decoration too") << true;
}

void tst_LMCollageCreator::designForProduct()
{
    QFETCH(bool, collage);
    const BRProductPtr product = cardProduct();
    LMCollageCreator creator;
    creator.setProduct(product);
    creator.setUseCollageMode(collage);
    // The flag is logged as a number: the row with collage true expects "in collage mode(1)", the
    // other "in collage mode(0)".
    QTest::ignoreMessage(QtInfoMsg, qPrintable(QStringLiteral("Design for %1 in collage mode(%2)")
                                                   .arg(product->productIDPath())
                                                   .arg(int(collage))));
    const std::shared_ptr<BRProductDesign> design = creator.designForProduct(product);
    QVERIFY(design);
    // Compares pointers: the result must be a separate object, or changing its flags would alter
    // the catalogue's design.
    QVERIFY(design != product->design());
    BRDElementList elements;
    collectElements(design->element(), elements);
    const auto fixedFrame = std::find_if(elements.cbegin(), elements.cend(), [](const BRDElementPtr &element) {
        return element->attributeForKey(QStringLiteral("fixed")).toString() == QLatin1String("1");
    });
    const auto decoration = std::find_if(elements.cbegin(), elements.cend(), [](const BRDElementPtr &element) {
        return element->type() == BRDElement::DecoType;
    });
    // Proves that both special elements reached the copy. Without this the loop below could pass
    // without ever testing a fixed frame or a decoration.
    QVERIFY(fixedFrame != elements.cend() && decoration != elements.cend());
    for (const BRDElementPtr &element : std::as_const(elements)) {
        // Equality tests both directions: in the off row even the free frame must refuse changes,
        // in the on row even the fixed one must accept them.
        QVERIFY2(element->allowsChanging() == collage, qPrintable(element->typeName()));
    }
    // The catalogue's own design is left as the template says.
    BRDElementList original;
    collectElements(product->design()->element(), original);
    int changeable = 0;
    for (const BRDElementPtr &element : std::as_const(original))
        changeable += element->allowsChanging() ? 1 : 0;
    // Counted after designForProduct() ran, so flags written through to the original would show up
    // here. If each of the six template tags yields one element, four must be changeable.
    QCOMPARE(changeable, int(original.size()) - 2); // the fixed frame and the decoration
}

void tst_LMCollageCreator::warnsBeforeTheFirstProduct()
{
    LMCollageCreator creator;
    // Capturing starts before designForProduct(), and setProduct() is deliberately left out: that
    // is the state the warning is about. A design must still be returned.
    ConsoleCapture console;
    const BRProductPtr product = cardProduct();
    QTest::ignoreMessage(QtInfoMsg, qPrintable(QStringLiteral("Design for %1 in collage mode(0)").arg(product->productIDPath())));
    QVERIFY(creator.designForProduct(product));
    QVERIFY(console.text().contains(QStringLiteral("Asked to return design for not yet set product during load")));
}

// Supplies main() with an application object. The moc include after it is needed because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(tst_LMCollageCreator)
#include "tst_LMCollageCreator.moc"
