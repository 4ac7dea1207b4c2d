/*
 * Checks how picture records are filtered, grouped and sorted, using plain maps without any window
 * or file. Filters and the static grouping and sorting functions are tried on their own first,
 * mostly from data rows. The last two tests put them together on a stage, a local
 * LMImageSortController: image arrays go in, criteria are set, and finalImageArrays() gives the
 * result. Records are told apart by their image path, so expected results are written as lists of
 * short path names.
 */
#include <QtTest>

#include <ctime>

#include "browser/LMImageFilter.h"
#include "browser/LMImageSortController.h"
#include "images/LMImageNode.h"
#include "images/LMImageProvider.h"

namespace {
// The path is inserted last, so it wins over a path that might already be in the extra values.
QVariantMap record(const QString &path, const QVariantMap &more = {})
{
    QVariantMap map = more;
    map.insert(LMImageRecordImagePathKey, path);
    return map;
}

QStringList pathsOf(const QVariantList &records)
{
    QStringList paths;
    for (const QVariant &value : records)
        paths << value.toMap().value(LMImageRecordImagePathKey).toString();
    return paths;
}

// Keeps one inner list per group, so a comparison catches a record in the wrong group as well as
// one in the wrong place.
QList<QStringList> pathsOf(const LMImageGroups &groups)
{
    QList<QStringList> list;
    for (const QVariantList &group : groups)
        list << pathsOf(group);
    return list;
}

// With a node, every record carries it, which is how a group can be traced to its album; without
// one the key is left out entirely.
QVariantList recordsOf(const QStringList &paths, const LMImageNode::Ptr &node = nullptr)
{
    QVariantList records;
    for (const QString &path : paths)
        records << record(path, node ? QVariantMap{{LMImageRecordNodeKey, LMImageNode::variantForNode(node)}} : QVariantMap());
    return records;
}

// Sets the process's time zone for as long as it lives.
class TimeZone
{
public:
    // Whether TZ was set is remembered separately, since qgetenv() returns an empty array both for
    // an unset and for an empty variable. tzset() makes the C library take up the new zone.
    explicit TimeZone(const QByteArray &zone) : m_old(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    // An unset TZ is removed again and not set to empty text, because an empty TZ means UTC rather
    // than the system's zone.
    ~TimeZone()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_old;
    bool m_had;
};
} // namespace

class tst_LMImageSortController : public QObject
{
    Q_OBJECT

private slots:
    void textFilter_data();
    void textFilter();
    void ratingFilter();
    void blankTextIsNoFilter();
    void sharedPicturesUnderGrouping_data();
    void sharedPicturesUnderGrouping();
    void masterAlbumAloneWins();
    void groupsByLocalDay_data();
    void groupsByLocalDay();
    void ratingGroupsRunFromTheHighest();
    void sortsStablyBothWays_data();
    void sortsStablyBothWays();
    void noneRestoresTheCollectedOrder();
    void filterAndSortWorkOnTheStage();
};

void tst_LMImageSortController::textFilter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariantMap>("record");
    QTest::addColumn<bool>("matches");
    const QVariantMap beach{{"KeywordsString", "Holiday,Beach,Sun"}, {"Caption", "At the sea, 2025"},
                            {"Comment", "with \"Anna\""}};
    // The text is split at commas and each trimmed term has to occur in the keywords. If that
    // fails, the undivided text can still match the caption or the comment, as "sea, 2025" does in
    // the caption "At the sea, 2025".
    QTest::newRow("every comma term in the keywords") << "beach, sun" << beach << true;
    QTest::newRow("one term missing from the keywords") << "beach, snow" << beach << false;
    QTest::newRow("the whole text in the caption") << "sea, 2025" << beach << true;
    QTest::newRow("the whole text in the comment") << "with \"anna\"" << beach << true;
    QTest::newRow("a quote is matched literally") << "\"Anna" << beach << true;
    QTest::newRow("a lone quote matches nothing else") << "\"" << QVariantMap{{"Caption", "plain"}} << false;
    QTest::newRow("case never matters") << "HOLIDAY" << beach << true;
    // The capital ẞ has to fold to the single letter ß; turning the caption to upper case would
    // give SS and miss it.
    QTest::newRow("case of a German caption") << "STRAẞE" << QVariantMap{{"Caption", "Straße am Meer"}} << true;
    // Each of these letters takes two UTF-16 units in a QString, so folding unit by unit would not
    // find the match.
    QTest::newRow("case beyond the basic plane")
        << QString::fromUtf8("\xF0\x90\x90\xA8") << QVariantMap{{"Caption", QString::fromUtf8("x \xF0\x90\x90\x80 y")}} << true;
    QTest::newRow("star is a wildcard") << "at*2025" << beach << true;
    QTest::newRow("question mark is one character") << "s?n" << beach << true;
    QTest::newRow("question mark needs a character") << "sun?" << QVariantMap{{"KeywordsString", "sun"}} << false;
    // Splitting leaves no terms at all. The undivided text ", ," is still found inside "a, , b",
    // but an empty list of terms must not count as a match for the keywords, which the next row
    // checks.
    QTest::newRow("commas alone match a caption") << ", ," << QVariantMap{{"Caption", "a, , b"}} << true;
    QTest::newRow("commas alone do not match keywords")
        << ", ," << QVariantMap{{"KeywordsString", "a,b"}, {"Caption", "none"}} << false;
    QTest::newRow("no keywords: terms cannot match") << "x" << QVariantMap{{"Caption", "y"}} << false;
    QTest::newRow("a bracket is no pattern") << "[a]" << QVariantMap{{"Caption", "see [a] here"}} << true;
}

void tst_LMImageSortController::textFilter()
{
    QFETCH(QString, text);
    QFETCH(QVariantMap, record);
    QFETCH(bool, matches);
    const std::optional<LMImageFilter> filter = LMImageFilter::textFilter(text);
    // A filter is optional, so its presence is checked before it is used.
    QVERIFY(filter);
    QCOMPARE(filter->matches(record), matches);
}

void tst_LMImageSortController::ratingFilter()
{
    // A rating of 0 asks for nothing, so no filter is made. A record without a rating fails the
    // filter for 3, just as one rated 2 does.
    QVERIFY(!LMImageFilter::ratingFilter(0));
    const LMImageFilter filter = *LMImageFilter::ratingFilter(3);
    QVERIFY(filter.matches({{"Rating", 3}}));
    QVERIFY(filter.matches({{"Rating", 5}}));
    QVERIFY(!filter.matches({{"Rating", 2}}));
    QVERIFY(!filter.matches({}));
    QCOMPARE(filter.description(), QStringLiteral("Rating >= 3"));
}

void tst_LMImageSortController::blankTextIsNoFilter()
{
    QVERIFY(!LMImageFilter::textFilter(QString()));
    QVERIFY(!LMImageFilter::textFilter(QStringLiteral(" \t ")));
    // A comma is not white space, so this text still makes a filter.
    QVERIFY(LMImageFilter::textFilter(QStringLiteral(" , ")));
}

void tst_LMImageSortController::sharedPicturesUnderGrouping_data()
{
    QTest::addColumn<int>("grouping");
    QTest::addColumn<QList<QStringList>>("expected");
    // Two albums of three share b and c. Joined into one group, the 6 records become 4, each at
    // the place where it first appeared; kept per node, all 6 stay.
    QTest::newRow("all in one group shows shared pictures once")
        << 4 << QList<QStringList>{{"a", "b", "c", "d"}};
    QTest::newRow("one group per node shows them twice") << 3 << QList<QStringList>{{"a", "b", "c"}, {"b", "c", "d"}};
}

void tst_LMImageSortController::sharedPicturesUnderGrouping()
{
    QFETCH(int, grouping);
    QFETCH(QList<QStringList>, expected);
    const LMImageGroups albums{recordsOf({"a", "b", "c"}), recordsOf({"b", "c", "d"})};
    QCOMPARE(pathsOf(LMImageSortController::deepCopyArrayWithGrouping(albums, grouping)), expected);
}

void tst_LMImageSortController::masterAlbumAloneWins()
{
    auto master = std::make_shared<LMImageNode>();
    master->setAttribute(true, LMNodeMasterKey);
    auto album = std::make_shared<LMImageNode>();
    // The master album sits in the middle, so its index of 1 cannot be a default of 0. In one
    // group only its own records remain: x is not repeated, and y, which it does not hold, is
    // gone. Grouped per node, all three arrays stay.
    const LMImageGroups arrays{recordsOf({"x"}, album), recordsOf({"a", "b", "x"}, master), recordsOf({"y"}, album)};
    QCOMPARE(LMImageSortController::masterArrayIn(arrays), 1);
    QCOMPARE(pathsOf(LMImageSortController::deepCopyArrayWithGrouping(arrays, 4)), (QList<QStringList>{{"a", "b", "x"}}));
    QCOMPARE(LMImageSortController::deepCopyArrayWithGrouping(arrays, 3).size(), 3);
}

void tst_LMImageSortController::groupsByLocalDay_data()
{
    QTest::addColumn<QByteArray>("zone");
    // In July this zone is 7 hours behind UTC, so 23:50 on the 2nd is already 06:50 on the 3rd in
    // UTC.
    QTest::newRow("west of UTC") << QByteArray("America/Los_Angeles");
    // Nine hours ahead, so 00:05 on the 2nd is still 15:05 on the 1st in UTC.
    QTest::newRow("east of UTC") << QByteArray("Asia/Tokyo");
}

void tst_LMImageSortController::groupsByLocalDay()
{
    QFETCH(QByteArray, zone);
    // Has to exist before the local times below are made and last until the days have been
    // compared.
    TimeZone timeZone(zone);
    // Late evening and early morning: a UTC day would split or join them wrongly.
    const auto at = [](int day, int hour, int minute) {
        return QVariant(QDateTime(QDate(2026, 7, day), QTime(hour, minute), Qt::LocalTime));
    };
    const LMImageGroups input{{record("d2-late", {{"Date", at(2, 23, 50)}}), record("undated"),
                               record("d1-early", {{"Date", at(1, 0, 10)}}), record("d3", {{"Date", at(3, 12, 0)}}),
                               record("d2-early", {{"Date", at(2, 0, 5)}}), record("d1-late", {{"Date", at(1, 23, 55)}})}};
    const LMImageGroups groups = LMImageSortController::deepCopyArrayWithGrouping(input, 1);
    // Records are also ordered by time within a day: d2-late comes first in the input but ends up
    // behind d2-early. The undated record counts as 1 January 1970 and so forms the first group.
    QCOMPARE(pathsOf(groups), (QList<QStringList>{{"undated"}, {"d1-early", "d1-late"}, {"d2-early", "d2-late"}, {"d3"}}));
    QCOMPARE(LMImageSortController::dayOfRecord(groups[2].first().toMap()), QDate(2026, 7, 2));
    QCOMPARE(LMImageSortController::dayOfRecord(groups[0].first().toMap()), QDate(1970, 1, 1));
}

void tst_LMImageSortController::ratingGroupsRunFromTheHighest()
{
    const LMImageGroups input{{record("r1", {{"Rating", 1}}), record("r5", {{"Rating", 5}}), record("none"),
                               record("r3a", {{"Rating", 3}}), record("r3b", {{"Rating", 3}})}};
    // Ratings without a picture, here 4 and 2, make no empty group. Pictures of equal rating keep
    // their input order, and the one without a rating comes last.
    QCOMPARE(pathsOf(LMImageSortController::deepCopyArrayWithGrouping(input, 5)),
             (QList<QStringList>{{"r5"}, {"r3a", "r3b"}, {"r1"}, {"none"}}));
}

void tst_LMImageSortController::sortsStablyBothWays_data()
{
    QTest::addColumn<int>("criterion");
    QTest::addColumn<int>("order");
    QTest::addColumn<QStringList>("expected");
    // Ordinal comparison goes by character code, so a capital B comes before a small a.
    QTest::newRow("caption ascending, ordinal, missing first") << 1 << 11 << QStringList{"none", "B", "a1", "a2"};
    // Equal captions stay in input order in both directions. Simply reversing the ascending result
    // would give a2 before a1.
    QTest::newRow("caption descending keeps equals in order") << 1 << 22 << QStringList{"a1", "a2", "B", "none"};
    // B is dated half a second after a2 yet stands before it. Dates are compared by whole seconds,
    // so the two are equal and keep their input order; a1, a minute later, comes last.
    QTest::newRow("date ascending, undated as 1970") << 2 << 11 << QStringList{"none", "B", "a2", "a1"};
    QTest::newRow("rating descending") << 3 << 22 << QStringList{"B", "a1", "a2", "none"};
    // Only the first keyword counts: y, z, zz. The second keyword of a2, zzz, has no effect.
    QTest::newRow("first keyword ascending") << 4 << 11 << QStringList{"none", "a2", "a1", "B"};
    // The descending order does not reverse anything when there is no criterion.
    QTest::newRow("none keeps the order") << 10 << 22 << QStringList{"a1", "B", "none", "a2"};
}

void tst_LMImageSortController::sortsStablyBothWays()
{
    QFETCH(int, criterion);
    QFETCH(int, order);
    QFETCH(QStringList, expected);
    const QDateTime day(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);
    QVariantList records{
        record("a1", {{"Caption", "a"}, {"Date", day.addSecs(60)}, {"Rating", 2}, {"Keywords", QStringList{"z"}}}),
        record("B", {{"Caption", "B"}, {"Date", day.addMSecs(500)}, {"Rating", 4}, {"Keywords", QStringList{"zz"}}}),
        record("none"),
        record("a2", {{"Caption", "a"}, {"Date", day}, {"Rating", 2}, {"Keywords", QStringList{"y", "zzz"}}})};
    // Sorts the list in place.
    LMImageSortController::sortArray(records, criterion, order);
    QCOMPARE(pathsOf(records), expected);
}

void tst_LMImageSortController::noneRestoresTheCollectedOrder()
{
    LMImageSortController stage;
    stage.setImageArrays(LMImageGroups{{record("c", {{"Caption", "c"}}), record("a", {{"Caption", "a"}}),
                                        record("b", {{"Caption", "b"}})}},
                         QVariant());
    stage.setGroupCriteria(4);
    stage.setSortCriteria(1);
    QCOMPARE(pathsOf(stage.finalImageArrays()), (QList<QStringList>{{"a", "b", "c"}}));
    stage.setSortOrder(22);
    // Setting the order only marks the stage as due for sorting; reading the final arrays does the
    // work and clears the mark.
    QVERIFY(stage.needsSorting());
    QCOMPARE(pathsOf(stage.finalImageArrays()), (QList<QStringList>{{"c", "b", "a"}}));
    stage.setSortCriteria(10);
    // The order is still 22 here, yet c, a, b comes back as collected and not reversed, so the
    // stage has to keep the collected order beside the sorted one.
    QCOMPARE(pathsOf(stage.finalImageArrays()), (QList<QStringList>{{"c", "a", "b"}}));
    QVERIFY(!stage.needsSorting());
}

void tst_LMImageSortController::filterAndSortWorkOnTheStage()
{
    LMImageSortController stage;
    stage.setImageArrays(LMImageGroups{{record("x", {{"Caption", "Beach 2"}}), record("y", {{"Caption", "Forest"}})},
                                       {record("z", {{"Caption", "beach"}})}},
                         QVariant());
    // One entry per group and a last one with the total: groups of 2 and 1 start at 0 and 2, and 3
    // is the end. After filtering, with one record left in each, it is 0, 1, 2.
    QCOMPARE(stage.groupStarts(), (std::vector<int>{0, 2, 3}));
    stage.setPredicate(LMImageFilter::textFilter(QStringLiteral("BEACH")));
    QVERIFY(stage.needsFiltering());
    QCOMPARE(pathsOf(stage.finalImageArrays()), (QList<QStringList>{{"x"}, {"z"}}));
    QCOMPARE(stage.groupStarts(), (std::vector<int>{0, 1, 2}));
    // The same filter again changes nothing.
    stage.setPredicate(LMImageFilter::textFilter(QStringLiteral("BEACH")));
    // The second filter is a separate object, so filters have to be compared by content for the
    // stage to see that nothing changed.
    QVERIFY(!stage.needsFiltering());
    // Taking the filter away brings y back, so filtering must not remove records from the
    // collected arrays.
    stage.setPredicate(std::nullopt);
    QCOMPARE(pathsOf(stage.finalImageArrays()), (QList<QStringList>{{"x", "y"}, {"z"}}));
    stage.setImageArrays(std::nullopt, QVariant());
    QVERIFY(stage.finalImageArrays().isEmpty());
    // Without groups only the closing total of 0 remains; the list is not empty.
    QCOMPARE(stage.groupStarts(), std::vector<int>{0});
}

// No widgets are used, so the variant without a GUI is enough and the tests run without a display.
QTEST_GUILESS_MAIN(tst_LMImageSortController)
#include "tst_LMImageSortController.moc"
