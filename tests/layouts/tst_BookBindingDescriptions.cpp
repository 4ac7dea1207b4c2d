/*
 * Feeds small binding descriptions to the shared controller and checks what it stores, then asks
 * it which stored pictures belong to a page element. Descriptions arrive in one of three ways: as
 * an XML tree handed over directly, as packages written below a temporary folder, or as a
 * substitute main bundle. Stored entries sit in a nested table, photo book id to group to key to
 * list, and a lookup reads that table with an element, a view and the name of a ruleset. The
 * controller, the log level and the main bundle path are shared by the whole process, so init and
 * cleanup reset them around each test and each data row. A test therefore loads its descriptions
 * before it looks anything up.
 */
#include "BookBindingTestSupport.h"

#include "helpers/LMConfiguration.h"
#include "helpers/LMFileCrypter.h"
#include "helpers/LMLog.h"
#include "platform/Bundle.h"

using namespace bindingtest;
using namespace bookbinding;

// The description file of the book packages and the lookup of an element's
// binding pictures through the fixed rulesets.
class tst_BookBindingDescriptions : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each data row too, so rows never see the entries of the row before.
    // Several tests count on starting with an empty table, for instance to get the warning about a
    // product without binding info.
    void init()
    {
        m_edition = std::make_unique<documentstest::DemoEdition>();
        m_dir = std::make_unique<QTemporaryDir>();
        // Several tests compare captured console text with the controller's warnings, so the log
        // is opened up to Debug here; cleanup narrows it to Exception again.
        LMLog::sharedLogger()->setLogLevel(LMLog::Debug);
        // The pointer is fetched after the reset, because the reset does away with the controller
        // that was shared until then.
        BookBindingImagesController::resetForTests();
        m_controller = BookBindingImagesController::sharedController();
    }
    // Qt Test calls this after a failed test as well, so a check that returns early still leaves
    // the process-wide state restored for the next one.
    void cleanup()
    {
        // Done whether or not the test called useBundle. The substitute bundle lies inside m_dir,
        // which is deleted below, so a path left pointing there would send the next load to a
        // folder that is gone.
        Bundle::setMainBundlePath(qEnvironmentVariable("LUMARO_BUNDLE"));
        BookBindingImagesController::resetForTests();
        LMLog::sharedLogger()->setLogLevel(LMLog::Exception);
        m_dir.reset();
        m_edition.reset();
    }

    // Every attribute stays in the entry as text; numbers that do not read
    // (or are negative where a size is meant) are dropped with a warning.
    void entryAttributes_data()
    {
        // The columns split the expectations: kept and dropped name attributes whose presence is
        // checked, while location and mirror are compared by value. An attribute named in neither
        // list is not looked at for that row.
        QTest::addColumn<QByteArray>("attributes");
        QTest::addColumn<int>("location");
        QTest::addColumn<QString>("mirror");
        QTest::addColumn<QStringList>("kept");
        QTest::addColumn<QStringList>("dropped");
        QTest::addColumn<QString>("logged");
        // Without attributes the entry still gets a location, 0, and an empty mirror. The row
        // after this one sets nearly everything, including negative offsets and wraps, which are
        // kept, and an attribute unknown to the rulesets, colour, which has to survive too.
        QTest::newRow("defaults") << QByteArray() << 0 << QString() << QStringList() << QStringList() << QString();
        QTest::newRow("all") << QByteArray("location=\"spine\" view=\"Book\" width=\"8\" min_width=\"2\" scale_x=\"0.5\" "
                                           "scale_y=\"2\" offset_x=\"-1\" offset_y=\"1\" opacity=\"0.4\" shadow=\"1\" "
                                           "shadow_x=\"1\" shadow_y=\"-3\" shadow_blur=\"6\" shadow_opacity=\"0.5\" "
                                           "wrap_x=\"-2\" wrap_y=\"3\" colour=\"ours\"")
                             << 3 << QString()
                             << QStringList{"view", "width", "min_width", "scale_x", "scale_y", "offset_x",
                                            "offset_y", "opacity", "shadow", "shadow_x", "shadow_y", "shadow_blur",
                                            "shadow_opacity", "wrap_x", "wrap_y", "colour"}
                             << QStringList() << QString();
        QTest::newRow("mirror v") << QByteArray("mirror=\"v\"") << 0 << "v" << QStringList{"mirror"} << QStringList()
                                  << QString();
        QTest::newRow("mirror h") << QByteArray("mirror=\"h\"") << 0 << "h" << QStringList{"mirror"} << QStringList()
                                  << QString();
        // A mirror value other than v or h leaves the field empty and warns, but the entry itself
        // is still stored.
        QTest::newRow("mirror other") << QByteArray("mirror=\"x\"") << 0 << QString() << QStringList()
                                      << QStringList() << "Could not interpret mirror value: x";
        // An unreadable location falls back to 0, the same number an entry without the attribute
        // gets; the warning tells the two apart.
        QTest::newRow("unknown location") << QByteArray("location=\"middle\"") << 0 << QString() << QStringList()
                                          << QStringList() << "Could not interpret location attribute middle";
        // Four ways to be unusable: -3 is a number but negative for a size, "wide" is no number,
        // and "inf" and "nan" are texts that Qt's own number parsing accepts, so a successful
        // parse alone is not enough. The offset of -1 in the row "all" shows that the sign matters
        // for sizes and not for offsets.
        QTest::newRow("bad numbers") << QByteArray("width=\"-3\" scale_x=\"wide\" offset_x=\"inf\" opacity=\"nan\"")
                                     << 0 << QString() << QStringList() << QStringList{"width", "scale_x", "offset_x", "opacity"}
                                     << "is not a usable number";
        // The name table starts with the name for -1, so the index is the location plus one: -1
        // reads element 0 and 9 reads element 10. Change the table and both loops over it
        // together.
        for (int location = -1; location <= 9; ++location)
            QTest::addRow("location %s", qPrintable(kLocationNames[location + 1]))
                << ("location=\"" + kLocationNames[location + 1].toUtf8() + "\"") << location << QString()
                << QStringList() << QStringList() << QString();
    }
    void entryAttributes()
    {
        QFETCH(QByteArray, attributes);
        QFETCH(int, location);
        QFETCH(QString, mirror);
        QFETCH(QStringList, kept);
        QFETCH(QStringList, dropped);
        QFETCH(QString, logged);
        // Captures from before the load, since the warnings are written while the entries are
        // parsed.
        ConsoleCapture console;
        QVERIFY(m_controller->addNewPhotobookBindings(
            bindings("<group id=\"cover\">" + entry("spine", attributes) + "</group>"), nullptr));
        const QString log = console.text();
        const LMBindingImageList list = m_controller->availableBindingImages()["PBSoftcover"]["cover"]["spine"];
        // This check returns from the test on a mismatch, so first() below is never called on an
        // empty list.
        QCOMPARE(list.size(), 1);
        const LMBindingImageEntry &image = *list.first();
        // The id joins the group and the entry's own id: "spine" inside the group "cover" becomes
        // "cover.spine". The lookup tests compare these joined ids.
        QCOMPARE(image.imageId, QStringLiteral("cover.spine"));
        QCOMPARE(image.attributes.value(kEntryImageId).toString(), QStringLiteral("cover.spine"));
        QCOMPARE(image.location, location);
        // The attribute map has to carry the converted number, not the word from the file: toInt()
        // on the text "spine" would give 0, while the row "all" expects 3.
        QCOMPARE(image.attributes.value(kEntryLocation).toInt(), location);
        QCOMPARE(image.mirror, mirror);
        QVERIFY(!image.isVirtual);
        QVERIFY(!image.image.isNull());
        for (const QString &key : kept)
            QVERIFY2(image.attributes.contains(key), qPrintable(key));
        for (const QString &key : dropped)
            QVERIFY2(!image.attributes.contains(key), qPrintable(key));
        // Rows with an empty text leave the log unchecked; they do not assert that nothing was
        // written.
        if (!logged.isEmpty())
            QVERIFY2(log.contains(logged), qPrintable(log));
    }

    void locationNames()
    {
        // Asks the converter directly, without an entry around it, for the same eleven names that
        // entryAttributes loads through a description.
        for (int location = -1; location <= 9; ++location)
            QCOMPARE(BookBindingImagesController::LM_locationNumberForXMLAttribute(kLocationNames[location + 1]),
                     std::optional<int>(location));
        // A missing attribute and an unknown one differ here: the null string gives 0, whereas
        // "Spine" gives no value, which also shows that case counts. The fallback to 0 for unknown
        // names, seen in entryAttributes, thus happens after this conversion.
        QCOMPARE(BookBindingImagesController::LM_locationNumberForXMLAttribute(QString()), std::optional<int>(0));
        QCOMPARE(BookBindingImagesController::LM_locationNumberForXMLAttribute(QStringLiteral("Spine")),
                 std::optional<int>());
    }

    // Entries without a name or picture are skipped, the rest of the file is
    // used; virtual names have no picture; a group of another id is dropped.
    void skippedAndVirtualEntries()
    {
        ConsoleCapture console;
        // The group "inner" holds four attempts at the key "left": an empty picture name, no
        // picture attribute at all, a picture that does not exist, and a good one. One entry must
        // remain. The good entry comes last, so it also proves that the skipped ones do not end
        // the parsing of their group.
        QVERIFY(m_controller->addNewPhotobookBindings(
            bindings("<group id=\"inner\">" + entry("left", {}, "") + "<image id=\"left\"/>"
                     + entry("left", {}, "no_such_picture") + entry("left") + "</group>"
                     + "<group id=\"back\">" + entry("left") + "</group>"
                     + "<group id=\"cover\">" + entry("inside", {}, "virtual:cover") + "</group>"),
            nullptr));
        const QString log = console.text();
        QVERIFY2(log.contains("Book Binding Image path not found in page inner"), qPrintable(log));
        QVERIFY2(log.contains("not found") && log.contains("no_such_picture"), qPrintable(log));
        const LMBindingImageRecord record = m_controller->availableBindingImages()["PBSoftcover"];
        // The two keys are "inner" and "cover"; "back" had a valid entry and is still left out
        // because of its group id.
        QCOMPARE(record.keys().size(), 2);
        QCOMPARE(record["inner"]["left"].size(), 1);
        // value(0) yields a null pointer for an empty list, so the next line tests the pointer
        // before it reads through it. A virtual entry is stored with a null picture, and code that
        // draws it cannot assume that the picture is there.
        const LMBindingImageEntryPtr inside = record["cover"]["inside"].value(0);
        QVERIFY(inside && inside->isVirtual && inside->image.isNull());
    }

    // Only an inner group: inner pictures, none for the cover.
    void onlyAnInnerGroup()
    {
        QVERIFY(m_controller->addNewPhotobookBindings(bindings("<group id=\"inner\">" + entry("left") + "</group>"),
                                                      nullptr));
        // The view is built on the raw pointer of the book, so the book is declared first and
        // outlives it. The book also ties the lookup to a product, here PBSoftcover.
        const BRBookPtr book = documentstest::demoBook(m_dir->path(), 0);
        FakeBindingView view(book.get());
        // The first argument picks a cover or an inner page, the second the position of the side
        // placed on it. The lookup is made with that side, the page's child, since the page itself
        // uses different keys.
        const BRDPageElementPtr inner = pageWithSide(false, 1);
        QVERIFY(m_controller->hasBookBindingImageForElement(inner->childAtIndex(0).get(), view));
        QVERIFY(!m_controller->hasBookBindingImageForElement(pageWithSide(true, 4)->childAtIndex(0).get(), view));
    }

    // The first package loaded keeps its photo book; within one document the later element wins.
    void sameIdTwice()
    {
        // The second photo book is nested one level deeper, in x, so photo books are found at
        // depth and not just directly below the root. It replaces the first one whole: "first"
        // disappears instead of being merged with "second". The groups are tagged g here and group
        // elsewhere, and both are read.
        QVERIFY(m_controller->addNewPhotobookBindings(
            XMLTree::treeWithData("<b><photobook id=\"PBSoftcover\"><g id=\"inner\">" + entry("first") + "</g></photobook>"
                                  "<x><photobook id=\"PBSoftcover\"><g id=\"inner\">" + entry("second")
                                  + "</g></photobook></x></b>"),
            nullptr));
        QCOMPARE(m_controller->availableBindingImages()["PBSoftcover"]["inner"].keys(), QStringList{"second"});
        // The call succeeds although it changes nothing. A true result means that the document had
        // photo books, not that they were taken over.
        QVERIFY(m_controller->addNewPhotobookBindings(bindings("<g id=\"inner\">" + entry("third") + "</g>"), nullptr));
        QCOMPARE(m_controller->availableBindingImages()["PBSoftcover"]["inner"].keys(), QStringList{"second"});
    }

    // A document without photo books fails with 5201; the walk over the
    // packages goes on and hands out the last failure.
    void malformedDescriptions()
    {
        Error error;
        QVERIFY(!m_controller->addNewPhotobookBindings(XMLTree::treeWithData("<bookBindings/>"), &error));
        QCOMPARE(error.domain(), QStringLiteral("Lumaro"));
        QCOMPARE(error.code(), 5201);
        QCOMPARE(error.localizedDescription(), QStringLiteral("Could not load bindingXML"));
        QCOMPARE(error.localizedRecoverySuggestion(), QStringLiteral("Empty or malformed bookBindings.xml"));
        // Both the tree and the error pointer may be null: a null tree counts as a failure, and
        // the caller may decline the details.
        QVERIFY(!m_controller->addNewPhotobookBindings(nullptr, nullptr));

        // The folder is passed to the load explicitly, so this test can leave the main bundle path
        // alone.
        const QString root = m_dir->path() + QStringLiteral("/Resources");
        const auto package = [&root](const QString &name, const QByteArray &xml) {
            QDir().mkpath(root + u'/' + name);
            // A null byte array makes a package folder without a description, as for D, while an
            // empty one that is not null would write an empty file. The row "empty" in
            // scrambledDescriptions covers that second case.
            if (!xml.isNull())
                testsupport::writeFile(root + u'/' + name + QStringLiteral("/bookBindings.xml"), xml);
        };
        package(QStringLiteral("A.tms_pb"), "<bookBindings/>");
        package(QStringLiteral("sub/B.tms_pb"), "<b><photobook id=\"PBOther\"><g id=\"inner\">"
                                                    + entry("left", {}, "virtual:wings") + "</g></photobook></b>");
        package(QStringLiteral("C.tms_pb"), "not xml <");
        package(QStringLiteral("D.tms_pb"), QByteArray());
        Error last;
        // The load returns true although some packages failed, so a caller has to look at the
        // error as well. B shows that a bad package does not stop the walk and that a package in a
        // subfolder is found. Its picture is virtual, which lets it do without a picture file.
        QVERIFY(m_controller->loadBookBindingImagesFromBookPackagesWithError(&last, root));
        QCOMPARE(last.code(), 5201);
        QVERIFY(m_controller->availableBindingImages().contains(QStringLiteral("PBOther")));
    }

    // Descriptions may come scrambled. One that does not descramble fails
    // as a malformed one does; the other packages are used.
    void scrambledDescriptions_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("loads");
        // The description names an ordinary picture, but only the XML is written into the package.
        // The rows that load still expect the entry, so the picture is found outside the package
        // folder.
        const QByteArray xml = "<b><photobook id=\"PBSoftcover\"><g id=\"inner\">" + entry("left") + "</g></photobook></b>";
        // The rows scramble with the key the application itself is configured with. One row
        // appends an x to it, to get data that is well formed but belongs to another key.
        const QString key = LMConfiguration::shared()->generalKey();
        const QByteArray scrambled = LMFileCrypter::defaultEncrypter()->encryptedDataFromData(xml, key);
        QTest::newRow("plain") << xml << true;
        QTest::newRow("scrambled") << scrambled << true;
        QTest::newRow("scrambled with another key")
            << LMFileCrypter::defaultEncrypter()->encryptedDataFromData(xml, key + QStringLiteral("x")) << false;
        QTest::newRow("scrambled, cut short") << scrambled.left(scrambled.size() / 2) << false;
        QTest::newRow("scrambled gzip, damaged") << QByteArray("TMSK\x08\x08\0\0\0\0\0\x03not a gzip stream") << false;
        QTest::newRow("empty") << QByteArray("") << false;
    }
    void scrambledDescriptions()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, loads);
        const QString root = m_dir->path() + QStringLiteral("/Resources");
        testsupport::writeFile(root + QStringLiteral("/A.tms_pb/bookBindings.xml"), file);
        testsupport::writeFile(root + QStringLiteral("/B.tms_pb/bookBindings.xml"),
                               "<b><photobook id=\"PBOther\"><g id=\"inner\">" + entry("left", {}, "virtual:wings")
                                   + "</g></photobook></b>");
        Error error;
        QVERIFY(m_controller->loadBookBindingImagesFromBookPackagesWithError(&error, root));
        // The result stays true in each row because B loads; the error alone tells whether A
        // failed.
        QCOMPARE(error.isNull(), loads);
        if (!loads)
            QCOMPARE(error.code(), 5201);
        // value() returns an empty record for an unknown photo book, so the chain ends in a list
        // of size 0 and not in a crash when A failed.
        QCOMPARE(m_controller->availableBindingImages().value("PBSoftcover")["inner"]["left"].size(), loads ? 1 : 0);
        QCOMPARE(m_controller->availableBindingImages().value("PBOther")["inner"]["left"].size(), 1);
    }

    // A package picture that does not decode is skipped with its warning;
    // the package's other entries are used.
    void undecodablePackagePicture()
    {
        // The broken file starts with the PNG signature and goes on as text, so it exists and is
        // opened but cannot be decoded. The log uses the same "not found" wording for it as for a
        // missing file. The error stays null: a bad picture costs its entry, not the package.
        useBundle({{"PBOwn.tms_pb/bookBindings.xml",
                    "<b><photobook id=\"PBOwn\"><g id=\"inner\">" + entry("left", {}, "broken")
                        + entry("right", {}, "gutter") + "</g></photobook></b>"},
                   {"PBOwn.tms_pb/broken.png", QByteArray("\x89PNG\r\n\x1a\n not a picture at all")},
                   {"PBOwn.tms_pb/gutter.png", demoGutter()}});
        ConsoleCapture console;
        Error error;
        QVERIFY(m_controller->loadBookBindingImagesFromBookPackagesWithError(&error));
        QVERIFY2(error.isNull(), qPrintable(error.localizedRecoverySuggestion()));
        const QString log = console.text();
        QVERIFY2(log.contains("Book Binding Image at path") && log.contains("PBOwn.tms_pb/broken.png")
                     && log.contains("not found"),
                 qPrintable(log));
        const LMBindingImageGroup inner = m_controller->availableBindingImages()["PBOwn"]["inner"];
        // "left" had no other entry, so the key is absent from the group altogether; no empty list
        // is left behind for it.
        QCOMPARE(inner.keys(), QStringList{"right"});
        QVERIFY(!inner["right"].first()->image.isNull());
    }

    // Start-up loads the descriptions once a run and shows the last failure
    // in one alert; the packages that read are used.
    void loadedOnceAtStartUp()
    {
        // Two packages fail here, so a single alert proves that failures are collected over the
        // walk and not shown one by one.
        useBundle({{"A.tms_pb/bookBindings.xml", "<bookBindings/>"},
                   {"B.tms_pb/bookBindings.xml", "not xml <"},
                   {"PBOwn.tms_pb/bookBindings.xml",
                    "<b><photobook id=\"PBOwn\"><g id=\"inner\">" + entry("left", {}, "gutter") + "</g></photobook></b>"},
                   {"PBOwn.tms_pb/gutter.png", demoGutter()}});
        documentstest::ScriptedAlerts alerts;
        // This is a static call that works on the shared controller. No reset happens in between,
        // so m_controller is that same object and shows the result.
        BookBindingImagesController::loadBookBindingImagesOnce();
        QCOMPARE(alerts.shown.size(), 1);
        QCOMPARE(alerts.shown.first().title, QStringLiteral("Could not load bindingXML"));
        QCOMPARE(alerts.shown.first().message, QStringLiteral("Empty or malformed bookBindings.xml"));
        QCOMPARE(m_controller->availableBindingImages()["PBOwn"]["inner"]["left"].size(), 1);
        // A second call reads nothing and says nothing.
        m_controller->setAvailableBindingImages({});
        // The table was emptied by hand just before. Had this call read the packages again, PBOwn
        // would be back in it and the two failures would raise a second alert.
        BookBindingImagesController::loadBookBindingImagesOnce();
        QCOMPARE(alerts.shown.size(), 1);
        QVERIFY(m_controller->availableBindingImages().isEmpty());
    }

    // The demo edition's package loads without an error.
    void demoEditionLoads()
    {
        // No folder is given, so the packages come from the resources of the main bundle.
        Error error;
        QVERIFY(m_controller->loadBookBindingImagesFromBookPackagesWithError(&error));
        QVERIFY2(error.isNull(), qPrintable(error.localizedRecoverySuggestion()));
        const LMBindingImageRecord record = m_controller->availableBindingImages()["PBSoftcover"];
        QVERIFY(record["inner"].contains("left") && record["cover"].contains("outsidePrint_ff0000"));
    }

    // Which keys each ruleset finds for an element.
    void lookup_data()
    {
        QTest::addColumn<QString>("ruleset");
        QTest::addColumn<bool>("cover");
        QTest::addColumn<int>("position"); // 0: the page itself, -1: no element
        QTest::addColumn<bool>("oldStyle");
        QTest::addColumn<QStringList>("ids");
        // Positions are 1 for a left side, 2 for a right side and 4 for a double one, which gets
        // the keys of both halves. The ids are compared in order, so these lists also fix the
        // sequence in which a ruleset returns its pictures.
        const QString book = kLMBookBindingRulesetBook;
        const QString overlay = kLMBookBindingRulesetOverlayBook;
        QTest::newRow("book cover page") << book << true << 0 << false << QStringList{"cover.outsidePage"};
        QTest::newRow("book cover page old style") << book << true << 0 << true
                                                   << QStringList{"cover.outsidePage", "cover.outside"};
        QTest::newRow("book cover left") << book << true << 1 << false
                                         << QStringList{"cover.outside", "cover.outsidePrint", "cover.contentLeft"};
        QTest::newRow("book cover right") << book << true << 2 << false
                                          << QStringList{"cover.outside", "cover.outsidePrint", "cover.contentRight"};
        QTest::newRow("book cover double") << book << true << 4 << false
                                           << QStringList{"cover.outside", "cover.outsidePrint", "cover.contentLeft",
                                                          "cover.contentRight"};
        // Compare with the row before: in the old style "cover.outside" is missing from the side
        // and appears on the page instead, as "book cover page old style" shows. It is found in
        // one of the two places, so the cover picture does not turn up twice.
        QTest::newRow("book cover double old style") << book << true << 4 << true
                                                     << QStringList{"cover.outsidePrint", "cover.contentLeft",
                                                                    "cover.contentRight"};
        QTest::newRow("book inner left") << book << false << 1 << false << QStringList{"inner.left"};
        QTest::newRow("book inner right") << book << false << 2 << false << QStringList{"inner.right"};
        QTest::newRow("book inner double") << book << false << 4 << false << QStringList{"inner.left", "inner.right"};
        QTest::newRow("inside cover, no element") << QString(kLMBookBindingRulesetInsideCover) << false << -1 << false
                                                  << QStringList{"cover.inside", "cover.insideOverlay"};
        QTest::newRow("overlay cover page") << overlay << true << 0 << false << QStringList{"cover.outsidePageOverlay"};
        QTest::newRow("overlay cover page old style") << overlay << true << 0 << true
                                                      << QStringList{"cover.outsidePageOverlay", "cover.outsideOverlay"};
        // Overlay rows for inner pages mix both groups: an inner page also takes
        // "cover.innerOverlay", and inner sides take "cover.outsidePrintOverlay". Binding pictures
        // for the inside of a book therefore depend on the cover group too.
        QTest::newRow("overlay inner page") << overlay << false << 0 << false
                                            << QStringList{"inner.outsidePageOverlay", "cover.innerOverlay"};
        QTest::newRow("overlay cover left") << overlay << true << 1 << false
                                            << QStringList{"cover.outsideOverlay", "cover.outsidePrintOverlay",
                                                           "cover.contentLeftOverlay"};
        QTest::newRow("overlay cover right") << overlay << true << 2 << false
                                             << QStringList{"cover.outsideOverlay", "cover.outsidePrintOverlay",
                                                            "cover.contentRightOverlay"};
        QTest::newRow("overlay cover double") << overlay << true << 4 << false
                                              << QStringList{"cover.outsideOverlay", "cover.outsidePrintOverlay",
                                                             "cover.contentLeftOverlay", "cover.contentRightOverlay"};
        QTest::newRow("overlay inner left") << overlay << false << 1 << false
                                            << QStringList{"cover.outsidePrintOverlay", "inner.leftOverlay"};
        QTest::newRow("overlay inner right") << overlay << false << 2 << false
                                             << QStringList{"cover.outsidePrintOverlay", "inner.rightOverlay"};
        QTest::newRow("overlay inner double") << overlay << false << 4 << false
                                              << QStringList{"cover.outsidePrintOverlay", "inner.leftOverlay",
                                                             "inner.rightOverlay"};
        // The inside cover ruleset gives the same two keys for a cover page, an inner side and no
        // element at all, so its lookup must not read through the element.
        QTest::newRow("inside cover, cover") << QString(kLMBookBindingRulesetInsideCover) << true << 0 << false
                                             << QStringList{"cover.inside", "cover.insideOverlay"};
        QTest::newRow("inside cover, inner side") << QString(kLMBookBindingRulesetInsideCover) << false << 1 << false
                                                  << QStringList{"cover.inside", "cover.insideOverlay"};
        QTest::newRow("overlay cover, cover") << QString(kLMBookBindingRulesetOverlayCover) << true << 0 << false
                                              << QStringList{"cover.innerOverlay"};
    }
    void lookup()
    {
        QFETCH(QString, ruleset);
        QFETCH(bool, cover);
        QFETCH(int, position);
        QFETCH(bool, oldStyle);
        QFETCH(QStringList, ids);
        // One entry for every key the rulesets name.
        const QStringList coverIds{"outsidePage", "outside", "outsidePrint", "contentLeft", "contentRight",
                                   "outsidePageOverlay", "outsideOverlay", "outsidePrintOverlay", "innerOverlay",
                                   "contentLeftOverlay", "contentRightOverlay", "inside", "insideOverlay"};
        // With all keys present, a ruleset that asks for too much shows up as an extra id, not
        // just one that asks for too little. "outsidePageOverlay" is in both groups, and the
        // joined ids keep the two apart.
        const QStringList innerIds{"left", "right", "leftOverlay", "rightOverlay", "outsidePageOverlay"};
        QByteArray groups = "<g id=\"cover\">";
        for (const QString &id : coverIds)
            groups += entry(id.toUtf8());
        groups += "</g><g id=\"inner\">";
        for (const QString &id : innerIds)
            groups += entry(id.toUtf8());
        groups += "</g>";
        QVERIFY(m_controller->addNewPhotobookBindings(bindings(groups), nullptr));
        const BRBookPtr book = documentstest::demoBook(m_dir->path(), 0);
        // An old-style cover carries its background photo on the page itself (the demo's does).
        const BRDPageElementPtr bookCover = book->coverPageElement();
        // Brings the book's cover into the style the row asks for, in either direction: a photo
        // put on the page makes it old style, and taking children from the front until the style
        // changes undoes it. The check below stops the row if neither worked.
        if (oldStyle && !bookCover->isOldStyleCover())
            bookCover->insertChild(BRDPhotoElement::create(), 0);
        while (!oldStyle && bookCover->isOldStyleCover())
            bookCover->removeChildAtIndex(0);
        QCOMPARE(bookCover->isOldStyleCover(), oldStyle);
        FakeBindingView view(book.get());
        // The page is built the same way for both styles, so the difference has to reach the
        // lookup through the book behind the view.
        const BRDPageElementPtr page = pageWithSide(cover, position > 0 ? position : 0);
        // The element is a borrowed pointer into the page, which must stay alive until the lookup
        // is done. For position -1 the page is built as well, but null is passed.
        const BRDElement *element = position < 0 ? nullptr : position == 0 ? page.get() : page->childAtIndex(0).get();
        QCOMPARE(imageIds(m_controller->bindingImagesForElement(element, view, ruleset)), ids);
    }

    // The colour variant of a key first, else the plain key; the view filter
    // can leave an empty list, which still counts as found.
    void colourAndViewFilter()
    {
        // "outsidePrint" gets two entries, one for each named view, and the red variant gets one
        // for BookEditor. The demo book starts out with red selected, so the editor finds the
        // variant and does not add the plain picture to it.
        QVERIFY(m_controller->addNewPhotobookBindings(
            bindings("<g id=\"cover\">" + entry("outsidePrint", "view=\"BookEditor\"")
                     + entry("outsidePrint_ff0000", "view=\"BookEditor\"", "binding_spine_red")
                     + entry("outsidePrint", "view=\"BookPreview\"") + "</g>"),
            nullptr));
        const BRBookPtr book = documentstest::demoBook(m_dir->path(), 0);
        const BRDPageElementPtr page = pageWithSide(true, 4);
        const BRDElement *side = page->childAtIndex(0).get();
        FakeBindingView editor(book.get());
        QCOMPARE(imageIds(m_controller->bindingImagesForElement(side, editor, kLMBookBindingRulesetBook)),
                 QStringList{"cover.outsidePrint_ff0000"});
        // Selects blue, for which no "outsidePrint_0000ff" exists, so the same lookup now falls
        // back to the plain key. The book writes its colours with a leading $, while the key has
        // the bare digits after the underscore.
        for (const QVariant &colour : book->availableCoverBackgroundColors())
            if (colour.toMap().value(BRBook::CoverBackgroundColorHexColorAttributeName) == QLatin1String("$0000ff"))
                book->setSelectedCoverBackgroundColor(colour.toMap());
        QCOMPARE(imageIds(m_controller->bindingImagesForElement(side, editor, kLMBookBindingRulesetBook)),
                 QStringList{"cover.outsidePrint"});
        FakeBindingView preview(book.get(), QStringLiteral("BookPreview"), QStringLiteral("BRBookPreviewView"));
        QCOMPARE(imageIds(m_controller->bindingImagesForElement(side, preview, kLMBookBindingRulesetBook)),
                 QStringList{"cover.outsidePrint"});
        FakeBindingView plain(book.get(), QStringLiteral("Book"), QStringLiteral("LMBookPrintView"));
        const std::optional<LMBindingImageList> none = m_controller->bindingImagesForElement(side, plain,
                                                                                             kLMBookBindingRulesetBook);
        // A list that is present but empty means that the key exists and none of its entries suits
        // this view; no list at all means that no key was found. So hasBookBindingImageForElement
        // can say yes for a view in which the drawing below then returns false.
        QVERIFY(none && none->isEmpty());
        QVERIFY(m_controller->hasBookBindingImageForElement(side, plain));
        QImage target(100, 100, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&target);
        QVERIFY(!m_controller->drawBookBindingImageForElement(painter, side, plain, QRectF(0, 0, 80, 80), QRectF(),
                                                              QPainter::CompositionMode_SourceOver, 1.0));
    }

    // The lookup's warnings.
    void lookupWarnings()
    {
        const BRBookPtr book = documentstest::demoBook(m_dir->path(), 0);
        FakeBindingView view(book.get());
        const BRDPageElementPtr page = pageWithSide(false, 1);
        ConsoleCapture console;
        // The four calls fail at successive stages, and their order matters: an unknown ruleset,
        // then a product without descriptions, which works only before the cover group is added.
        // After that an inner page for which the ruleset has no key, and last a left side whose
        // key "inner.left" has no pictures. In all four cases the result is no list, not an empty
        // one.
        QVERIFY(!m_controller->bindingImagesForElement(page.get(), view, QStringLiteral("none")));
        QVERIFY(!m_controller->bindingImagesForElement(page.get(), view, kLMBookBindingRulesetBook));
        QVERIFY(m_controller->addNewPhotobookBindings(bindings("<g id=\"cover\">" + entry("spine") + "</g>"), nullptr));
        QVERIFY(!m_controller->bindingImagesForElement(page.get(), view, kLMBookBindingRulesetBook));
        QVERIFY(!m_controller->bindingImagesForElement(page->childAtIndex(0).get(), view, kLMBookBindingRulesetBook));
        const QString log = console.text();
        QVERIFY2(log.contains("ruleset 'none' is not initialized"), qPrintable(log));
        QVERIFY2(log.contains("No binding image info for product PBSoftcover"), qPrintable(log));
        QVERIFY2(log.contains("no binding keys found for BRDPageElement with ruleset kLMBookBindingRulesetBook for "
                              "PBSoftcover(inner) position: 0"),
                 qPrintable(log));
        QVERIFY2(log.contains("no binding images found for inner.left (pageKey: inner, position: 1) in "
                              "kLMBookBindingRulesetBook"),
                 qPrintable(log));
    }

private:
    // The demo package's gutter picture, read before the bundle moves.
    QByteArray demoGutter() const
    {
        return testsupport::readFile(qEnvironmentVariable("LUMARO_BUNDLE")
                                     + QStringLiteral("/Contents/Resources/PBSoftcover.tms_pb/binding_gutter.png"));
    }
    // Points the main bundle at one of our own whose resource folder holds
    // the files (path below the folder -> bytes); cleanup points it back.
    void useBundle(const QMap<QString, QByteArray> &files)
    {
        // The keys carry the package folder, so one map can describe several packages. The path is
        // switched after all files are written, and the caller starts the load afterwards.
        const QString bundle = m_dir->path() + QStringLiteral("/Own");
        for (auto it = files.begin(); it != files.end(); ++it)
            testsupport::writeFile(bundle + QStringLiteral("/Contents/Resources/") + it.key(), it.value());
        Bundle::setMainBundlePath(bundle);
    }

    std::unique_ptr<documentstest::DemoEdition> m_edition;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Borrowed from the shared instance, never deleted here. It is stale once cleanup has reset
    // the controller, until init fetches the new one.
    BookBindingImagesController *m_controller = nullptr;
};

// Makes the main function that runs the private slots, each with the rows of its _data slot if it
// has one. The class with Q_OBJECT is defined in this source file, so its generated moc code has
// to be included after it for the program to link.
QTEST_MAIN(tst_BookBindingDescriptions)
#include "tst_BookBindingDescriptions.moc"
