/*
 * Offers the cut options of a print format and turns a picture file into the JPEG of a chosen cut.
 * An option, taken from the catalogue or else from a bundled file, becomes a print info; the print
 * info becomes a print, which is laid out before the picture is loaded and then processes it. When
 * there is no print, or it yields nothing, the uncut picture is encoded instead. Option lists are
 * cached per product under m_mutex, the shared cutter has a mutex of its own, and test cuts run on
 * a private pool that must finish before the cutter goes.
 */
#include "model/printing/LMPrintsCutter.h"

#include "helpers/LMFileCrypter.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "helpers/XMLTree.h"
#include "model/printing/BRPrintProduct.h"
#include "model/printing/LMCutPicture.h"
#include "model/printing/LMPrintGeometry.h"
#include "model/product/BRProduct.h"
#include "model/protocol/LMProductModel.h"
#include "platform/AtomicFile.h"
#include "platform/Bundle.h"
#include "platform/Format.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

#include <algorithm>

namespace {

const QString kOptionsFileName = QStringLiteral("cut_options.xml");
const QString kOptionsElement = QStringLiteral("cutOptions");
const QString kDefaultFittingKey = QStringLiteral("default_fitting");
const QString kFillInSupportKey = QStringLiteral("fill_in_support");
const QString kFitInSupportKey = QStringLiteral("fit_in_support");
const QString kTestFolderName = QStringLiteral("LumaroCutTests");
const QString kTestGroups[] = {QStringLiteral("Prints"), QStringLiteral("Poster")};
constexpr float kBytesPerPixel = 0.3324468f;

// Call with sharedInstanceMutex() held; the reference gives direct access to the owning pointer,
// which sharedCutter() fills and resetForTests() clears.
std::unique_ptr<LMPrintsCutter> &sharedInstance()
{
    static std::unique_ptr<LMPrintsCutter> cutter;
    return cutter;
}

std::mutex &sharedInstanceMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Title and description are translated here, so a cached option keeps the language that was active
// when it was built.
QVariantMap makeOption(int cutType, const QString &image, const QString &titleKey, const QString &descriptionKey,
                       bool isDefault)
{
    return {{LMCutOptionKey, cutType},
            {LMCutOptionImageKey, image},
            {LMCutOptionTitleKey, LMLocalizedString(titleKey)},
            {LMCutOptionDescriptionKey, LMLocalizedString(descriptionKey)},
            {LMCutOptionDefaultKey, isDefault}};
}

QVariantMap resultFor(const QByteArray &jpeg, const QSizeF &size)
{
    // An empty map is the sign of failure throughout the cutting methods, so an empty JPEG must
    // not be wrapped in a result.
    if (jpeg.isEmpty())
        return {};
    return {{QStringLiteral("image"), jpeg}, {QStringLiteral("imageSize"), size}};
}

// One path component of a text shown to the user, fit for a file name.
QString fileNameComponent(const QString &text)
{
    QString component = text;
    // A slash would be taken as a folder separator: a title with "2/3" in it has to become "2-3"
    // for the file to land in the intended folder.
    component.replace(QLatin1Char('/'), QLatin1Char('-'));
    component.remove(QChar(0));
    return component;
}

} // namespace

bool boolFromString(const QString &text)
{
    // Case does not matter, but any other text, including "1" and the empty string, counts as
    // false. The catalogue's support attributes follow another rule and are compared with "1".
    const QString lower = text.toLower();
    return lower == QLatin1String("yes") || lower == QLatin1String("true");
}

LMPrintsCutter *LMPrintsCutter::sharedCutter()
{
    // The lock covers both the check and the creation, so two threads asking at once get the same
    // cutter. The returned pointer is not owning and becomes invalid with resetForTests().
    std::lock_guard lock(sharedInstanceMutex());
    std::unique_ptr<LMPrintsCutter> &cutter = sharedInstance();
    if (!cutter)
        cutter = std::make_unique<LMPrintsCutter>();
    return cutter.get();
}

void LMPrintsCutter::resetForTests()
{
    // Destroying the cutter waits for its test cuts while the lock is held, so the old one is gone
    // before sharedCutter() can make another.
    std::lock_guard lock(sharedInstanceMutex());
    sharedInstance().reset();
}

LMPrintsCutter::LMPrintsCutter() = default;

LMPrintsCutter::~LMPrintsCutter()
{
    // Queued test cuts hold a plain pointer to this cutter, so they have to end before its members
    // are destroyed.
    waitForTestCuts();
}

unsigned LMPrintsCutter::estimatedSizeWhenApplyingCut(int, const QString &, const LMPrintProductPtr &product) const
{
    if (!product)
        return 0;
    const QSizeF pixels = product->sizeInPixel();
    // Cut type and path have no influence; the estimate is the format's pixel count times a
    // constant. A format of 1800 x 1200 pixels gives 2,160,000 * 0.3324468, about 718,000.
    return unsigned(float(pixels.width()) * float(pixels.height()) * kBytesPerPixel);
}

// Cut options -----------------------------------------------------------------

QVariantList LMPrintsCutter::optionsFromCatalogue(const LMPrintProductPtr &product)
{
    // The default fitting both adds its option and marks it as default, while a support attribute
    // only adds one. With "fit_in" as default and fill_in_support "1", the list holds the classic
    // cut unmarked and then the fit-in cut as default.
    const QString fitting = product->familyAttribute(kDefaultFittingKey);
    const bool fillInSupport = product->familyAttribute(kFillInSupportKey) == QLatin1String("1");
    const bool fitInSupport = product->familyAttribute(kFitInSupportKey) == QLatin1String("1");
    QVariantList options;
    if (fitting == QLatin1String("fill_in") || fillInSupport)
        options.append(makeOption(LMCutTypeClassic23, QStringLiteral("prints_trimming_classic"),
                                  QStringLiteral("classical 2:3 trimming"),
                                  QStringLiteral("Cut image as specified and adapt paper to new ratio"),
                                  fitting == QLatin1String("fill_in")));
    if (fitting == QLatin1String("fit_in") || fitInSupport)
        options.append(makeOption(LMCutTypeFitIn, QStringLiteral("prints_trimming_fitin"), QStringLiteral("fitInImage"),
                                  QStringLiteral("fitInImageDescription"), fitting == QLatin1String("fit_in")));
    // This check must come after the two above, because it asks whether either of them added an
    // option. A variable maximum width is needed in any case: a fixed-width format with
    // "cut_paper" and no support attributes ends with an empty list, and the caller falls back to
    // the file.
    if ((!options.isEmpty() || fitting == QLatin1String("cut_paper")) && product->maxWidthInMillimeter() > 0)
        options.append(makeOption(LMCutTypeVariable, QStringLiteral("prints_trimming_var"),
                                  QStringLiteral("variable format"), QStringLiteral("Adapt paper size to image size"),
                                  fitting == QLatin1String("cut_paper")));
    return options;
}

// A failed read is stored as an empty list, so the file is tried once and not again for each
// product.
QVariantList LMPrintsCutter::fileOptions()
{
    // Called with m_mutex held.
    if (!m_options)
        m_options = loadOptionsFromFile(Bundle::main().resourcePath() + u'/' + kOptionsFileName).value_or(QVariantList());
    return *m_options;
}

QVariantList LMPrintsCutter::getOptionsForProduct(const LMPrintProductPtr &product)
{
    // Without a product there is nothing to key the cache by, and the options from the file are
    // not offered either.
    if (!product)
        return {};
    // 1. Key the options by the product.
    const QString key = product->identifier();
    if (key.isEmpty())
        LMLogError("no product id for product: %@", product->identifier());
    // Held from the lookup to the insertion, so a list is built once even when two threads ask for
    // the same product. It also meets the condition of fileOptions().
    std::lock_guard lock(m_mutex);
    // 2. Use cached options.
    const auto cached = m_productOptions.constFind(key);
    if (cached != m_productOptions.constEnd())
        return *cached;
    // 3. and 4. Take the catalogue's options, else those from the file, and cache them.
    QVariantList options = optionsFromCatalogue(product);
    if (options.isEmpty())
        options = fileOptions();
    // An empty list is cached too. While the entry stays, changed catalogue attributes have no
    // effect for this key.
    m_productOptions.insert(key, options);
    return options;
}

QVariantList LMPrintsCutter::availableOptionsForProduct(const LMPrintProductPtr &product)
{
    return getOptionsForProduct(product);
}

// A cut type the product does not offer falls back to the default option, so the result may carry
// another cut type than the one asked for. The map is empty only when the product has no options
// at all.
QVariantMap LMPrintsCutter::optionForProduct(const LMPrintProductPtr &product, int cutType)
{
    for (const QVariant &option : getOptionsForProduct(product)) {
        if (option.toMap().value(LMCutOptionKey).toInt() == cutType)
            return option.toMap();
    }
    return defaultOptionForProduct(product).value_or(QVariantMap());
}

std::optional<QVariantMap> LMPrintsCutter::defaultOptionForProduct(const LMPrintProductPtr &product)
{
    const QVariantList options = getOptionsForProduct(product);
    if (options.isEmpty())
        return std::nullopt;
    // The first option marked as default wins; when none is marked, the first in the list stands
    // in, so nullopt always means an empty list.
    for (const QVariant &option : options) {
        if (option.toMap().value(LMCutOptionDefaultKey).toBool())
            return option.toMap();
    }
    return options.first().toMap();
}

std::optional<QVariantList> LMPrintsCutter::loadOptionsFromFile(const QString &path)
{
    // Each stage passes an empty value on, so an unreadable file, unparsable XML and a missing
    // options element all end in the one error below. An element without enabled options is no
    // error and gives an empty list.
    const QByteArray data = cryptography::dataWithContentsOfEncryptedFile(path);
    const XMLTreePtr document = data.isEmpty() ? nullptr : XMLTree::treeWithData(data);
    const XMLTreePtr options = document ? document->childNamed(kOptionsElement) : nullptr;
    if (!options) {
        LMLogError("Could not read the cut options file %@", path);
        return std::nullopt;
    }
    return createOptionsFromXML(*options);
}

QVariantList LMPrintsCutter::createOptionsFromXML(const XMLTree &element)
{
    QVariantList options;
    for (const XMLTreePtr &child : element.children()) {
        // Skips nodes that are not elements, such as text between the tags, and options whose
        // enabled attribute is not "yes" or "true".
        if (child->type() != XMLTree::Element || !boolFromString(child->attributeNamed(QStringLiteral("enabled"))))
            continue;
        const QVariantMap option{
            {LMCutOptionKey, child->description().trimmed().toInt()},
            {LMCutOptionImageKey, child->attributeNamed(QStringLiteral("imageName"))},
            {LMCutOptionTitleKey, LMLocalizedString(child->attributeNamed(QStringLiteral("title")))},
            {LMCutOptionDescriptionKey, LMLocalizedString(child->attributeNamed(QStringLiteral("description")))},
            {LMCutOptionDefaultKey, boolFromString(child->attributeNamed(QStringLiteral("default")))}};
        LMLogDebug("Option for cutting with %@ :: %@", option.value(LMCutOptionKey), option.value(LMCutOptionTitleKey));
        options.append(option);
    }
    return options;
}

// Print objects ----------------------------------------------------------------

int LMPrintsCutter::printOperationForCutType(int cutType)
{
    // Keep in step with the switch in printWithImage: the three cropping types have print classes
    // of their own there, and every other value, known or not, is fitted in by both.
    switch (cutType) {
    case LMCutTypeClassic23:
    case LMCutTypeVariable:
    case LMCutTypeCutOverlap:
        return LMPrintOperationCrop;
    default:
        return LMPrintOperationFit;
    }
}

LMPrintInfoPtr LMPrintsCutter::printInfoForProduct(const LMPrintProductPtr &product, int cutType)
{
    const QVariantMap option = optionForProduct(product, cutType);
    // The option is empty for a missing product and for one without options in the catalogue and
    // in the file. Otherwise the whole option becomes the user info of the new print info, and its
    // title the name.
    if (option.isEmpty())
        return nullptr;
    return LMPrintInfo::printInfoWithName(option.value(LMCutOptionTitleKey).toString(), product,
                                          printOperationForCutType(cutType), option);
}

LMPrintPtr LMPrintsCutter::printWithImage(const QImage &image, const LMPrintInfoPtr &printInfo, int cutType)
{
    if (!printInfo)
        return nullptr;
    // The cutType argument selects the class, not the type stored in the print info. The image may
    // still be null here, since cutWithPrint sets it after the layout.
    switch (cutType) {
    case LMCutTypeClassic23:
        return std::make_shared<LMClip23Print>(image, printInfo);
    case LMCutTypeVariable:
        return std::make_shared<LMVariablePrint>(image, printInfo);
    case LMCutTypeCutOverlap:
        return std::make_shared<LMClipPrint>(image, printInfo);
    default:
        return std::make_shared<LMFitInPrint>(image, printInfo);
    }
}

LMPrintPtr LMPrintsCutter::printWithImage(const QImage &image, const LMPrintInfoPtr &printInfo)
{
    return printInfo ? printWithImage(image, printInfo, printInfo->cutType()) : nullptr;
}

LMPrintPtr LMPrintsCutter::printWithImage(const QImage &image, const LMPrintProductPtr &product, int cutType)
{
    const LMPrintInfoPtr printInfo = printInfoForProduct(product, cutType);
    if (!printInfo) {
        qWarning().noquote() << platform::format("No cutting info for product: <%@>",
                                                 product ? product->identifier() : QString());
        return nullptr;
    }
    return printWithImage(image, printInfo, cutType);
}

// Cutting -------------------------------------------------------------------------

QImage LMPrintsCutter::bigImageAtPath(const QString &path, const QSize &landscapeCover) const
{
    return cutpicture::loadPicture(path, landscapeCover);
}

QSize LMPrintsCutter::coverForPrint(const LMPrintPtr &print)
{
    // Every pixel the layout may ask of the picture: the print's target and
    // the format's largest size, both landscape.
    const QSizeF target = LMNormalizedSize(print->printImageTargetSize());
    const QSizeF maximum = LMNormalizedSize(print->printInfo()->maxSize());
    // Rounds up so that a fraction of a pixel never leaves the picture too small: 1771.6 asks for
    // 1772.
    const QSize cover(int(std::ceil(std::max(target.width(), maximum.width()))),
                      int(std::ceil(std::max(target.height(), maximum.height()))));
    // If either side is zero, as for a format without a size, the result is the same QSize() that
    // cutWithPrint passes when it has no print.
    return cover.isEmpty() ? QSize() : cover;
}

QVariantMap LMPrintsCutter::applyCutToImage(const QImage &image, const LMPrintPtr &print, const QString &originalPath)
{
    // 1. Use the print's own processing.
    if (print) {
        // A non-empty result of the print is final; an empty one leads to the plain encoding of
        // the uncut picture below.
        const QVariantMap processed = print->processImage();
        if (!processed.isEmpty())
            return processed;
    }
    // 2. Find the source picture.
    const QString source = print ? print->printInfo()->userInfo().value(LMPrintInfoOriginalPathKey).toString()
                                 : originalPath;
    // Checked only now because the print works on its own image and may succeed without this one.
    if (image.isNull())
        return {};
    return resultFor(cutpicture::jpegData(image, source), QSizeF(image.size()));
}

QVariantMap LMPrintsCutter::cutWithPrint(const QString &path, const LMPrintInfoPtr &printInfo, int cutType)
{
    // 1. and 2. The print is laid out before the picture is read, so that a
    // JPEG is decoded only as large as the print needs.
    const LMPrintPtr print = printInfo ? printWithImage(QImage(), printInfo, cutType) : nullptr;
    const QImage picture = bigImageAtPath(path, print ? coverForPrint(print) : QSize());
    // An unreadable picture ends the cut here, before the print gets a null image.
    if (picture.isNull())
        return {};
    // The print was built with an empty QImage to find the cover, so it needs the real picture
    // before it is processed.
    if (print)
        print->setImage(picture);
    // 4. Apply the cut.
    LMLogDebug("cut %d for print %@", cutType, print ? print->description() : QStringLiteral("none"));
    return applyCutToImage(picture, print, path);
}

QVariantMap LMPrintsCutter::jpegApplyingCut(int cutType, const QString &path, const LMPrintProductPtr &product)
{
    LMPrintInfoPtr printInfo = printInfoForProduct(product, cutType);
    // A missing print info is only reported. The work goes on without a print, and the caller gets
    // the whole picture as JPEG.
    if (!printInfo)
        qWarning().noquote() << platform::format("No cutting info for product: <%@>",
                                                 product ? product->identifier() : QString());
    // 3. Note the original path.
    if (printInfo && !path.isEmpty()
        && printInfo->userInfo().value(LMPrintInfoOriginalPathKey).toString() != path) {
        // userInfo() returns a copy, so the changed map has to be set back to take effect.
        QVariantMap userInfo = printInfo->userInfo();
        userInfo.insert(LMPrintInfoOriginalPathKey, path);
        printInfo->setUserInfo(userInfo);
        qWarning().noquote() << platform::format("reset path for printInfo: %@", path);
    }
    return cutWithPrint(path, printInfo, cutType);
}

QVariantMap LMPrintsCutter::jpegApplyingCutToImageAt(const QString &path, const LMPrintInfoPtr &printInfo)
{
    // The entry's print info belongs to the cart on the main thread: the
    // order thread works on a copy.
    const LMPrintInfoPtr own = printInfo ? printInfo->copy() : nullptr;
    // A path already stored is kept here even if it differs from the argument, whereas
    // jpegApplyingCut replaces it. The stored path is the one applyCutToImage hands to the JPEG
    // encoding when the print yields nothing.
    if (own && !own->userInfo().contains(LMPrintInfoOriginalPathKey)) {
        QVariantMap userInfo = own->userInfo();
        userInfo.insert(LMPrintInfoOriginalPathKey, path);
        own->setUserInfo(userInfo);
    }
    // Without a print info the 0 reaches only the debug log, as no print is built then.
    return cutWithPrint(path, own, own ? own->cutType() : 0);
}

// Start-up hook -----------------------------------------------------------------------

void LMPrintsCutter::testAllCutsForProduct(const LMPrintProductPtr &product, const QString &imagePath,
                                           const QString &name, const QString &suffix)
{
    // The results are written beside the source picture.
    const QString folder = QFileInfo(imagePath).absolutePath();
    // A null product has no options, so the loop body, which uses the product unchecked, is not
    // entered for it.
    for (const QVariant &value : availableOptionsForProduct(product)) {
        const QVariantMap option = value.toMap();
        const QVariantMap cut = jpegApplyingCut(option.value(LMCutOptionKey).toInt(), imagePath, product);
        const QString fileName = platform::format("%@_%@_%@", name, product->identifier(),
                                                  fileNameComponent(option.value(LMCutOptionTitleKey).toString()))
            + u'.' + suffix;
        qWarning().noquote() << platform::format("test cut %@", fileName);
        const QByteArray jpeg = cut.value(QStringLiteral("image")).toByteArray();
        // An empty JPEG and a failed write are logged alike, and the remaining options are still
        // tried.
        if (jpeg.isEmpty() || !atomicfile::write(folder + u'/' + fileName, jpeg))
            LMLogError("test cut %@ could not be written", fileName);
    }
}

void LMPrintsCutter::testAllCutsWithName(const QList<LMPrintProductPtr> &products, const QString &folder)
{
    const QString suffix = QStringLiteral("jpg");
    // Numbering starts at 1 and ends at the first gap: with test1, test2 and test4 present, test4
    // is not used. Result names have an underscore after the number, as in "test1_", so they are
    // not picked up as sources.
    for (int n = 1;; ++n) {
        const QString name = QStringLiteral("test%1").arg(n);
        const QString path = folder + u'/' + name + u'.' + suffix;
        if (!QFileInfo(path).isFile())
            break;
        for (const LMPrintProductPtr &product : products)
            testAllCutsForProduct(product, path, name, suffix);
    }
}

void LMPrintsCutter::testAllCuts()
{
    const QString folder = QDir::home().filePath(kTestFolderName);
    // The folder in the home directory is the switch: without it nothing is cut and no pool is
    // created.
    if (!QFileInfo(folder).isDir())
        return;
    const BRProductPtr root = LMProductModel::sharedModel()->rootProduct();
    QList<LMPrintProductPtr> products;
    // Takes the first child of each group as its sample product; a group that is missing or has no
    // children is left out.
    for (const QString &group : kTestGroups) {
        const BRProductPtr node = root ? root->childForProductIDPath(QStringLiteral("root.") + group) : nullptr;
        if (node && !node->children().isEmpty())
            products.append(BRPrintProduct::forProduct(node->children().first()));
    }
    // The pool is created once and kept for later calls. Its single thread makes the cuts run one
    // after another.
    if (!m_testPool) {
        m_testPool = std::make_unique<QThreadPool>();
        m_testPool->setMaxThreadCount(1);
    }
    // The catalogue is only read while the cuts are made, and start-up need not wait.
    m_testPool->start([this, products, folder] { testAllCutsWithName(products, folder); });
}

void LMPrintsCutter::waitForTestCuts()
{
    // There is no pool unless testAllCuts() has queued work, so the destructor can call this in
    // any case.
    if (m_testPool)
        m_testPool->waitForDone();
}
