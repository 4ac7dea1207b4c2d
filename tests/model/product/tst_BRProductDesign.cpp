/*
 * Builds small designs from XML text and checks what BRProductDesign makes of them: links replaced
 * by their masters, month pictures rotated, background paths changed, attributes kept as written,
 * and copies that stand alone. The helpers build on each other: page() writes one page, calendar()
 * joins pages into a design, and monthPictures() reads the picture names back. Pages are counted
 * from the title page at 0, so the months start at 1, and -1 means the background of the design
 * itself.
 */
#include <QtTest/QtTest>

#include "helpers/XMLTree.h"
#include "model/product/BRProductDesign.h"

namespace {
// The parsed tree is a document node, so the element wanted is its first child. Without a tree the
// result is nullptr.
XMLTreePtr element(const QByteArray &xml)
{
    const XMLTreePtr document = XMLTree::treeWithData(xml);
    return document ? document->childAtIndex(0) : nullptr;
}

BRProductDesignPtr design(const QByteArray &xml, const BRProductDesign::MasterDictionary &masters = {})
{
    return BRProductDesign::designWithXML(element(xml), masters);
}

// The picture is named without folder or extension: "m1" is written as "{Data}\m1.jpg".
QByteArray page(const QByteArray &picture)
{
    return "<page_def><photo_def><file filename=\"{Data}\\" + picture + ".jpg\"/></photo_def><picture_def/></page_def>";
}

// A title page and months pages.
QByteArray calendar(int months)
{
    // calendar(3) has four pages: title, m1, m2 and m3. The number in a month's name is its page
    // index at the start, so a moved picture shows where it came from.
    QByteArray xml = "<conf>" + page("title");
    for (int m = 1; m <= months; ++m)
        xml += page("m" + QByteArray::number(m));
    return xml + "</conf>";
}

QStringList monthPictures(const BRProductDesignPtr &design)
{
    QStringList pictures;
    // Starts at 1 to leave out the title. From "{Data}\m2.jpg" section() takes "m2.jpg" and
    // chopped(4) leaves "m2". Each month page must have a picture, because chopped() may not be
    // asked to cut more characters than there are.
    for (int page = 1; page < design->numberOfPages(); ++page)
        pictures.append(design->backgroundPicturePath(page).section(u'\\', 1).chopped(4));
    return pictures;
}
} // namespace

class tst_BRProductDesign : public QObject
{
    Q_OBJECT

private slots:
    void linksAreResolved();
    void linkWithAnEmptyPatternIsKept();
    void rotations_data();
    void rotations();
    void pagesWithoutBackground();
    void titlePicture_data();
    void titlePicture();
    void photoPaths_data();
    void photoPaths();
    void attributesStayAsWritten();
    void copiesAreIndependent();
};

void tst_BRProductDesign::linksAreResolved()
{
    // Masters can come from two places: "month" from this dictionary, "own" from inside the
    // design.
    const BRProductDesign::MasterDictionary masters{
        {"month", element("<master mid=\"month\" orgname=\"page_def\" a=\"1\"><photo_def><file filename=\"{Data}\\mXX.jpg\"/></photo_def></master>")}};
    const BRProductDesignPtr merged = design("<conf><master mid=\"own\" orgname=\"label_def\" size=\"9\"/>"
                                             "<link mref=\"month\" a=\"2\" oldpattern=\"XX\" newpattern=\"07\"/>"
                                             "<link mref=\"own\"/><link mref=\"missing\"/></conf>",
                                             masters);
    QVERIFY(merged);
    const XMLTreePtr tree = merged->xmlTree();
    // Of one master and three links two elements remain: the master itself is taken out, and so is
    // the link to "missing", which has no master.
    QCOMPARE(tree->count(), 2);
    QCOMPARE(tree->childAtIndex(0)->name(), QStringLiteral("page_def"));
    // The link's a="2" wins over the master's a="1". The attributes that only steer the merge,
    // such as "mid", "mref" and the patterns, are not carried over.
    QCOMPARE(tree->childAtIndex(0)->attributes(), (QVariantMap{{"a", "2"}}));
    // The pattern is replaced within the master's content: "mXX.jpg" becomes "m07.jpg".
    QCOMPARE(merged->backgroundPicturePath(0), QStringLiteral("{Data}\\m07.jpg"));
    QCOMPARE(tree->childAtIndex(1)->name(), QStringLiteral("label_def"));
    QCOMPARE(tree->childAtIndex(1)->attributes(), (QVariantMap{{"size", "9"}}));
    QCOMPARE(BRProductDesign::designWithXML(nullptr), nullptr);
}

void tst_BRProductDesign::linkWithAnEmptyPatternIsKept()
{
    // Replacing "" would put "07" between every character and drop the link.
    const BRProductDesign::MasterDictionary masters{
        {"month", element("<master mid=\"month\" orgname=\"page_def\" a=\"1\"><photo_def><file filename=\"{Data}\\mXX.jpg\"/></photo_def></master>")}};
    const BRProductDesignPtr merged =
        design("<conf><link mref=\"month\" oldpattern=\"\" newpattern=\"07\"/></conf>", masters);
    QVERIFY(merged);
    QCOMPARE(merged->xmlTree()->count(), 1);
    QCOMPARE(merged->xmlTree()->childAtIndex(0)->name(), QStringLiteral("page_def"));
    // The master's content still takes the link's place, with its "XX" left as it was.
    QCOMPARE(merged->backgroundPicturePath(0), QStringLiteral("{Data}\\mXX.jpg"));
}

void tst_BRProductDesign::rotations_data()
{
    QTest::addColumn<int>("months");
    QTest::addColumn<int>("times");
    QTest::addColumn<QStringList>("expected");
    // One step gives each month page the picture of the page after it, and the first picture goes
    // to the last page.
    QTest::newRow("once") << 3 << 1 << QStringList{"m2", "m3", "m1"};
    QTest::newRow("twice") << 3 << 2 << QStringList{"m3", "m1", "m2"};
    QTest::newRow("a full round") << 3 << 3 << QStringList{"m1", "m2", "m3"};
    // Only the remainder counts: 1000001 is 3 times 333333 plus 2, so the result equals that of
    // two steps.
    QTest::newRow("far out of range") << 3 << 1000001 << QStringList{"m3", "m1", "m2"};
    // Zero or fewer steps change nothing; a negative number does not turn the pictures the other
    // way.
    QTest::newRow("not positive") << 3 << -4 << QStringList{"m1", "m2", "m3"};
    // A title and a single month leave nothing to exchange.
    QTest::newRow("two pages stay") << 1 << 1 << QStringList{"m1"};
    QTest::newRow("a year") << 12 << 5
                            << QStringList{"m6", "m7", "m8", "m9", "m10", "m11", "m12", "m1", "m2", "m3", "m4", "m5"};
}

void tst_BRProductDesign::rotations()
{
    QFETCH(int, months);
    QFETCH(int, times);
    QFETCH(QStringList, expected);
    const BRProductDesignPtr rotated = design(calendar(months));
    rotated->rotateMonthPictures(times);
    QCOMPARE(monthPictures(rotated), expected);
    // The title page takes no part in the rotation.
    QCOMPARE(rotated->backgroundPicturePath(0), QStringLiteral("{Data}\\title.jpg"));
}

void tst_BRProductDesign::pagesWithoutBackground()
{
    // A page without a background photo hands on no picture and takes none.
    const BRProductDesignPtr rotated = design("<conf>" + page("title") + page("m1") + "<page_def/>" + page("m3") + "</conf>");
    // Page 1 should take from page 2, which has nothing to give, and ends up empty. Page 2 has no
    // place for m3, which is lost. Page 3 receives m1 from page 1.
    rotated->rotateMonthPictures(1);
    QCOMPARE(rotated->backgroundPicturePath(1), QString());
    QCOMPARE(rotated->backgroundPicturePath(2), QString());
    QCOMPARE(rotated->backgroundPicturePath(3), QStringLiteral("{Data}\\m1.jpg"));
}

void tst_BRProductDesign::titlePicture_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<int>("page");
    // A photo_def directly below the design comes first, even though the title page has a
    // background too. Only without it is the title page changed, as in the next row.
    QTest::newRow("the design's own background") << QByteArray("<conf><photo_def/>" + page("title") + "</conf>") << -1;
    QTest::newRow("the title page's background") << calendar(2) << 0;
}

void tst_BRProductDesign::titlePicture()
{
    QFETCH(QByteArray, xml);
    QFETCH(int, page);
    const BRProductDesignPtr titled = design(xml);
    // The ampersand shows both forms: reading the path gives it back plainly, while the XML must
    // contain it escaped.
    titled->setTitlePicture(QStringLiteral("{Data}\\Title & Co.jpg"));
    QCOMPARE(titled->backgroundPicturePath(page), QStringLiteral("{Data}\\Title & Co.jpg"));
    QVERIFY(titled->xml().contains(QStringLiteral("filename=\"{Data}\\Title &amp; Co.jpg\"")));
}

void tst_BRProductDesign::photoPaths_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("expected");
    // The three rows show which path is read back: a filename starting with {Data} comes first,
    // then the original file, and the plain filename when the original is empty.
    QTest::newRow("data path") << QByteArray("<file filename=\"{Data}\\cal\\a.jpg\" originalFilename=\"/x/cal/a.jpg\"/>")
                               << "{Data}\\calblue\\a.jpg";
    QTest::newRow("original file") << QByteArray("<file filename=\"a.jpg\" originalFilename=\"/x/cal/a.jpg\"/>")
                                   << "/x/calblue/a.jpg";
    QTest::newRow("plain file name") << QByteArray("<file filename=\"cal/a.jpg\" originalFilename=\"\"/>")
                                     << "calblue/a.jpg";
}

void tst_BRProductDesign::photoPaths()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, expected);
    // The second photo_def has no file and must not be counted, so the replacement below reports
    // 1.
    const BRProductDesignPtr changed =
        design("<conf><photo_def>" + file + "</photo_def><picture_def><photo_def/></picture_def></conf>");
    // The count is 1 in the first row too, where both attributes of the file contain the pattern.
    QCOMPARE(changed->replaceInPhotoPaths(QStringLiteral("cal"), QStringLiteral("calblue")), 1);
    QCOMPARE(changed->backgroundPicturePath(-1), expected);
    // A pattern that does not occur reports 0 and leaves the path alone, as the last check
    // confirms.
    QCOMPARE(changed->replaceInPhotoPaths(QStringLiteral("nothing"), QStringLiteral("x")), 0);
    // An empty pattern changes nothing (it would stand between every two characters).
    QCOMPARE(changed->replaceInPhotoPaths(QString(), QStringLiteral("x")), 0);
    QCOMPARE(changed->backgroundPicturePath(-1), expected);
}

void tst_BRProductDesign::attributesStayAsWritten()
{
    // "&#x41;" is another way to write "A". It shows whether the text is kept or written anew:
    // attributes() gives the decoded value, xml() the original spelling.
    const QByteArray xml = "<conf name=\"A &amp; B\" option_value=\"&#x41;\"><picture_def/><page_def><picture_def viewcolor=\"$1\"/></page_def></conf>";
    const BRProductDesignPtr kept = design(xml);
    QCOMPARE(kept->attributes(), (QVariantMap{{"name", "A & B"}, {"option_value", "A"}}));
    QVERIFY(kept->xml().contains(QStringLiteral("name=\"A &amp; B\" option_value=\"&#x41;\"")));
    // Sets the value on the picture frame of the design and on that of the page, adding the
    // attribute where it was absent and replacing "$1" where it was present.
    kept->setPictureFrameAttribute(QStringLiteral("viewcolor"), QStringLiteral("$ff<00"));
    const XMLTreePtr tree = kept->xmlTree();
    // The tree holds attribute values in their escaped form, so "<" is found here as "&lt;".
    QCOMPARE(tree->childAtIndex(0)->attributeNamed(QStringLiteral("viewcolor")), QStringLiteral("$ff&lt;00"));
    QCOMPARE(tree->descendentNamed(QStringLiteral("page_def"))->childAtIndex(0)->attributeNamed(QStringLiteral("viewcolor")),
             QStringLiteral("$ff&lt;00"));
}

void tst_BRProductDesign::copiesAreIndependent()
{
    const BRProductDesignPtr original = design(calendar(3));
    const BRProductDesignPtr copy = original->copy();
    // If the copy shared its XML nodes with the original, this rotation would show up in both.
    copy->rotateMonthPictures(1);
    QCOMPARE(monthPictures(original), (QStringList{"m1", "m2", "m3"}));
    QCOMPARE(monthPictures(copy), (QStringList{"m2", "m3", "m1"}));
}

QTEST_GUILESS_MAIN(tst_BRProductDesign)
#include "tst_BRProductDesign.moc"
