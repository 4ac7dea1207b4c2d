// The order wizard's rules without widgets: order types and their flags,
// what the window shows per kind of order, the disc size warning, the step
// table and the edition's step lists, the address and payment checks and
// records, and the country names.
#include <QtTest>

#include "order/LMAddressRules.h"
#include "core/LMCountryNames.h"
#include "order/LMOrderControl.h"
#include "order/LMOrderTypes.h"
#include "order/LMPaymentRules.h"
#include "platform/PropertyList.h"
#include "preferences/LMRegionRules.h"

// Qt Test runs each private slot as one check. A slot whose name ends in _data only fills a table,
// and the slot of the same name without the suffix then runs once per row, reading the columns
// back by name with QFETCH. A slot without such a partner runs once. The class has no fields and
// no setup slot, so each run builds its own inputs and a row can be added or removed without
// touching the others. Only the check of the demo step lists reads a file.
class tst_LMOrderRules : public QObject
{
    Q_OBJECT
private slots:
    void orderType_data();
    void orderType();
    void flags_data();
    void flags();
    void interfaceInformation();
    void sizeWarning_data();
    void sizeWarning();
    void expiryYears_data();
    void expiryYears();
    void stepTable();
    void stepsForType_data();
    void stepsForType();
    void demoStepListsKeepTheOrderingRules();
    void orderingProblems_data();
    void orderingProblems();
    void addressCheck_data();
    void addressCheck();
    void addressByRegionRules_data();
    void addressByRegionRules();
    void addressRecordCountry_data();
    void addressRecordCountry();
    void rememberedAddress();
    void paymentOffers_data();
    void paymentOffers();
    void cardCheck_data();
    void cardCheck();
    void bankCheck_data();
    void bankCheck();
    void wrongCardField_data();
    void wrongCardField();
    void pickupPaymentType_data();
    void pickupPaymentType();
    void countryNames_data();
    void countryNames();
};

void tst_LMOrderRules::orderType_data()
{
    // Values are streamed in the order of these columns, and each type here must match the type
    // named in QFETCH, or the fetch aborts the test. By the row names, shipping 0 is pickup, 1 is
    // mail, 2 is DHL and 3 is express.
    QTest::addColumn<bool>("cd");
    QTest::addColumn<int>("shipping");
    QTest::addColumn<bool>("direct");
    QTest::addColumn<bool>("pickupOnline");
    QTest::addColumn<bool>("mailOnline");
    QTest::addColumn<bool>("webBanking");
    QTest::addColumn<QVariantList>("payments");
    QTest::addColumn<int>("type");
    // A direct disc order gives 7 whatever the rest says: these three rows vary the shipping, both
    // online flags and web banking without changing the result.
    QTest::newRow("disc, direct, pickup") << true << 0 << true << true << true << false << QVariantList() << 7;
    QTest::newRow("disc, direct, mail") << true << 1 << true << false << true << false << QVariantList() << 7;
    QTest::newRow("disc, direct, express") << true << 3 << true << true << false << true << QVariantList() << 7;
    // For discs that are not direct, the shipping method decides which online flag counts.
    // Shipping 0 looks at pickupOnline and shipping 1 or 2 at mailOnline, so pickup with only
    // mailOnline set falls back to 0 instead of 1.
    QTest::newRow("disc pickup online") << true << 0 << false << true << false << false << QVariantList() << 1;
    QTest::newRow("disc pickup, only mail online") << true << 0 << false << false << true << false << QVariantList() << 0;
    QTest::newRow("disc DHL online") << true << 2 << false << false << true << false << QVariantList() << 1;
    QTest::newRow("disc mail, only pickup online") << true << 1 << false << true << false << false << QVariantList() << 0;
    QTest::newRow("disc offline") << true << 1 << false << false << false << false << QVariantList() << 0;
    // Without a disc and without pickup, direct turns 2 into 5, and web banking on top of direct
    // turns it into 6.
    QTest::newRow("mail") << false << 1 << false << false << false << false << QVariantList{1} << 2;
    QTest::newRow("mail, direct") << false << 1 << true << false << false << false << QVariantList() << 5;
    QTest::newRow("mail, direct, web banking") << false << 2 << true << false << false << true << QVariantList() << 6;
    // Only pickup without a disc depends on the payment list: [0, 1] gives 4, while [0, 3], [3]
    // and an empty list give 3.
    QTest::newRow("pickup [0, 1]") << false << 0 << false << false << false << false << QVariantList{0, 1} << 4;
    QTest::newRow("pickup [0, 3]") << false << 0 << false << false << false << false << QVariantList{0, 3} << 3;
    // Pickup wins over direct and web banking here, the reverse of the disc rows, where direct
    // wins over pickup. A change in the order of these decisions shows up in this row.
    QTest::newRow("pickup, direct stays pickup") << false << 0 << true << false << false << true << QVariantList{3} << 3;
    QTest::newRow("pickup without a session's list") << false << 0 << false << false << false << false << QVariantList() << 3;
}

void tst_LMOrderRules::orderType()
{
    QFETCH(bool, cd);
    QFETCH(int, shipping);
    QFETCH(bool, direct);
    QFETCH(bool, pickupOnline);
    QFETCH(bool, mailOnline);
    QFETCH(bool, webBanking);
    QFETCH(QVariantList, payments);
    QFETCH(int, type);
    // The initialiser is positional. Four bools stand side by side after shipping, so swapping two
    // of them would still compile and only show as wrong types in some rows.
    LMOrderTypes::Inputs in{cd, shipping, direct, pickupOnline, mailOnline, webBanking, payments};
    QCOMPARE(LMOrderTypes::orderType(in), type);
    // The rows produce each type from 0 to 7, and the list must have one name for each of these
    // eight.
    QCOMPARE(LMOrderTypes::allOrderMethods().size(), 8);
}

void tst_LMOrderRules::flags_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("shipping");
    // cd, onlineCD, offlineCD, external, invoiceOnly, pickup, online
    QTest::addColumn<QString>("flags");
    // Types 0 and 1 do not settle pickup by themselves: with shipping 0 the flag is set, with the
    // mail methods it is not.
    QTest::newRow("0 pickup") << 0 << 0 << "cd offline pickup";
    QTest::newRow("0 mail") << 0 << 1 << "cd offline";
    QTest::newRow("1 pickup") << 1 << 0 << "cd online-cd pickup";
    QTest::newRow("1 mail") << 1 << 2 << "cd online-cd";
    QTest::newRow("2") << 2 << 1 << "online";
    QTest::newRow("3") << 3 << 0 << "online pickup";
    QTest::newRow("4") << 4 << 0 << "online pickup";
    QTest::newRow("5") << 5 << 1 << "online external";
    QTest::newRow("6") << 6 << 1 << "online external";
    // Type 7 expects the pickup flag although the shipping method is 1, so for this type the flag
    // does not follow the shipping method.
    QTest::newRow("7 mail") << 7 << 1 << "cd offline invoice pickup";
}

void tst_LMOrderRules::flags()
{
    QFETCH(int, type);
    QFETCH(int, shipping);
    QFETCH(QString, flags);
    const LMOrderTypes::Flags f = LMOrderTypes::flagsForType(type, shipping);
    // Each flag that is set adds one word. Comparing the whole list means that a flag set by
    // mistake fails the row just as a missing one does.
    QStringList set;
    if (f.cdOrder)
        set << "cd";
    if (f.onlineCDOrder)
        set << "online-cd";
    if (f.offlineCDOrder)
        set << "offline";
    if (f.onlineOrder)
        set << "online";
    if (f.invoiceOnly)
        set << "invoice";
    if (f.pickup)
        set << "pickup";
    if (f.onlineOrderWithExternalProcessing)
        set << "external";
    QStringList wanted = flags.split(u' ');
    // Both lists are sorted so that the words in a row may stand in any order. For example, "cd
    // online-cd pickup" need not follow the order of the if statements above.
    std::sort(set.begin(), set.end());
    std::sort(wanted.begin(), wanted.end());
    QCOMPARE(set, wanted);
}

void tst_LMOrderRules::interfaceInformation()
{
    // The same inputs object is changed step by step through this method, so every block inherits
    // what the earlier ones set. Moving a block can change what it checks.
    LMOrderTypes::InterfaceInputs in;
    in.uploadImagePath = "/r/ico_upload.png";
    in.discImagePath = "/r/ico_disc.png";
    in.invoiceTotalHidden = true;

    in.type = LMOrderTypes::OnlineOrder;
    in.shippingMethod = 1;
    QVariantMap info = LMOrderTypes::interfaceInformation(in);
    QCOMPARE(info.value("CDOrder"), QVariant(false));
    QCOMPARE(info.value("AllowRememberAddress"), QVariant(false));
    QCOMPARE(info.value("invoiceTotalHidden"), QVariant(true));
    QCOMPARE(info.value("uploadBackground").toString(), QString("/r/ico_upload.png"));
    QCOMPARE(info.value("AddressButtonCaption").toString(), QString("Alternate Shipping Address"));
    QCOMPARE(info.value("BackButtonCaption").toString(), QString("Back"));
    QCOMPARE(info.value("UploadAndOrderCaption").toString(), QString("Upload And Order"));
    QCOMPARE(info.value("UploadAndOrderText").toString(), QString("Upload Text"));

    // Online pickup: no address captions at all.
    in.shippingMethod = 0;
    in.type = LMOrderTypes::OnlineOrderPickup;
    info = LMOrderTypes::interfaceInformation(in);
    QVERIFY(!info.contains("AddressButtonCaption"));
    QVERIFY(!info.contains("AddressTextCaption"));

    // shippingMethod is still 0 from the online pickup case. The disc orders below therefore show
    // that pickup alone does not remove the address captions, since they are expected here with
    // the same shipping method.
    in.type = LMOrderTypes::OfflineCDOrder;
    info = LMOrderTypes::interfaceInformation(in);
    QCOMPARE(info.value("CDOrder"), QVariant(true));
    QCOMPARE(info.value("AllowRememberAddress"), QVariant(true));
    QCOMPARE(info.value("uploadBackground").toString(), QString("/r/ico_disc.png"));
    QCOMPARE(info.value("AddressTextCaption").toString(), QString("Shipping Address Text"));
    QCOMPARE(info.value("BackButtonCaption").toString(), QString("Cancel"));
    QCOMPARE(info.value("UploadAndOrderCaption").toString(), QString("Burn And Order"));
    QCOMPARE(info.value("UploadAndOrderText").toString(), QString("Burn CD Text"));

    in.type = LMOrderTypes::OnlineCDOrder;
    info = LMOrderTypes::interfaceInformation(in);
    QCOMPARE(info.value("AllowRememberAddress"), QVariant(false));
    QCOMPARE(info.value("AddressButtonCaption").toString(), QString("Alternate Shipping Address"));
    QCOMPARE(info.value("UploadAndOrderCaption").toString(), QString("Burn CD"));
    // A value given by the caller replaces the false that the same order type produced just
    // before. The expected result is the text YES itself, not a bool made from it.
    in.allowRememberAddress = QString("YES");
    QCOMPARE(LMOrderTypes::interfaceInformation(in).value("AllowRememberAddress"), QVariant(QString("YES")));
}

void tst_LMOrderRules::sizeWarning_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<bool>("dvd");
    QTest::addColumn<QString>("message");
    // The limits are inclusive: exactly 4294967296 bytes (4 x 1024 x 1024 x 1024) still fits a DVD
    // and one byte more warns. That number needs 33 bits, which is why the column is qint64; an
    // int would lose it.
    QTest::newRow("DVD full") << qint64(4294967296LL) << true << "";
    QTest::newRow("DVD one byte over") << qint64(4294967297LL) << true
                                       << "The estimated amount of data is too large to be burned to DVD";
    // This size is over the CD limit of 670000000 bytes but under the DVD limit, so the row fails
    // if the dvd flag is ignored when the limit is chosen.
    QTest::newRow("DVD 1 GB") << qint64(1000000000LL) << true << "";
    QTest::newRow("CD full") << qint64(670000000LL) << false << "";
    QTest::newRow("CD one byte over") << qint64(670000001LL) << false
                                      << "The estimated amount of data is too large to be burned to CD";
}

void tst_LMOrderRules::sizeWarning()
{
    QFETCH(qint64, bytes);
    QFETCH(bool, dvd);
    QFETCH(QString, message);
    const auto warning = LMOrderTypes::sizeWarning(bytes, dvd);
    // No warning is turned into an empty text, which lets the rows use "" for sizes that fit. The
    // second text is checked only when there is a warning to read it from.
    QCOMPARE(warning ? warning->message : QString(), message);
    if (warning)
        QCOMPARE(warning->informative, dvd ? QString("Burning your order onto DVD might fail. Continue anyway?")
                                           : QString("Burning your order onto CD might fail. Continue anyway?"));
}

void tst_LMOrderRules::expiryYears_data()
{
    QTest::addColumn<QVariant>("valid");
    QTest::addColumn<int>("count");
    // Six years is the least these rows allow: no value and 3 both give 6, while 10 gives 10. The
    // last row passes the number as text, so the setting has to be converted and not only read as
    // an int.
    QTest::newRow("none") << QVariant() << 6;
    QTest::newRow("3") << QVariant(3) << 6;
    QTest::newRow("text 10") << QVariant(QString("10")) << 10;
}

void tst_LMOrderRules::expiryYears()
{
    QFETCH(QVariant, valid);
    QFETCH(int, count);
    // The first year is passed in, so the result does not depend on the day the test runs. The
    // list includes that year: 6 entries end at 2026 + 6 - 1 = 2031, and 10 entries end at 2035.
    const QStringList years = LMOrderTypes::expiryYears(2026, valid);
    QCOMPARE(years.size(), count);
    QCOMPARE(years.first(), QString("2026"));
    QCOMPARE(years.last(), QString::number(2026 + count - 1));
}

void tst_LMOrderRules::stepTable()
{
    QCOMPARE(LMOrderControl::stepNames().size(), 12);
    // Each name makes a full round trip: name to step, step to its validation name, and validation
    // name back to the same step. A new step missing from one of these directions fails here.
    for (const QString &name : LMOrderControl::stepNames()) {
        const auto step = LMOrderControl::stepNamed(name);
        // This must come before the dereferences below. QVERIFY leaves the method on failure, so
        // an unknown name does not reach *step.
        QVERIFY(step);
        QCOMPARE(LMOrderControl::validationNameOfStep(*step), name + "Validate");
        QCOMPARE(LMOrderControl::stepValidatedBy(name + "Validate"), step);
    }
    QVERIFY(!LMOrderControl::stepNamed("windowWillClose:"));
    // The two lookups do not accept each other's names: a plain step name is no validation name.
    // The next check shows that the ending Validate is not enough either; the part before it must
    // be a known step.
    QVERIFY(!LMOrderControl::stepValidatedBy("LMOrderLogin"));
    QVERIFY(!LMOrderControl::stepValidatedBy("deleteEverythingValidate"));
}

void tst_LMOrderRules::stepsForType_data()
{
    QTest::addColumn<QVariantMap>("control");
    QTest::addColumn<int>("steps");
    // In the steps column, -1 stands for a refused list. One step name that is not known refuses
    // the whole list instead of being dropped, and a single text in place of a list is refused
    // too, not taken as a list of one.
    const QVariantMap good{{"LMOnlineOrder", QVariantList{"LMOrderLogin", "LMOrderSelectCoupon"}}};
    QTest::newRow("list") << good << 2;
    QTest::newRow("missing list") << QVariantMap{{"LMOfflineCDOrder", QVariantList{"LMOrderLogin"}}} << -1;
    QTest::newRow("empty list") << QVariantMap{{"LMOnlineOrder", QVariantList()}} << -1;
    QTest::newRow("unknown step") << QVariantMap{{"LMOnlineOrder", QVariantList{"LMOrderLogin", "quit"}}} << -1;
    QTest::newRow("not a list") << QVariantMap{{"LMOnlineOrder", "LMOrderLogin"}} << -1;
}

void tst_LMOrderRules::stepsForType()
{
    QFETCH(QVariantMap, control);
    QFETCH(int, steps);
    QString why;
    const auto list = LMOrderControl::stepsForType(control, "LMOnlineOrder", &why);
    QCOMPARE(list ? int(list->size()) : -1, steps);
    // The reason and the result must agree: the text stays empty when a list comes back and is
    // filled when none does. The demo list check relies on this text for its failure message.
    QCOMPARE(why.isEmpty(), steps >= 0);
}

void tst_LMOrderRules::demoStepListsKeepTheOrderingRules()
{
    // The path starts from the environment variable LUMARO_TEST_SOURCE_DIR, so it has to be set
    // when the test is run by hand. Otherwise the path begins with "/../resources", and the
    // failure message below prints it.
    const QString path = QString::fromLocal8Bit(qgetenv("LUMARO_TEST_SOURCE_DIR")) +
                         "/../resources/Resources/orderControl.plist";
    const std::optional<QVariant> control = PropertyList::fromFile(path);
    QVERIFY2(control, qPrintable(path));
    // Every order method needs an entry in the property list, so adding a method without its steps
    // fails here. The list is checked for existence first because the ordering check dereferences
    // it.
    for (const QString &type : LMOrderTypes::allOrderMethods()) {
        QString why;
        const auto steps = LMOrderControl::stepsForType(control->toMap(), type, &why);
        QVERIFY2(steps, qPrintable(type + ": " + why));
        QVERIFY2(LMOrderControl::orderingProblem(*steps).isEmpty(),
                 qPrintable(type + ": " + LMOrderControl::orderingProblem(*steps)));
    }
}

void tst_LMOrderRules::orderingProblems_data()
{
    using S = LMOrderControl::Step;
    QTest::addColumn<QList<LMOrderControl::Step>>("steps");
    QTest::addColumn<bool>("ok");
    // This row also shows what is not required: it uploads without a SetAddress step. The row with
    // the upload before the address is therefore about the order of the two steps, not about the
    // address step being present.
    QTest::newRow("good") << QList<S>{S::Login, S::SelectPaymentMethod, S::SetShippingAddress, S::ShowSummary,
                                      S::UploadOrder, S::ShowConfirmation}
                          << true;
    QTest::newRow("shipping before payment") << QList<S>{S::Login, S::SetShippingAddress, S::SelectPaymentMethod} << false;
    // Payment comes before shipping here, so the missing log-in is what must make the list fail.
    // The row before it has the log-in and gets only the other two steps the wrong way round.
    QTest::newRow("shipping without log-in") << QList<S>{S::SelectPaymentMethod, S::SetShippingAddress} << false;
    QTest::newRow("confirmation not last") << QList<S>{S::Login, S::ShowConfirmation, S::UploadOrder} << false;
    QTest::newRow("upload before address") << QList<S>{S::UploadOrder, S::SetAddress} << false;
}

void tst_LMOrderRules::orderingProblems()
{
    QFETCH(QList<LMOrderControl::Step>, steps);
    QFETCH(bool, ok);
    QCOMPARE(LMOrderControl::orderingProblem(steps).isEmpty(), ok);
}

void tst_LMOrderRules::addressCheck_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("street");
    QTest::addColumn<QString>("country");
    QTest::addColumn<bool>("valid");
    // This row sits on the lower limits: two characters for each name and one for the street. The
    // next rows go one below each limit in turn while the other fields stay good.
    QTest::newRow("two-character names, one-character street") << "Al" << "Bo" << "X" << "Germany" << true;
    QTest::newRow("one-character first name") << "A" << "Bond" << "Main St" << "Germany" << false;
    QTest::newRow("one-character last name") << "Anna" << "B" << "Main St" << "Germany" << false;
    QTest::newRow("no street") << "Anna" << "Bond" << "" << "Germany" << false;
    QTest::newRow("no country") << "Anna" << "Bond" << "Main St" << "" << false;
}

void tst_LMOrderRules::addressCheck()
{
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(QString, street);
    QFETCH(QString, country);
    QFETCH(bool, valid);
    // The fields are positional: company, first name, last name, street, postal code, city, state,
    // country and ISO code. Company and state are empty in every row, including the valid one, so
    // neither is required.
    LMAddressRules::Address a{"", first, last, street, "24103", "Kiel", "", country, "DE"};
    QCOMPARE(LMAddressRules::isValid(a), valid);
    // The address is invalid without a postal code whatever the row says. Only the first row
    // really proves this, since the others are already invalid for another reason.
    a.zip.clear();
    QVERIFY(!LMAddressRules::isValid(a));
}

void tst_LMOrderRules::addressByRegionRules_data()
{
    using F = LMAddressRules::Field;
    QTest::addColumn<QString>("iso");
    QTest::addColumn<QString>("locale"); // the lab's locale of the country; empty for a lab naming none
    QTest::addColumn<QString>("street");
    QTest::addColumn<QString>("zip");
    QTest::addColumn<int>("field");
    // A missing value and a malformed one give different fields, Zip against ZipInvalid and Street
    // against StreetInvalid. The expected field is stored as an int, so the enum is cast in the
    // rows and again at the comparison.
    QTest::newRow("DE, five digits") << "DE" << "de_DE" << "Hafenweg 3" << "24103" << int(F::None);
    QTest::newRow("DE, letters") << "DE" << "de_DE" << "Hafenweg 3" << "ABC" << int(F::ZipInvalid);
    QTest::newRow("DE, four digits") << "DE" << "de_DE" << "Hafenweg 3" << "2410" << int(F::ZipInvalid);
    // With no locale from the lab, the ISO code alone must still lead to the German rules;
    // otherwise "ABC" would pass as it does for France, which has no region in the file.
    QTest::newRow("DE without a locale, letters") << "DE" << "" << "Hafenweg 3" << "ABC" << int(F::ZipInvalid);
    QTest::newRow("DE, no postal code") << "DE" << "de_DE" << "Hafenweg 3" << "" << int(F::Zip);
    QTest::newRow("DE, no street") << "DE" << "de_DE" << "" << "24103" << int(F::Street);
    QTest::newRow("DE, street too long") << "DE" << "de_DE" << QString(51, u'a') << "24103" << int(F::StreetInvalid);
    QTest::newRow("AT, four digits") << "AT" << "de_AT" << "Ring 1" << "1010" << int(F::None);
    // The Austrian pattern asks for four digits, and 24103 contains four in a row. The row fails
    // unless the pattern has to match the whole postal code.
    QTest::newRow("AT, five digits") << "AT" << "de_AT" << "Ring 1" << "24103" << int(F::ZipInvalid);
    QTest::newRow("FR, no region: anything") << "FR" << "fr_FR" << "Rue 1" << "ABC" << int(F::None);
}

// The demo edition's region rules decide postal code and street per country.
void tst_LMOrderRules::addressByRegionRules()
{
    QFETCH(QString, iso);
    QFETCH(QString, locale);
    QFETCH(QString, street);
    QFETCH(QString, zip);
    QFETCH(int, field);
    const QByteArray file = "<regions>"
                            "<region locale=\"de_DE\"><zip regexp=\"[\\d]{5}\" mode=\"numeric\"/><street maxlength=\"50\"/></region>"
                            "<region locale=\"de_AT\"><zip regexp=\"\\d{4}\" mode=\"numeric\"/></region>"
                            "</regions>";
    const QVariantMap rules = LMRegionRules::rulesFromData(file);
    QCOMPARE(rules.size(), 2);
    const LMAddressRules::Address a{"", "Anna", "Berg", street, zip, "Kiel", "", "Country", iso};
    const LMAddressRules::Field wrong =
        LMAddressRules::wrongField(a, LMAddressRules::regionRulesFor(iso, locale, rules));
    QCOMPARE(int(wrong), field);
    // The message key is empty exactly when no field is wrong, so each error in the rows has a
    // text to show.
    QCOMPARE(LMAddressRules::messageKeyForField(wrong).isEmpty(), field == int(LMAddressRules::Field::None));
}

void tst_LMOrderRules::addressRecordCountry_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("country");
    QTest::addColumn<QString>("iso");
    // The three ways of finding a country are tried in order. A code in the list wins and replaces
    // the title, so Deutschland becomes Germany. Next the title is looked up among the lab's
    // names, which gives AT for Austria despite the code XX. Failing both, title and code are kept
    // as they are.
    QTest::newRow("code in the list") << "Deutschland" << "DE" << "Germany" << "DE";
    QTest::newRow("title is a lab name") << "Austria" << "XX" << "Austria" << "AT";
    QTest::newRow("unknown title, its own code") << "Narnia" << "NA" << "Narnia" << "NA";
    QTest::newRow("nothing known: the list's first") << "Narnia" << "" << "Narnia" << "AT";
}

void tst_LMOrderRules::addressRecordCountry()
{
    QFETCH(QString, title);
    QFETCH(QString, code);
    QFETCH(QString, country);
    QFETCH(QString, iso);
    // QVariantMap keeps its keys sorted, so the list's first entry is AT whatever order the pairs
    // are written in. The last row depends on this: with an empty code, Narnia is sent with AT.
    const QVariantMap list{{"AT", "Austria"}, {"DE", "Germany"}};
    const LMAddressRules::Address a{"ACME", "Anna", "Bond", "Main St 1", "24103", "Kiel", "SH", title, code};
    const QVariantMap record = LMAddressRules::record(a, list);
    QCOMPARE(record.value("country").toString(), country);
    QCOMPARE(record.value("iso_country").toString(), iso);
    QCOMPARE(record.value("company_name").toString(), QString("ACME"));
    QCOMPARE(record.value("state_province").toString(), QString("SH"));
    QCOMPARE(record.size(), 9);
}

void tst_LMOrderRules::rememberedAddress()
{
    const LMAddressRules::Address a{"ACME", "Anna", "Bond", "Main St 1", "24103", "Kiel", "SH", "Germany", "DE"};
    const QVariantMap kept = LMAddressRules::rememberedValues(a, true);
    QCOMPARE(kept.size(), 8);
    QCOMPARE(kept.value("BRPrefsCountry").toString(), QString("Germany"));
    const LMAddressRules::Address back = LMAddressRules::fromRemembered(kept);
    QCOMPARE(back.street, a.street);
    QCOMPARE(back.state, a.state);
    // Forgetting does not return an empty map. It returns the same number of keys with empty
    // values, so a caller that stores the map overwrites the old address instead of leaving it in
    // place.
    const QVariantMap forgotten = LMAddressRules::rememberedValues(a, false);
    QCOMPARE(forgotten.size(), 8);
    for (const QVariant &value : forgotten)
        QCOMPARE(value.toString(), QString());
}

void tst_LMOrderRules::paymentOffers_data()
{
    QTest::addColumn<QVariantList>("codes");
    QTest::addColumn<QStringList>("titles");
    // The codes are given in falling order and the titles expected in rising order of code, so the
    // offers do not follow the order of the list passed in. Code 0 is Credit card, 1 is Pickup and
    // 3 is Invoice.
    QTest::newRow("3, 1, 0") << QVariantList{3, 1, 0} << QStringList{"Credit card", "Pickup", "Invoice"};
    QTest::newRow("all") << QVariantList{8, 7, 6, 5, 4, 3, 2, 1, 0}
                         << QStringList{"Credit card", "Pickup", "Debit", "Invoice", "Form based credit card",
                                        "Web Banking", "IDEAL", "Cash On Delivery", "PayPal"};
    QTest::newRow("unknown codes are left out") << QVariantList{-1, 42} << QStringList();
}

void tst_LMOrderRules::paymentOffers()
{
    QFETCH(QVariantList, codes);
    QFETCH(QStringList, titles);
    QStringList shown;
    for (const LMPaymentRules::Offer &offer : LMPaymentRules::offers(codes))
        shown << offer.title;
    QCOMPARE(shown, titles);
    QCOMPARE(LMPaymentRules::subPageForCode(4), int(LMPaymentRules::NoSubPage));
    QCOMPARE(LMPaymentRules::subPageForCode(0), int(LMPaymentRules::CardPage));
    QCOMPARE(LMPaymentRules::subPageForCode(2), int(LMPaymentRules::BankPage));
    // Tags are not payment codes. Tag 0 has no summary key although code 0 is a credit card, and
    // tag 4 means Cash On Delivery, which has code 7 in the table above. None of these checks uses
    // the row, so they repeat for each one.
    QCOMPARE(LMPaymentRules::summaryKeyForTag(0), QString());
    QCOMPARE(LMPaymentRules::summaryKeyForTag(9), QString());
    QCOMPARE(LMPaymentRules::summaryKeyForTag(4), QString("Cash On Delivery"));
}

void tst_LMOrderRules::cardCheck_data()
{
    QTest::addColumn<QString>("cvv");
    QTest::addColumn<bool>("valid");
    QTest::newRow("3 digits") << "123" << true;
    QTest::newRow("4 digits") << "1234" << false;
    QTest::newRow("2 digits") << "12" << false;
}

void tst_LMOrderRules::cardCheck()
{
    QFETCH(QString, cvv);
    QFETCH(bool, valid);
    const LMPaymentRules::Card card{"VISA", "Anna Bond", "4111111111111111", "01", "2027", cvv};
    QCOMPARE(LMPaymentRules::cardIsValid(card), valid);
    // The record is built for invalid cards too, with the value unchanged; checking the card first
    // is left to the caller. The keys compare in alphabetical order because the map sorts them.
    const QVariantMap record = LMPaymentRules::cardRecord(card);
    QCOMPARE(record.value("cvv").toString(), cvv);
    QCOMPARE(record.keys(), (QStringList{"brand", "cvv", "holder", "month", "number", "year"}));
}

void tst_LMOrderRules::bankCheck_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("country");
    QTest::addColumn<bool>("valid");
    QTest::newRow("8 for DE, alone") << "12345678" << "DE" << true;
    QTest::newRow("5 for DE") << "12345" << "DE" << false;
    // The length of the bank code depends on the country: 8 for DE, 5 for AT. For AT a code of the
    // right length is still refused when the other fields are empty.
    QTest::newRow("5 for AT, alone is too short") << "12345" << "AT" << false;
    QTest::newRow("8 for AT") << "12345678" << "AT" << false;
}

void tst_LMOrderRules::bankCheck()
{
    QFETCH(QString, code);
    QFETCH(QString, country);
    QFETCH(bool, valid);
    QCOMPARE(LMPaymentRules::bankIsValid({"", "", code, ""}, country), valid);
    // One character in another field is enough to make the same five-character Austrian code
    // valid, so the refusal in the row is not caused by the code itself.
    if (country == "AT" && code.size() == 5)
        QVERIFY(LMPaymentRules::bankIsValid({"A", "", code, ""}, country));
}

void tst_LMOrderRules::wrongCardField_data()
{
    using F = LMPaymentRules::Field;
    QTest::addColumn<QString>("holder");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("month");
    QTest::addColumn<QString>("year");
    QTest::addColumn<QString>("cvv");
    QTest::addColumn<int>("field");
    // Today is 17 December 2026 in every row.
    QTest::newRow("good") << "Anna Bond" << "4111111111111111" << "12" << "2026" << "123" << int(F::None);
    QTest::newRow("blanks and dashes in the number")
        << "Anna Bond" << "4111 1111-1111 1111" << "01" << "2027" << "123" << int(F::None);
    // A holder made only of a blank counts as missing.
    QTest::newRow("no holder") << " " << "4111111111111111" << "01" << "2027" << "123" << int(F::CardHolder);
    QTest::newRow("eight digits") << "Anna Bond" << "12345678" << "01" << "2027" << "123" << int(F::CardNumber);
    // The Luhn sum of 4111111111111111 is 8 + 14 + 8 = 30, a multiple of ten. With a final 2 it is
    // 31, so the number is refused although its length is right.
    QTest::newRow("check digit off") << "Anna Bond" << "4111111111111112" << "01" << "2027" << "123"
                                     << int(F::CardNumber);
    QTest::newRow("a letter") << "Anna Bond" << "411111111111111a" << "01" << "2027" << "123" << int(F::CardNumber);
    // Month and year are judged together. On 17 December 2026 a card for 12/2026 is still good, as
    // the first row shows, while 01/2026 and 11/2026 are over even though the year is the current
    // one.
    QTest::newRow("expired this year") << "Anna Bond" << "4111111111111111" << "01" << "2026" << "123"
                                       << int(F::CardExpiry);
    QTest::newRow("expired last month") << "Anna Bond" << "4111111111111111" << "11" << "2026" << "123"
                                        << int(F::CardExpiry);
    QTest::newRow("four-digit value") << "Anna Bond" << "4111111111111111" << "01" << "2027" << "1234"
                                      << int(F::CardCVV);
}

void tst_LMOrderRules::wrongCardField()
{
    QFETCH(QString, holder);
    QFETCH(QString, number);
    QFETCH(QString, month);
    QFETCH(QString, year);
    QFETCH(QString, cvv);
    QFETCH(int, field);
    const LMPaymentRules::Card card{"VISA", holder, number, month, year, cvv};
    // The day is passed in instead of being read from the clock, which keeps the expiry rows true
    // in later years.
    const LMPaymentRules::Field wrong = LMPaymentRules::wrongCardField(card, QDate(2026, 12, 17));
    QCOMPARE(int(wrong), field);
    QCOMPARE(LMPaymentRules::messageKeyForField(wrong).isEmpty(), wrong == LMPaymentRules::Field::None);
    // The lab gets the digits alone.
    if (wrong == LMPaymentRules::Field::None)
        QCOMPARE(LMPaymentRules::cardRecord(card).value("number").toString(), QString("4111111111111111"));
}

void tst_LMOrderRules::pickupPaymentType_data()
{
    QTest::addColumn<QVariantList>("codes");
    QTest::addColumn<int>("type");
    // Both filled rows expect the last code of the list. In one it is the larger code and in the
    // other the smaller, so picking the highest or the lowest would fail. An empty list gives 0,
    // the same result as a list ending in 0.
    QTest::newRow("[2, 4]") << QVariantList{2, 4} << 4;
    QTest::newRow("[3, 0]") << QVariantList{3, 0} << 0;
    QTest::newRow("none") << QVariantList() << 0;
}

void tst_LMOrderRules::pickupPaymentType()
{
    QFETCH(QVariantList, codes);
    QFETCH(int, type);
    QCOMPARE(LMPaymentRules::pickupPaymentType(codes), type);
}

void tst_LMOrderRules::countryNames_data()
{
    QTest::addColumn<QString>("iso");
    QTest::addColumn<QString>("localeID");
    QTest::addColumn<QString>("labName");
    QTest::addColumn<QString>("localization");
    QTest::addColumn<QString>("title");
    // The lab's name differs from the expected title in the first three rows, so returning it
    // unchanged would fail. It is used only in the last row, where the code is unknown. The
    // localization may be a word such as English or a code such as de.
    QTest::newRow("de_CH in English") << "CH" << "de_CH" << "Schweiz" << "English" << "Switzerland";
    QTest::newRow("de_CH in German") << "CH" << "de_CH" << "Switzerland" << "de" << "Schweiz";
    QTest::newRow("no identifier: the ISO code") << "AT" << "" << "Oesterreich" << "de" << "Österreich";
    QTest::newRow("unknown to ICU: the lab's name") << "QZ" << "" << "Kingdom of Q" << "English" << "Kingdom of Q";
}

void tst_LMOrderRules::countryNames()
{
    QFETCH(QString, iso);
    QFETCH(QString, localeID);
    QFETCH(QString, labName);
    QFETCH(QString, localization);
    QFETCH(QString, title);
    QCOMPARE(LMCountryNames::titleForCountry(iso, localeID, labName, LMCountryNames::languageOfLocalization(localization)),
             title);
}

// This main creates a QCoreApplication without a GUI, so the test runs without a display; code
// that needs widgets cannot be checked here. The moc include after it is needed because the
// Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(tst_LMOrderRules)
#include "tst_LMOrderRules.moc"
