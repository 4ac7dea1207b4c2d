// The DODI protocol's configuration, key accounts, catalogue set-up and list caches.
#include "DODIProtocolTestSupport.h"

#include "protocols/dodi/BRXTCIData.h"
#include "protocols/dodi/DODICore.h"

#include "core/BRPreferences.h"
#include "helpers/LMLog.h"
#include "helpers/XMLTree.h"
#include "model/product/BRProduct.h"
#include "platform/Error.h"

#include <QtTest>

using namespace dodiprotocoltest;

namespace {

// Each pair holds a list of groups joined by "|" and the key account they share. The order counts:
// the update tests expect 1001 to be asked before 1002, and one test uses only the first pair.
const QList<QPair<QString, QString>> kDemoAccounts{{QStringLiteral("Prints|Poster"), QStringLiteral("1001")},
                                                   {QStringLiteral("Calendars"), QStringLiteral("1002")}};

// Returns the new node rather than the parent, so calls can be nested to build a path from the top
// down. Without a parent the node stands alone, as the root does.
BRProductPtr node(const QString &id, const BRProductPtr &parent = nullptr)
{
    BRProductPtr product = BRProduct::create();
    product->setAttribute(BRProduct::IDKey, id);
    if (parent)
        parent->addChild(product);
    return product;
}

// root: Prints (10x15, 13x18), Books (Soft: no article), Extras (Mug: no "xchg").
BRProductPtr catalogue()
{
    const BRProductPtr root = node(QStringLiteral("root"));
    const BRProductPtr prints = node(QStringLiteral("Prints"), root);
    // The inner call makes the format and the outer one hangs the paper type below it, giving
    // Prints.10x15.glossy.
    node(QStringLiteral("glossy"), node(QStringLiteral("10x15"), prints));
    node(QStringLiteral("13x18"), prints);
    node(QStringLiteral("Soft"), node(QStringLiteral("Books"), root));
    node(QStringLiteral("Mug"), node(QStringLiteral("Extras"), root));
    return root;
}

// Each element stands for one case: an id given twice, nested paper and cut details, a plain
// entry, an entry of another type, an article that kArticles lacks, and a product the catalogue
// lacks. Books.Soft appears under both types, so reading the "korb" element by mistake could not
// go unnoticed.
const QString kExchanges = QStringLiteral(
    "<xchg type=\"dodi\" id=\"Prints.10x15\" formatid=\"OLD\" note=\"first\"/>"
    "<xchg type=\"dodi\" id=\"Prints.10x15\" formatid=\"F10x15\" note=\"second\"><format><paper type=\"glossy\" finish=\"high\"/><cut mode=\"fit\"/></format></xchg>"
    "<xchg type=\"dodi\" id=\"Prints.13x18\" formatid=\"F13x18\"/>"
    "<xchg type=\"korb\" id=\"Books.Soft\" formatid=\"FBOOK\"/>"
    "<xchg type=\"dodi\" id=\"Books.Soft\" formatid=\"NOARTICLE\"/>"
    "<xchg type=\"dodi\" id=\"Nowhere.Else\" formatid=\"F10x15\"/>");

// The articles are joined to the catalogue through format_id, which has to equal the formatid of
// an exchange element. F10x15 has a size and a price, F13x18 only a price, and FBOOK neither.
// NOARTICLE is left out on purpose, as the exchange list refers to it.
const QByteArray kArticles = "<content><article format_id=\"F10x15\"><size dots_per_mm=\"12\" width=\"102\" height=\"152\"/>"
                             "<prices><price delivery_type=\"0\" input_source=\"0\" discount_level=\"0\" art_id=\"101\" price=\"19\"/></prices></article>"
                             "<article format_id=\"F13x18\"><prices><price delivery_type=\"0\" input_source=\"0\" discount_level=\"0\" art_id=\"102\" price=\"39\"/></prices></article>"
                             "<article format_id=\"FBOOK\"/></content>";

} // namespace

// Tests the protocol from its configuration file up to the cached price lists. Each test builds a
// LabEdition under its own name, writes the configuration and lists it needs, and only then loads
// a DODIProtocol. Tests that need faults or changed lists set switches on the shared fake lab
// under the same name, which keeps the rows apart.
class tst_DODIProtocol : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void readsConfiguration();
    void missingOrderLanguageIsWarned_data();
    void missingOrderLanguageIsWarned();
    void missingConfiguration_data();
    void missingConfiguration();
    void groupsAndKeyAccounts_data();
    void groupsAndKeyAccounts();
    void sessionsNeedAWholeGroupList();
    void setupAttachesAndCrops_data();
    void setupAttachesAndCrops();
    void demoCataloguePricesWithoutLab();
    void performUpdate_data();
    void performUpdate();
    void unusableListKeepsCache_data();
    void unusableListKeepsCache();
    void updateAvailableFollowsCacheAge_data();
    void updateAvailableFollowsCacheAge();

private:
    std::unique_ptr<LabEdition> edition(const QVariantMap &infoKeys = {});
    // Set by init() for every row. The edition and the calls to the fake lab must use the same
    // name, or switches and records would belong to another lab.
    QString m_name;
};

void tst_DODIProtocol::initTestCase()
{
    // A failure here makes Qt Test skip the whole class, so no test runs into a lab that isn't
    // there.
    QVERIFY2(FakeLab::shared().isRunning(), "the fake lab did not start");
}

void tst_DODIProtocol::init()
{
    // The replacement applies to the row's tag alone, since the member call binds before the plus
    // sign. "a price changed" becomes "a-price-changed" and is put behind the function's name. A
    // test without rows has no tag and adds nothing.
    m_name = FakeLab::uniqueName(QString::fromUtf8(QTest::currentTestFunction()) + QString::fromUtf8(QTest::currentDataTag())
                                       .replace(QRegularExpression("[^A-Za-z0-9]"), "-"));
}

void tst_DODIProtocol::cleanup()
{
    // Some tests change the level of the shared logger, so it is given up after every row instead
    // of being passed on to the next.
    LMLog::releaseSharedLogger();
}

// The caller has to hold the result for as long as its protocol works, since the edition carries
// the resources and caches used by the test.
std::unique_ptr<LabEdition> tst_DODIProtocol::edition(const QVariantMap &infoKeys)
{
    return std::make_unique<LabEdition>(m_name, infoKeys);
}

void tst_DODIProtocol::readsConfiguration()
{
    const auto lab = edition();
    lab->writeConfiguration({{"Prints|Poster", "K1"}, {"Books", "K2"}, {"Other", "K3"}, {"Books", "K4"}}, kExchanges);
    DODIProtocol protocol;
    // A value that the configuration must replace: after loading, the interval is expected to be
    // 3600 seconds, so 5 can't pass by accident.
    protocol.setUpdateTimeInterval(5);
    Error error;
    // Warnings have to get through, because the message about plain http is looked for in the
    // console text below.
    LMLog::sharedLogger()->setLogLevel(LMLog::Warn);
    ConsoleCapture console;
    protocol.loadProtocolConfiguration(&error);
    QVERIFY(error.isNull());
    // The fake lab's plain address: the start-up says what that means.
    const QString said = console.text();
    // RemovePath cuts the controller's URL down to scheme, host and port, which is the form the
    // message uses.
    QVERIFY2(said.contains(QStringLiteral("names its DODI lab at %1 over plain http")
                               .arg(QUrl(lab->controllerURL()).toString(QUrl::RemovePath))),
             qPrintable(said));
    // Document order; a repeated group list keeps its place with the later id.
    QCOMPARE(protocol.keyAccounts(), (QList<QPair<QString, QString>>{{"Prints|Poster", "K1"}, {"Books", "K4"}, {"Other", "K3"}}));
    QCOMPARE(protocol.masterKeyAccount(), QString("M"));
    QCOMPARE(protocol.controllerURL(), lab->controllerURL());
    // Protocol and core each keep the controller's URL, and loading has to set both.
    QCOMPARE(protocol.core().controllerURL(), lab->controllerURL());
    QVERIFY(protocol.core().documentTypeDefinitionURL().endsWith("/dodi2.0/dtd"));
    // Until a session is opened for a group, the core works with the master key account.
    QCOMPARE(protocol.core().keyAccount(), QString("M"));
    QCOMPARE(protocol.updateTimeInterval(), 3600.0);
    // Only "dodi" elements; the later of two equal ids wins.
    QCOMPARE(protocol.articleMap().keys(), (QStringList{"Books.Soft", "Nowhere.Else", "Prints.10x15", "Prints.13x18"}));
    // The record is flat: formatid becomes "id", and the nested paper and cut elements become
    // "paper_type", "paper_finish" and "cut_mode". The element's own attributes are kept in a map
    // of their own, whose key is spelled exactly as here and can't be corrected on one side only.
    const QVariantMap record = protocol.articleMap().value("Prints.10x15");
    QCOMPARE(record.value("id").toString(), QString("F10x15"));
    QCOMPARE(record.value("node_attribues").toMap().value("note").toString(), QString("second"));
    QCOMPARE(record.value("paper_type").toString(), QString("glossy"));
    QCOMPARE(record.value("paper_finish").toString(), QString("high"));
    QCOMPARE(record.value("cut_mode").toString(), QString("fit"));
    // Loading also leaves an input source in the attributes, without a call from the test.
    QCOMPARE(protocol.attributes()->value(DODIInputSource).toString(), QString("0"));
}

void tst_DODIProtocol::missingOrderLanguageIsWarned_data()
{
    QTest::addColumn<QVariantMap>("infoKeys");
    QTest::addColumn<bool>("warned");
    QTest::newRow("edition names the language") << QVariantMap{{"LMVorirAzaLanguage", "de_DE"}} << false;
    QTest::newRow("edition names none") << QVariantMap() << true;
}

// Books and calendars would go out without the language of their texts.
void tst_DODIProtocol::missingOrderLanguageIsWarned()
{
    QFETCH(QVariantMap, infoKeys);
    QFETCH(bool, warned);
    const auto lab = edition(infoKeys);
    lab->writeConfiguration(kDemoAccounts, kExchanges);
    // Both the capture and the log level must be in place before the configuration is loaded, as
    // the warning is given during loading.
    ConsoleCapture console;
    LMLog::sharedLogger()->setLogLevel(LMLog::Warn);
    DODIProtocol protocol;
    Error error;
    protocol.loadProtocolConfiguration(&error);
    QVERIFY(error.isNull());
    const QString output = console.text();
    // The name of the missing key is what identifies the warning. For the first row to hold, no
    // other message may mention that name.
    QCOMPARE(output.contains(QStringLiteral("LMVorirAzaLanguage")), warned);
}

void tst_DODIProtocol::missingConfiguration_data()
{
    QTest::addColumn<QByteArray>("file");
    // An empty array means that no file is written at all, so this row tests a file that doesn't
    // exist rather than an empty one.
    QTest::newRow("missing") << QByteArray();
    QTest::newRow("malformed") << QByteArray("<xchgdef><protocol_config");
    QTest::newRow("another root") << QByteArray("<korbdef/>");
}

void tst_DODIProtocol::missingConfiguration()
{
    QFETCH(QByteArray, file);
    const auto lab = edition();
    if (!file.isEmpty())
        lab->writeResource("xchg.xml", file);
    DODIProtocol protocol;
    Error error;
    protocol.loadProtocolConfiguration(&error);
    // All three rows expect the same error. A file that can't be parsed or has another root
    // element is reported just like one that is absent.
    QCOMPARE(error.domain(), QString("Lumaro"));
    QCOMPARE(error.code(), 8765);
    QCOMPARE(error.localizedDescription(), QString("Could not load protocol configuration"));
    QCOMPARE(error.localizedRecoverySuggestion(), QString("File xchg.xml is missing in bundle. Please check your installation."));
    QVERIFY(protocol.keyAccounts().isEmpty());
    // Without key accounts the lists count as outdated.
    QVERIFY(protocol.updateAvailable(nullptr));
}

void tst_DODIProtocol::groupsAndKeyAccounts_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("keyAccount");
    // A variant, so that an invalid value can stand for "no list at all", which differs from a
    // list with one group.
    QTest::addColumn<QVariant>("mixable");
    QTest::newRow("Poster shares with Prints") << "Poster" << "K1" << QVariant(QStringList{"Prints", "Poster"});
    QTest::newRow("Prints") << "Prints" << "K1" << QVariant(QStringList{"Prints", "Poster"});
    QTest::newRow("Books") << "Books" << "K2" << QVariant(QStringList{"Books"});
    // A group outside the configuration may still be mixed with itself, but has an empty key
    // account.
    QTest::newRow("unlisted group stays alone") << "Mugs" << QString() << QVariant(QStringList{"Mugs"});
    // A null group gets no list at all, not even an empty one.
    QTest::newRow("no group") << QString() << QString() << QVariant();
}

void tst_DODIProtocol::groupsAndKeyAccounts()
{
    QFETCH(QString, group);
    QFETCH(QString, keyAccount);
    QFETCH(QVariant, mixable);
    const auto lab = edition();
    lab->writeConfiguration({{"Prints|Poster", "K1"}, {"Books", "K2"}}, {});
    DODIProtocol protocol;
    protocol.loadProtocolConfiguration(nullptr);
    // The row without a group checks only canMixGroup(). The test is for a null string, which is
    // what that row supplies.
    if (!group.isNull())
        QCOMPARE(protocol.keyAccountForGroup(group), keyAccount);
    const std::optional<QStringList> groups = protocol.canMixGroup(group);
    QCOMPARE(groups.has_value(), mixable.isValid());
    // The optional may be dereferenced only when it holds a list; the comparison above has already
    // settled whether it should.
    if (groups)
        QCOMPARE(*groups, mixable.toStringList());
}

void tst_DODIProtocol::sessionsNeedAWholeGroupList()
{
    const auto lab = edition();
    lab->writeConfiguration({{"Prints|Poster", "K1"}, {"Books", "K2"}}, {});
    DODIProtocol protocol;
    protocol.loadProtocolConfiguration(nullptr);
    // "Prints" is only part of a group list: no key account for a session.
    Error error;
    // keyAccountForGroup() finds an account for a single member of a list, but a session wants the
    // list's full text as configured. "Prints" fails while "Books", a list of one, succeeds.
    protocol.createSessionForProductsGroup("Prints", &error);
    QCOMPARE(error.domain(), TMSErrorDomain);
    QCOMPARE(error.code(), -101);
    QCOMPARE(protocol.core().keyAccount(), QString("M"));
    // The refusal comes before any request is sent: the lab has recorded nothing, and the core's
    // key account is unchanged.
    QVERIFY(FakeLab::shared().records(m_name).isEmpty());

    // The error of the refused call is cleared, so that the check below speaks only of the second
    // call.
    error = Error();
    protocol.createSessionForProductsGroup("Books", &error);
    QVERIFY2(error.isNull(), qPrintable(QString::number(error.code())));
    QCOMPARE(protocol.core().keyAccount(), QString("K2"));
    // The lab ends its session id with the key account, so this shows which account the request
    // really carried.
    QVERIFY(protocol.core().sessionID().endsWith("-K2"));
}

void tst_DODIProtocol::setupAttachesAndCrops_data()
{
    QTest::addColumn<bool>("keepAll");
    QTest::newRow("crops") << false;
    QTest::newRow("dontIgnoreProductsWithoutProtocolData") << true;
}

void tst_DODIProtocol::setupAttachesAndCrops()
{
    QFETCH(bool, keepAll);
    const auto lab = edition(keepAll ? QVariantMap{{"dontIgnoreProductsWithoutProtocolData", true}} : QVariantMap());
    lab->writeConfiguration({{"Prints", "K1"}, {"Books", "K2"}}, kExchanges);
    // Lists are found by their file name, "al" or "tl" followed by the key account. Only K1 gets
    // files here, and K2 is left without lists on purpose.
    lab->writeResource("alK1.xml", kArticles);
    lab->writeResource("tlK1.xml", "<content><transfers/><homog_min level=\"1\">10</homog_min></content>");
    DODIProtocol protocol;
    protocol.loadProtocolConfiguration(nullptr);
    const BRProductPtr root = catalogue();
    Error error;
    // Missing lists for one key account don't count as a failure: the result is 0 and the error
    // stays null, although K2 has none.
    QCOMPARE(protocol.setupProducts(root, &error), 0);
    QVERIFY(error.isNull());

    // Paths work with or without the root's own id. This one starts below the root, those further
    // down start with "root".
    const BRProductPtr print = root->childForProductIDPath("Prints.10x15");
    // The cast gives a null pointer if the product carries another kind of protocol data, hence
    // the check before its first use.
    const auto data = std::dynamic_pointer_cast<BRXTCIData>(print->protocolData());
    QVERIFY(data);
    QCOMPARE(data->product(), print);
    // The id leads from the product to its article: the later exchange element for Prints.10x15
    // names F10x15, and the article of that format supplies the size of 102 by 152.
    QCOMPARE(data->parameters().value("id").toString(), QString("F10x15"));
    QCOMPARE(data->pictureSize(), QSizeF(102, 152));
    QCOMPARE(data->numberOfPrices(), 2);
    // The list gives the price in hundredths: 19 becomes 0.19.
    QCOMPARE(data->defaultPriceForExclusivlyOrderedProductOfQuantity(1), 0.19f);
    // The paper types below share the format's data.
    QCOMPARE(root->childForProductIDPath("Prints.10x15.glossy")->protocolData(), print->protocolData());
    // Has an exchange element of its own, so its data belongs to it and isn't taken from a parent.
    QVERIFY(root->childForProductIDPath("Prints.13x18")->hasOwnProtocolData());

    // Books.Soft names an article K2's missing lists lack; Extras.Mug has no "xchg".
    QCOMPARE(root->childForProductIDPath("root.Books") != nullptr, keepAll);
    QCOMPARE(root->childForProductIDPath("root.Extras") != nullptr, keepAll);
    // Prints has lab data and stays in both rows, so cropping takes only the branches without any.
    QVERIFY(root->childForProductIDPath("root.Prints"));
}

void tst_DODIProtocol::demoCataloguePricesWithoutLab()
{
    // The demo's own configuration and lists, as the application starts it.
    const auto lab = edition();
    for (const QString &file : QDir(demoResources()).entryList({"*.xml"}, QDir::Files))
        lab->writeResource(file, testsupport::readFile(demoResources() + u'/' + file));
    Error error;
    // The catalogue is read from the edition's copies, so the files must have been copied before
    // this.
    const BRProductPtr root = BRProduct::productWithContentsOfFile(lab->edition.resources() + "/products.xml",
                                                                    lab->edition.resources() + "/productinfo.xml", &error);
    QVERIFY(root);
    QStringList before;
    // A std::function, because the lambda calls itself by name and needs a variable to capture. It
    // adds to the list in tree order, parents before their children.
    std::function<void(const BRProductPtr &)> collect = [&](const BRProductPtr &node) {
        before << node->productIDPath();
        for (const BRProductPtr &child : node->children())
            collect(child);
    };
    collect(root);
    DODIProtocol protocol;
    protocol.loadProtocolConfiguration(&error);
    QVERIFY(error.isNull());
    protocol.setupProducts(root, &error);
    QCOMPARE(protocol.keyAccounts().size(), 6);
    // Every product has lab data, so nothing is cropped.
    const QStringList expected = before;
    // collect() only appends, so the first listing is copied away and the list emptied before the
    // tree is walked a second time.
    before.clear();
    collect(root);
    QCOMPARE(before, expected);
    QCOMPARE(root->childForProductIDPath("Prints.10x15")->protocolData()->defaultPriceForExclusivlyOrderedProductOfQuantity(1), 0.19f);
    // The same product at two quantities shows the price falling with the number ordered: 0.19 for
    // one print, 0.15 each for a hundred.
    QCOMPARE(root->childForProductIDPath("Prints.10x15")->protocolData()->defaultPriceForExclusivlyOrderedProductOfQuantity(100), 0.15f);
    QCOMPARE(root->childForProductIDPath("PhotoBooks.Softcover.A4Landscape48")->protocolData()->defaultPriceForExclusivlyOrderedProductOfQuantity(1), 34.99f);
    QCOMPARE(root->childForProductIDPath("Calendars.WallCalendar")->protocolData()->defaultPriceForExclusivlyOrderedProductOfQuantity(1), 24.95f);
}

void tst_DODIProtocol::performUpdate_data()
{
    QTest::addColumn<QVariantMap>("switches");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("written");
    // Unchanged lists leave no files behind: the cache is written only when the lab's list
    // differs.
    QTest::newRow("nothing changed") << QVariantMap() << 0 << QStringList();
    QTest::newRow("a price changed") << QVariantMap{{"dodi_price_change", true}} << 2 << QStringList{"al1001.xml", "al1002.xml"};
    QTest::newRow("a transfer changed") << QVariantMap{{"dodi_transfer_change", true}} << 3 << QStringList{"tl1001.xml", "tl1002.xml"};
    // The result isn't a sum. A changed transfer list gives 3 whether or not prices changed as
    // well, and prices alone give 2.
    QTest::newRow("both changed") << QVariantMap{{"dodi_transfer_change", true}, {"dodi_price_change", true}} << 3
                                  << QStringList{"al1001.xml", "al1002.xml", "tl1001.xml", "tl1002.xml"};
    // A failure at the first key account ends the run: 1002 isn't updated either, although its
    // prices changed too.
    QTest::newRow("first key account fails") << QVariantMap{{"dodi_price_change", true}, {"dodi_list_error", QVariantList{"1001"}}}
                                             << 0 << QStringList();
    // What was fetched before the failure is kept and counts: al1001.xml is in the cache and the
    // result is still 2.
    QTest::newRow("later key account fails") << QVariantMap{{"dodi_price_change", true}, {"dodi_list_error", QVariantList{"1002"}}}
                                             << 2 << QStringList{"al1001.xml"};
}

void tst_DODIProtocol::performUpdate()
{
    QFETCH(QVariantMap, switches);
    QFETCH(int, result);
    QFETCH(QStringList, written);
    const auto lab = edition();
    lab->writeConfiguration(kDemoAccounts, {});
    // These lists are what the protocol compares the lab's answers with, as the cache is still
    // empty.
    lab->copyDemoLists({"1001", "1002"});
    QVERIFY(FakeLab::shared().setSwitches(m_name, switches));
    DODIProtocol protocol;
    protocol.loadProtocolConfiguration(nullptr);
    QCOMPARE(protocol.performUpdate(nullptr), result);
    // entryList() sorts by name, so the expected lists must name the al files before the tl files.
    QStringList files = QDir(LMFileFormats::cachesDirectory()).entryList({"al*", "tl*"}, QDir::Files);
    QCOMPARE(files, written);
    for (const QString &file : std::as_const(files)) {
        const QByteArray cached = testsupport::readFile(lab->cacheFile(file));
        // The cached list must differ from the bundled one, or there was no reason to write it.
        // The next check makes sure that it is also complete XML with its content element.
        QVERIFY(cached != testsupport::readFile(demoResources() + u'/' + file));
        QVERIFY(XMLTree::treeWithData(cached)->descendentNamed("content"));
    }
    // A second run finds the caches up to date.
    if (written.contains("al1001.xml")) {
        // The row in which 1002 fails comes here as well. Its second run gives 0, and the lists
        // count as current with only the first account's article list in the cache.
        QCOMPARE(protocol.performUpdate(nullptr), 0);
        QVERIFY(!protocol.updateAvailable(nullptr));
    }
}

void tst_DODIProtocol::unusableListKeepsCache_data()
{
    QTest::addColumn<QVariantMap>("switches");
    QTest::newRow("malformed reply") << QVariantMap{{"malformed", true}};
    QTest::newRow("reply without content") << QVariantMap{{"no_doctype", true}};
    QTest::newRow("reply with an error code") << QVariantMap{{"dodi_list_error", QVariantList{"1001"}}};
    QTest::newRow("empty reply") << QVariantMap{{"empty_reply", true}};
}

void tst_DODIProtocol::unusableListKeepsCache()
{
    QFETCH(QVariantMap, switches);
    const auto lab = edition();
    // A single key account, so that the fault set for 1001 affects the only list there is.
    lab->writeConfiguration({kDemoAccounts.first()}, {});
    lab->copyDemoLists({"1001"});
    QVERIFY(FakeLab::shared().setSwitches(m_name, {{"dodi_price_change", true}}));
    DODIProtocol protocol;
    protocol.loadProtocolConfiguration(nullptr);
    // This first update puts a good list into the cache. Without it the test could not tell a kept
    // file from one that was never there.
    QCOMPARE(protocol.performUpdate(nullptr), 2);
    const QByteArray good = testsupport::readFile(lab->cacheFile("al1001.xml"));
    // Only a list that came whole takes the cached one's place.
    switches.insert("dodi_price_change", QVariant());
    QVERIFY(FakeLab::shared().setSwitches(m_name, switches));
    QCOMPARE(protocol.performUpdate(nullptr), 0);
    // Compared byte for byte, so even rewriting the list in another form would fail.
    QCOMPARE(testsupport::readFile(lab->cacheFile("al1001.xml")), good);
    // No second list may have appeared beside the good one, so a rejected transfer list leaves no
    // trace either.
    QCOMPARE(QDir(LMFileFormats::cachesDirectory()).entryList({"al*", "tl*"}, QDir::Files), QStringList{"al1001.xml"});
}

void tst_DODIProtocol::updateAvailableFollowsCacheAge_data()
{
    QTest::addColumn<int>("ageSeconds");
    QTest::addColumn<bool>("available");
    // An age of -1 means that no file is written, since an age of 0 is a valid case of its own.
    QTest::newRow("no cache") << -1 << true;
    QTest::newRow("fresh") << 0 << false;
    // The limit is the configured interval of 3600 seconds. 3540 lies a minute below it and 3660 a
    // minute above, which leaves room for a slow run.
    QTest::newRow("59 minutes") << 3540 << false;
    QTest::newRow("61 minutes") << 3660 << true;
}

void tst_DODIProtocol::updateAvailableFollowsCacheAge()
{
    QFETCH(int, ageSeconds);
    QFETCH(bool, available);
    const auto lab = edition();
    lab->writeConfiguration(kDemoAccounts, {});
    DODIProtocol protocol;
    protocol.loadProtocolConfiguration(nullptr);
    if (ageSeconds >= 0) {
        // Only the first key account gets a file, although two are configured. The row "fresh"
        // thus shows that its article list is enough to decide the age.
        const QString path = lab->cacheFile("al1001.xml");
        QVERIFY(testsupport::writeFile(path, "<content/>"));
        QFile file(path);
        // Qt sets a file's time only while the file is open. Nothing is written through this
        // handle, so closing it leaves the back-dated time in place.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds), QFileDevice::FileModificationTime));
    }
    QCOMPARE(protocol.updateAvailable(nullptr), available);
}

QTEST_MAIN(tst_DODIProtocol)
#include "tst_DODIProtocol.moc"
