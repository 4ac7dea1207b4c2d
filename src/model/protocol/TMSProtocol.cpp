/*
 * Supplies the neutral answers that a lab protocol inherits for whatever it does not override.
 * Nearly all methods ignore their arguments, keep no state and return a fixed value, so a setter
 * here has no effect on the matching getter. They also leave the Error argument untouched, which
 * callers such as the protocol controller read as no failure. Real work is done only in the coupon
 * deduction, which is a free function over a totals map, in the resource lookup and in the few
 * calls passed on to the file helpers.
 */
#include "model/protocol/TMSProtocol.h"

#include <algorithm>
#include <cstdlib>

#include <QDir>
#include <QFileInfo>

#include "helpers/LMFileFormats.h"
#include "platform/Bundle.h"

TMSProtocol::TMSProtocol() = default;
TMSProtocol::~TMSProtocol() = default;

void TMSProtocol::loadProtocolConfiguration() {}
// This overload and the one with an Error are separate virtuals and neither calls the other, so
// overriding one leaves the other neutral.
int TMSProtocol::setupProducts(const BRProductPtr &)
{
    return 0;
}

void TMSProtocol::createSessionForProductsGroup(const QString &, Error *) {}
void TMSProtocol::registerUser(const QVariantMap &, Error *) {}
int TMSProtocol::totalSumForCart(BRShoppingCart *)
{
    return -1;
}

bool TMSProtocol::needsCouponAfterLogin()
{
    return false;
}

QStringList TMSProtocol::couponReductionTypes()
{
    // Names all four reduction types; a lab whose coupons reduce less has to narrow the list.
    return {TMSCouponReductionTypeBaseFee, TMSCouponReductionTypeOrderValue, TMSCouponReductionTypePaymentFee,
            TMSCouponReductionTypeShippingFee};
}

int TMSProtocol::couponValue()
{
    return 0;
}

void TMSProtocol::setCouponCode(const QString &) {}
void TMSProtocol::setUsesCoupon(bool) {}
bool TMSProtocol::markCouponButDontCheck(const QString &, Error *)
{
    return false;
}

bool TMSProtocol::supportsCDOrder()
{
    return false;
}

bool TMSProtocol::isCDOrder()
{
    return false;
}

void TMSProtocol::setCDOrder(bool) {}

float TMSProtocol::calculatedPriceForPrints(const QVariantList &, const BRProductPtr &)
{
    return 0.0f;
}

std::optional<QVariantMap> TMSProtocol::calculateCart(BRShoppingCart *)
{
    return std::nullopt;
}

// No request means that the lab is not asked. A protocol that returns one has to override the next
// two steps as well, since their neutral versions give an invalid reply and no totals.
std::optional<QVariant> TMSProtocol::labCartCalculationRequest(BRShoppingCart *)
{
    return std::nullopt;
}

QVariant TMSProtocol::askLabForCartCalculation(const QVariant &)
{
    return {};
}

std::optional<QVariantMap> TMSProtocol::applyLabCartCalculation(BRShoppingCart *, const QVariant &)
{
    return std::nullopt;
}

QVariant TMSProtocol::transferCostForCart(BRShoppingCart *)
{
    return {};
}

void TMSProtocol::setUpdateTimeInterval(double) {}
bool TMSProtocol::updateAvailable(Error *)
{
    return false;
}

// With 0 and no error set, the controller's updateProtocolData() shows no dialog and returns
// false.
int TMSProtocol::performUpdate(Error *)
{
    return 0;
}

void TMSProtocol::loadProtocolConfiguration(Error *) {}
int TMSProtocol::setupProducts(const BRProductPtr &, Error *)
{
    return 0;
}

void TMSProtocol::createSession(Error *) {}
void TMSProtocol::closeSession(Error *) {}
void TMSProtocol::loginUser(const QVariantMap &, Error *) {}
void TMSProtocol::updateUserData(const QVariantMap &, Error *) {}
std::optional<QVariantMap> TMSProtocol::userData()
{
    return std::nullopt;
}

QString TMSProtocol::securityQuestionForUser(const QVariantMap &, Error *)
{
    return {};
}

void TMSProtocol::requestNewPasswordForUser(const QVariantMap &, const QString &, Error *) {}
std::optional<QVariantMap> TMSProtocol::countryList()
{
    return std::nullopt;
}

std::optional<QVariantMap> TMSProtocol::extendedCountryList()
{
    return std::nullopt;
}

std::optional<QVariantMap> TMSProtocol::subdivisionsForCountry(const QVariant &)
{
    return std::nullopt;
}

std::optional<QVariantList> TMSProtocol::paymentInfoList()
{
    return std::nullopt;
}

std::optional<QVariantList> TMSProtocol::pickupStoreListForFindMask(const QString &, int, Error *)
{
    return std::nullopt;
}

std::optional<QVariantList> TMSProtocol::creditCardList()
{
    return std::nullopt;
}

bool TMSProtocol::usesCoupon()
{
    return false;
}

bool TMSProtocol::checkCoupon(const QString &, Error *)
{
    return false;
}

int TMSProtocol::checkComplexCoupon(const QString &, Error *)
{
    return 0;
}

void TMSProtocol::setShippingMethod(int) {}
int TMSProtocol::shippingMethod()
{
    // Fixed, whatever setShippingMethod() was given; a protocol that offers a choice has to
    // override both.
    return TMSShippingStorePickup;
}

std::optional<QVariantList> TMSProtocol::shippingMethodPaymentList()
{
    return std::nullopt;
}

// False even for the web form types 5 to 8. A protocol that uses forms overrides this together
// with formURLForPayment(), which gives an empty URL here.
bool TMSProtocol::formBasedPayment(int)
{
    return false;
}

QUrl TMSProtocol::formURLForPayment(int)
{
    return {};
}

bool TMSProtocol::formBasedPaymentMadeForOrder(Error *)
{
    return false;
}

// Compares the sum before the coupon with the total. Products 1000, base 100 and shipping 295 make
// 1395; with a total of 895 and a coupon of 500 the result is 500. With a coupon of 2000 and a
// total of 0 it is 1395, the part that could be used.
qint64 TMSCartCouponDeducted(const QVariantMap &totals)
{
    // The absolute value accepts a coupon stored with either sign and keeps the upper bound of the
    // clamp from falling below its lower bound of 0.
    const qint64 coupon = std::abs(totals.value(TMSCartCoupon).toLongLong());
    qint64 before = 0;
    // A missing key yields an invalid QVariant, which converts to 0, so partial totals need no
    // special case.
    for (const QString &key : {TMSCartProducts, TMSCartBase, TMSCartShipping, TMSCartPayment})
        before += totals.value(key).toLongLong();
    // A total above the sum gives 0 instead of a negative deduction, and a larger gap than the
    // coupon's value is cut to that value.
    return std::clamp(before - totals.value(TMSCartTotal).toLongLong(), qint64(0), coupon);
}

bool TMSProtocol::carriesPaymentDataForShipping(int)
{
    return true;
}

void TMSProtocol::setPaymentType(int) {}
int TMSProtocol::paymentType()
{
    // Fixed as well: setPaymentType() stores nothing here, so the two have to be overridden
    // together.
    return TMSPaymentAtPickup;
}

void TMSProtocol::setPaymentData(const QVariantMap &) {}
void TMSProtocol::setShippingAddress(const QVariantMap &) {}
void TMSProtocol::setPickupLocationID(const QString &) {}

int TMSProtocol::createOrderForCart(BRShoppingCart *, Error *)
{
    return 0;
}

void TMSProtocol::createOrderImagesForCart(BRShoppingCart *, const QString &, Error *) {}
void TMSProtocol::createOrderXMLForCDOrderWithCart(BRShoppingCart *, const QString &, const QVariant &, Error *) {}
// Starts nothing: the handle is invalid and the delegate gets no report, so a caller must not wait
// for the finishing one.
QVariant TMSProtocol::startUpload(TMSProtocolDelegate *, Error *)
{
    return {};
}

void TMSProtocol::stopUpload(const QVariant &, Error *) {}
void TMSProtocol::pauseUpload(const QVariant &, Error *) {}
void TMSProtocol::resumeUpload(const QVariant &, Error *) {}

QVariantMap *TMSProtocol::attributes()
{
    // Callers have to test for null before they read or write an attribute.
    return nullptr;
}

bool TMSProtocol::supportsSecurityQuestion()
{
    return true;
}

std::optional<QVariantList> TMSProtocol::availableShippingMethodsForCart(BRShoppingCart *)
{
    return std::nullopt;
}

std::optional<QStringList> TMSProtocol::canMixGroup(const QString &group)
{
    // Only a null string means no group; an empty but non-null one still comes back as a list of
    // one.
    if (group.isNull())
        return std::nullopt;
    return QStringList{group};
}

std::optional<QVariantMap> TMSProtocol::calculateFeesForGroup(const QString &, int)
{
    return std::nullopt;
}

QString TMSProtocol::pathForResourceOfName(const QString &name)
{
    const QFileInfo file(name);
    const QString extension = file.suffix();
    // Cuts off the suffix and its dot: "prices.xml" has 10 characters, 10 - 3 - 1 leaves "prices".
    // The suffix comes from the file name part alone, so a dot in a folder name does not split the
    // path, and any folder stays in the base.
    const QString base = extension.isEmpty() ? name : name.left(name.size() - extension.size() - 1);
    const QString localized = LMFileFormats::localePathForResource(base, extension);
    // A path that was returned but has no file behind it also falls through to the resource
    // folder.
    if (!localized.isEmpty() && QFileInfo::exists(localized))
        return localized;
    return Bundle::main().resourcePath() + u'/' + name;
}

QString TMSProtocol::cacheDirectory()
{
    return LMFileFormats::cachesDirectory();
}

std::optional<QVariantMap> TMSProtocol::readShopIniFileAtPath(const QString &, Error *)
{
    return std::nullopt;
}

std::optional<QVariantMap> TMSProtocol::sessionResult()
{
    return std::nullopt;
}

void TMSProtocol::setUsesZeroPayment() {}
