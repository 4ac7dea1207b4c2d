/*
 * Tests how LMResourceManager gets the layouts of a style package, either from its XML layout
 * files or from a binary cache next to them. Each row works in a package folder of its own, into
 * which the tests write small generated files before they ask for a manager. The cache is usually
 * made from a manager that has read XML, and where the source matters it holds other layout names
 * than the files, so the names tell which one was used. Other tests cover default layouts, the
 * merged automatic layouts and the decoding of cached items on first read.
 */
#include <QtTest>

#include <QTemporaryDir>

#include <thread>

#include "designer/BRDElement.h"
#include "designer/BRDXMLWriter.h"
#include "helpers/LMFileCrypter.h"
#include "layouts/LMResourceManager.h"
#include "layouts/LazyArray.h"
#include "support/LayoutCacheWriter.h"
#include "support/TestSupport.h"

namespace {

// One row of a generated file, filled in the order name, tag, frames, default mark: {"b", 4, 3,
// true} is a default layout with tag 4 and three frames. In the tests for defaults, tag 4 counts
// as double-sided, while 1 and 2 count as single.
struct Layout
{
    QString name;
    int tag = 2;
    int frames = 1;
    bool isDefault = false;
};

// A layout file: every layout a print_def with its frames, 100 x 50 mm and up.
QByteArray layoutFile(const QList<Layout> &layouts, const QString &root = QStringLiteral("pb_layouts"))
{
    QByteArray xml = "<?xml version=\"1.0\"?>\n<" + root.toUtf8() + ">\n";
    for (const Layout &layout : layouts) {
        // A default layout is marked by the mere presence of an attribute with an empty value.
        // Names go in as they are, so they must not contain characters that XML reserves.
        xml += QStringLiteral("<print_def name=\"%1\" tag=\"%2\" client_h_center=\"75\" client_h_size=\"150\" "
                              "client_v_center=\"105\" client_v_size=\"210\"%3>\n")
                   .arg(layout.name)
                   .arg(layout.tag)
                   .arg(layout.isDefault ? QStringLiteral(" is_default_layout=\"\"") : QString())
                   .toUtf8();
        // Frames differ only in width, 100, 110, 120 and so on at a height of 50. Each therefore
        // has its own ratio: frame 0 gives 2.0 and frame 1 gives 2.2.
        for (int k = 0; k < layout.frames; ++k)
            xml += QStringLiteral("<picture_def client_h_center=\"70\" client_h_size=\"%1\" client_v_center=\"100\" "
                                  "client_v_size=\"50\"></picture_def>\n")
                       .arg(100 + 10 * k)
                       .toUtf8();
        xml += "</print_def>\n";
    }
    return xml + "</" + root.toUtf8() + ">\n";
}

// Reads each item, and reading decodes a lazy item for good. Do not call this before a check of
// what is still archived.
QStringList namesOf(const std::shared_ptr<LazyArray> &layouts)
{
    QStringList names;
    // The null test is part of the loop condition, so a missing array gives an empty list, the
    // same as an array without items.
    for (int i = 0; layouts && i < layouts->count(); ++i)
        names << layouts->at(i)->attributeForKey(QStringLiteral("name")).toString();
    return names;
}

QString nameOf(const BRDElementPtr &layout)
{
    return layout ? layout->attributeForKey(QStringLiteral("name")).toString() : QStringLiteral("<none>");
}

} // namespace

// Lets a QList<Layout> be a column of test data and be fetched again. It has to stand at global
// scope, after the type and before the first use in a test.
Q_DECLARE_METATYPE(Layout)

class tst_LMResourceManager : public QObject
{
    Q_OBJECT

private slots:
    // Gives each test and data row a fresh package folder, so files of one row cannot be picked up
    // by the next and a manager cached by path cannot be handed over either.
    void init()
    {
        // The name joins the function and the row tag with blanks replaced: row "none marked" of
        // defaults becomes "defaultsnone_marked.tms_pb". Tests without data have no tag and use
        // the function name alone.
        m_package = m_dir.path() + u'/' + QString::fromLatin1(QTest::currentTestFunction())
            + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_') + QStringLiteral(".tms_pb");
        QDir().mkpath(m_package);
    }

    void automaticLayoutsPutHandmadeFirst_data()
    {
        QTest::addColumn<bool>("handmade");
        QTest::addColumn<bool>("quill");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("hand-made only") << true << false << QStringList{"h1", "h2"};
        // The hand-made layouts come first and the automatic ones follow in the same list, so q1
        // has index 2 here but index 0 without the hand-made file.
        QTest::newRow("both") << true << true << QStringList{"h1", "h2", "q1"};
        QTest::newRow("automatic only") << false << true << QStringList{"q1"};
    }
    void automaticLayoutsPutHandmadeFirst()
    {
        QFETCH(bool, handmade);
        QFETCH(bool, quill);
        QFETCH(QStringList, expected);
        if (handmade)
            write(LMResourceManager::HandmadeLayoutsFileName, layoutFile({{"h1", 1, 1}, {"h2", 2, 2}}));
        if (quill)
            write(LMResourceManager::QuillLayoutsFileName, layoutFile({{"q1", 4, 3}}));
        const auto manager = LMResourceManager::managerForPath(m_package);
        QCOMPARE(namesOf(manager->quillLayouts()), expected);
        // The hand-made file is merged into the automatic layouts and must not show up as a key of
        // its own.
        QVERIFY(!manager->keys().contains(LMResourceManager::HandmadeLayoutsFileName));
        const QVariantList values = manager->quillLayoutValues();
        QCOMPARE(values.size(), expected.size());
        // The last entry depends on the files present: with the automatic file it is q1 with tag 4
        // and three frames, otherwise h2 with tag 2 and two frames. Its index has to count across
        // both files.
        const QVariantMap last = values.last().toMap();
        QCOMPARE(last.value("layoutIndex").toUInt(), quint32(expected.size() - 1));
        QCOMPARE(last.value("photoElementCount").toInt(), quill ? 3 : 2);
        QCOMPARE(last.value("layoutTag").toInt(), quill ? 4 : 2);
        const QVariantList photos = last.value("photoElementsData").toList();
        QCOMPARE(photos.size(), quill ? 3 : 2);
        // The second frame is 110 wide and 50 high, so its ratio is 2.2. The first one would give
        // 2.0, which shows that the values follow the order of the frames.
        QCOMPARE(photos.at(1).toMap().value("quotient").toFloat(), 110.0f / 50.0f);
        QCOMPARE(photos.at(1).toMap().value("index").toInt(), 1);
    }

    void defaults_data()
    {
        QTest::addColumn<QList<Layout>>("layouts");
        QTest::addColumn<QString>("single");
        QTest::addColumn<QString>("doubleSided");
        // A mark beats the order in the file: a comes first but b is marked. The mark on c does
        // not compete with b, since each kind has its own default.
        QTest::newRow("two marked: the first wins")
            << QList<Layout>{{"a"}, {"b", 2, 1, true}, {"c", 4, 1, true}} << "b" << "c";
        // Without a mark the first layout of each kind is taken: a for single and b, the first
        // with tag 4, for double-sided.
        QTest::newRow("none marked") << QList<Layout>{{"a"}, {"b", 4}, {"c", 4}} << "a" << "b";
        // A double-sided default is never replaced by a single layout; with no tag 4 in the file
        // the result is null.
        QTest::newRow("no double-sided") << QList<Layout>{{"a", 1}, {"b", 2}} << "a" << "<none>";
    }
    void defaults()
    {
        QFETCH(QList<Layout>, layouts);
        QFETCH(QString, single);
        QFETCH(QString, doubleSided);
        write(LMResourceManager::LayoutsFileName, layoutFile(layouts));
        const auto manager = LMResourceManager::managerForPath(m_package);
        QCOMPARE(nameOf(manager->defaultLayout()), single);
        QCOMPARE(nameOf(manager->defaultDoubleLayout()), doubleSided);
    }

    void coverLayouts()
    {
        // Cover layouts have a file and a root element of their own. With only this file in the
        // package, the ordinary layouts are null and not an empty list.
        write(LMResourceManager::CoverLayoutsFileName,
              layoutFile({{"c1", 4}, {"c2", 4, 2, true}}, QStringLiteral("pb_cover_layouts")));
        const auto manager = LMResourceManager::managerForPath(m_package);
        QCOMPARE(namesOf(manager->coverLayouts()), (QStringList{"c1", "c2"}));
        QCOMPARE(nameOf(manager->defaultCoverLayout()), QStringLiteral("c2"));
        QVERIFY(!manager->layouts());
    }

    void emptyCoverLayoutsGiveNoDefault()
    {
        // The file is there and readable but holds no layout, which differs from a missing file:
        // asking for the default gives null and logs a message with the file's name.
        write(LMResourceManager::CoverLayoutsFileName, "<pb_cover_layouts/>");
        const auto manager = LMResourceManager::managerForPath(m_package);
        ConsoleCapture console;
        QVERIFY(!manager->defaultCoverLayout());
        QVERIFY(console.text().contains(QStringLiteral("can not supply default layout for CoverLayouts.pbl")));
    }

    void packageWithoutLayoutFiles()
    {
        const auto manager = LMResourceManager::managerForPath(m_package);
        QVERIFY(manager->keys().isEmpty());
        QVERIFY(!manager->defaultLayout());
        // Even a manager that found nothing to read reports the current version.
        QCOMPARE(manager->version(), LMResourceManager::CurrentVersion);
    }

    void oneManagerPerFolder()
    {
        const auto first = LMResourceManager::cachedManagerForPath(m_package);
        // The cached call returns the same object for the same folder, while managerForPath builds
        // a new one on each call. Tests that change files between two reads therefore use the
        // latter.
        QCOMPARE(LMResourceManager::cachedManagerForPath(m_package), first);
        QVERIFY(LMResourceManager::managerForPath(m_package) != first);
    }

    // The cache holds other layouts than the files, so the test sees which was read.
    void cacheVersions_data()
    {
        QTest::addColumn<qint32>("version");
        QTest::addColumn<bool>("fromCache");
        QTest::newRow("current") << 1200 << true;
        // Versions from 1200 up are still read at 1250, but 1300 is refused, as are 1199 and 0. A
        // refused cache is not an error; the layouts then come from the files.
        QTest::newRow("newer, compatible") << 1250 << true;
        QTest::newRow("older") << 1199 << false;
        QTest::newRow("too new") << 1300 << false;
        QTest::newRow("before managers") << 0 << false;
    }
    void cacheVersions()
    {
        QFETCH(qint32, version);
        QFETCH(bool, fromCache);
        writeCacheOfOtherLayouts(version);
        const auto manager = LMResourceManager::managerForPath(m_package);
        const QStringList expected = fromCache ? QStringList{"cached1", "cached2"} : QStringList{"file"};
        QCOMPARE(namesOf(manager->layouts()), expected);
    }

    void damagedCacheFallsBack_data()
    {
        QTest::addColumn<QByteArray>("content");
        // Data functions run before init, so m_package is not set up for the row yet. The good
        // content therefore comes from a manager with a folder of its own.
        const QByteArray good = layoutcachewriter::plainContent(*otherManager());
        QTest::newRow("not compressed") << good;
        QTest::newRow("garbage") << QByteArray("\x78\x9c garbage that is no stream", 27);
        // This row cuts the compressed bytes, so inflating fails. The next one cuts the content
        // before compressing, so inflating works and the reader itself must notice the early end.
        QTest::newRow("truncated stream") << cryptography::deflate(good).left(40);
        QTest::newRow("truncated content") << cryptography::deflate(good.left(good.size() - 9));
        // A single byte after otherwise good content is enough to reject the cache, so the reader
        // must end exactly at the end of the data.
        QTest::newRow("trailing bytes") << cryptography::deflate(good + "x");
        QByteArray hugeCount = good;
        // Overwrites the four bytes at offset 4 with 2147483647, the largest signed 32-bit number.
        // The reader must check such a count against the data that is left before it relies on it.
        hugeCount.replace(4, 4, QByteArray("\x7f\xff\xff\xff", 4));
        QTest::newRow("key count beyond the data") << cryptography::deflate(hugeCount);
        // Larger than the cap once inflated, small on disk.
        QTest::newRow("inflates beyond the cap")
            << cryptography::deflate(good + QByteArray(layoutcache::MaximumInflatedSize, '\0'));
    }
    void damagedCacheFallsBack()
    {
        QFETCH(QByteArray, content);
        write(LMResourceManager::LayoutsFileName, layoutFile({{"file"}}));
        write(LMResourceManager::FrozenDataFileName, content);
        const auto manager = LMResourceManager::managerForPath(m_package);
        // The cache would give "cached1" and "cached2", so the single name "file" proves that
        // nothing of the damaged content was kept.
        QCOMPARE(namesOf(manager->layouts()), QStringList{"file"});
    }

    void cacheGivesWhatCompilingGives()
    {
        write(LMResourceManager::LayoutsFileName, layoutFile({{"a", 1, 2}, {"b", 4, 3, true}}));
        write(LMResourceManager::CoverLayoutsFileName, layoutFile({{"c", 4, 2}}, QStringLiteral("pb_cover_layouts")));
        write(LMResourceManager::HandmadeLayoutsFileName, layoutFile({{"h", 2, 1}}));
        write(LMResourceManager::QuillLayoutsFileName, layoutFile({{"q1", 1, 1}, {"q2", 4, 4}}));
        // Made before the cache file exists, so these layouts can only stem from the XML files.
        // They serve both as the source of the cache and as the expected values.
        const auto compiled = LMResourceManager::managerForPath(m_package, false);
        write(LMResourceManager::FrozenDataFileName, layoutcachewriter::fileContent(*compiled));
        const auto cached = LMResourceManager::managerForPath(m_package);
        QCOMPARE(cached->keys().size(), compiled->keys().size());
        for (const QString &key : compiled->keys()) {
            QCOMPARE(cached->layoutValuesForKey(key), compiled->layoutValuesForKey(key));
            QCOMPARE(cached->defaultIndexForKey(LMResourceManager::DefaultLayoutIndex, key),
                     compiled->defaultIndexForKey(LMResourceManager::DefaultLayoutIndex, key));
            QCOMPARE(namesOf(cached->layoutsForKey(key)), namesOf(compiled->layoutsForKey(key)));
        }
        // The two managers hold different element objects, so the trees are compared as XML text.
        const QString firstLayout = BRDXMLWriter::xmlTreeString(*compiled->layouts()->at(0), true);
        QCOMPARE(BRDXMLWriter::xmlTreeString(*cached->layouts()->at(0), true), firstLayout);
    }

    void automaticLayoutsDecodeOnceOnFirstRead()
    {
        write(LMResourceManager::LayoutsFileName, layoutFile({{"a"}}));
        write(LMResourceManager::QuillLayoutsFileName, layoutFile({{"q1"}, {"q2"}, {"q3"}}));
        write(LMResourceManager::FrozenDataFileName,
              layoutcachewriter::fileContent(*LMResourceManager::managerForPath(m_package, false)));
        const auto manager = LMResourceManager::managerForPath(m_package);
        const std::shared_ptr<LazyArray> quill = manager->quillLayouts();
        // Ordinary layouts are ready as soon as the cache is loaded; only the automatic ones stay
        // archived until someone reads them.
        QVERIFY(!manager->layouts()->isArchived(0));
        for (int i = 0; i < 3; ++i)
            QVERIFY(quill->isArchived(i));
        // Reading item 1 decodes that item alone, leaving 0 and 2 archived. A second read returns
        // the same element, so callers may compare layouts by pointer.
        const BRDElementPtr second = quill->at(1);
        QCOMPARE(nameOf(second), QStringLiteral("q2"));
        QVERIFY(quill->isArchived(0));
        QVERIFY(!quill->isArchived(1));
        QVERIFY(quill->isArchived(2));
        QCOMPARE(quill->at(1), second);
    }

    void lazyItemsDecodeOnceAcrossThreads()
    {
        write(LMResourceManager::QuillLayoutsFileName, layoutFile({{"q1"}, {"q2"}}));
        write(LMResourceManager::FrozenDataFileName,
              layoutcachewriter::fileContent(*LMResourceManager::managerForPath(m_package, false)));
        // The manager is a temporary that is gone after this line, so the array must be usable
        // without it.
        const auto quill = LMResourceManager::managerForPath(m_package)->quillLayouts();
        BRDElementPtr fromWorker;
        // Both threads may ask for item 0 at the same moment and must receive the same element.
        // The lambda holds references to local variables, and the join comes before fromWorker is
        // read, so there is no race on that variable.
        std::thread worker([&] { fromWorker = quill->at(0); });
        const BRDElementPtr fromMain = quill->at(0);
        worker.join();
        QCOMPARE(fromWorker, fromMain);
    }

private:
    // A failed check here marks the test as failed but only leaves this helper; the calling test
    // runs on to its next line.
    void write(const QString &name, const QByteArray &content)
    {
        QVERIFY(testsupport::writeFile(m_package + u'/' + name, content));
    }

    // Builds a manager for a second folder whose layout names occur in no other file, so a cache
    // made from it can be recognised by "cached1" and "cached2".
    std::shared_ptr<LMResourceManager> otherManager()
    {
        const QString other = m_dir.path() + QStringLiteral("/other.tms_pb");
        QDir().mkpath(other);
        testsupport::writeFile(other + u'/' + LMResourceManager::LayoutsFileName,
                               layoutFile({{"cached1"}, {"cached2", 4}}));
        return LMResourceManager::managerForPath(other, false);
    }

    // Puts both sources into the package: an XML file with the layout "file" and a cache with
    // different names that carries the given version.
    void writeCacheOfOtherLayouts(qint32 version)
    {
        write(LMResourceManager::LayoutsFileName, layoutFile({{"file"}}));
        write(LMResourceManager::FrozenDataFileName, layoutcachewriter::fileContent(*otherManager(), {}, version));
    }

    // One temporary folder serves the whole run and is removed with the test object. The package
    // folders of the single rows lie inside it.
    QTemporaryDir m_dir;
    QString m_package;
};

QTEST_MAIN(tst_LMResourceManager)
#include "tst_LMResourceManager.moc"
