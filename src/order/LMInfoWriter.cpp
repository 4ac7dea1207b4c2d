#include "order/LMInfoWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>

#include "core/BRBundleKeys.h"
#include "core/BRPreferences.h"
#include "helpers/LMConfiguration.h"
#include "helpers/LMExtensions.h"
#include "helpers/LMFileCrypter.h"
#include "helpers/LMFileFormats.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "model/cart/BRShoppingCart.h"
#include "model/product/BRProduct.h"
#include "model/product/BRProductCategory.h"
#include "order/LMHTMLText.h"
#include "platform/AtomicFile.h"
#include "platform/Bundle.h"
#include "platform/Error.h"
#include "platform/Format.h"

namespace {
const QString kInfoWriterErrorDomain = QStringLiteral("LMInfoWriterErrorDomain");
const QString kInfoWriterTemplateFolder = QStringLiteral("html/pricelist/");
const QString kInfoWriterPictureFolder = QStringLiteral("Images/pricelist/");
const QString kInfoWriterResourceFolder = QStringLiteral("{RESSOURCE_FOLDER}");
} // namespace

LMInfoWriter *LMInfoWriter::sharedWriter()
{
    // Main thread only, so a function-local static is all the sharing needs.
    static LMInfoWriter writer;
    return &writer;
}

// --- The three pages ---

QString LMInfoWriter::writeHTMLWithRoot(const BRProductPtr &root, Error *error)
{
    // 1. Say which root is written.
    LMLogDebug("Write html for Root passed %@", root ? root->descriptionWithIdOnly() : QString());
    // 2. Read the category template.
    const QString categoryTemplate = readTemplate(QStringLiteral("template_category"));
    beginPage();
    // 3. and 4. The page is written in the list template's pieces and one
    // piece a category: a large list is never put together in one string.
    const QString listTemplate = readTemplate(QStringLiteral("template_list"));
    const QString placeholder = QStringLiteral("{CATEGORIES}");
    const qsizetype at = listTemplate.indexOf(placeholder);
    QStringList parts{at >= 0 ? listTemplate.left(at) : listTemplate};
    if (root && at >= 0) {
        for (const BRProductPtr &category : root->children()) {
            if (category->categoryOfProduct() == BRCategoryNone)
                continue;
            categoryParts(parts, category->productID(), category, categoryTemplate, false, true, true);
        }
        parts << listTemplate.mid(at + placeholder.size());
    }
    // 5. Write the price list.
    return writePage(QStringLiteral("Prices.html"), parts, error);
}

QString LMInfoWriter::writeHTMLForOrder(const QString &orderID, const QVariantMap &userData, Error *error)
{
    return LM_writeHTMLForOrderTemplate(QStringLiteral("template_order"), QStringLiteral("template_order_category"), orderID,
                                        userData, error);
}

QString LMInfoWriter::writeHTMLForOrderOverview(const QVariantMap &userData, Error *error)
{
    return LM_writeHTMLForOrderTemplate(QStringLiteral("template_order_overview"),
                                        QStringLiteral("template_order_overview_category"), QString(), userData, error);
}

QString LMInfoWriter::LM_writeHTMLForOrderTemplate(const QString &orderTemplate, const QString &categoryTemplate,
                                                   const QString &orderID, const QVariantMap &userData, Error *error)
{
    // 1. Read the templates.
    const QString category = readTemplate(categoryTemplate);
    QString page = readTemplate(orderTemplate);
    beginPage();
    // 2. Group the cart's products as the price list does.
    const BRProductPtr tree = BRShoppingCart::sharedShoppingCart()->fakeProductTree();
    LMLogDebug("Write html for faked ROOT of shopping cart %@", tree->descriptionWithIdOnly());
    // 3. and 4. A table of the cart's products by category.
    const bool shared = category == SharedCategoryTemplate;
    QString products = QStringLiteral("<table>");
    const BRProductList &groups = tree->children();
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const BRProductPtr &group = groups.at(i);
        products += LM_writeHTMLForCategory(group->productID(), group, category, true, !(shared && i > 0), !shared);
    }
    products += QStringLiteral("</table>");
    // 5. The heading of the overview.
    const QString heading = platform::format(QStringLiteral("<br>&nbsp;<br>%@"), localized(QStringLiteral("Order overview")));
    // 6. The customer's data, totals, date and logo.
    const QString thanks = thanksText(userData);
    const QString data = dataBlock(orderID, userData, page);
    const QString sum = sumBlock(userData, page);
    const QString date = htmltext::escaped(dateText());
    const QString logo = htmltext::escaped(pricelistPicturePath(QStringLiteral("logo.png")));
    // 7. Values are escaped, so none of them can carry a placeholder into the page.
    replaceFirst(page, QStringLiteral("{HEADING}"), heading);
    replaceFirst(page, QStringLiteral("{DATE}"), date);
    replaceFirst(page, QStringLiteral("{IMAGE_ALT}"), heading);
    replaceFirst(page, QStringLiteral("{IMAGE_PATH}"), logo);
    replaceFirst(page, QStringLiteral("{THANKS}"), thanks);
    replaceFirst(page, QStringLiteral("{DATA}"), data);
    replaceFirst(page, QStringLiteral("{CATEGORIES}"), products);
    replaceFirst(page, QStringLiteral("{SUM}"), sum);
    page.replace(kInfoWriterResourceFolder, htmltext::escaped(Bundle::main().resourcePath()));
    // 8. Write the confirmation.
    return writePage(QStringLiteral("Confirmation.html"), QStringList{page}, error);
}

QString LMInfoWriter::dateText() const
{
    const QDate date = m_fixedDate.value_or(QDate::currentDate());
    return QLocale::system().toString(date, QLocale::ShortFormat);
}

// --- Templates, pictures, texts and the page file ---

QString LMInfoWriter::readTemplate(const QString &name)
{
    // A template that cannot be read counts as empty text.
    const QString path = LMFileFormats::pathForImageWithPath(kInfoWriterTemplateFolder + name + QStringLiteral(".html"));
    if (path.isEmpty())
        return {};
    return QString::fromUtf8(cryptography::dataWithContentsOfEncryptedPrivateFile(path));
}

QString LMInfoWriter::pricelistPicturePath(const QString &fileName)
{
    return LMFileFormats::pathForImageWithPath(kInfoWriterPictureFolder + fileName);
}

void LMInfoWriter::replaceFirst(QString &text, const QString &placeholder, const QString &value)
{
    // A template lacking the placeholder is left as it is.
    const qsizetype at = text.indexOf(placeholder);
    if (at >= 0)
        text.replace(at, placeholder.size(), value);
}

QString LMInfoWriter::localized(const QString &key)
{
    return LMConfiguration::shared()->localizedString(key);
}

void LMInfoWriter::beginPage()
{
    m_moneyFormatter = extensions::currencyFormatter();
    m_moneyTexts.clear();
    m_pricesHidden = pricesHidden();
}

QString LMInfoWriter::money(double amount) const
{
    const float value = float(amount);
    auto text = m_moneyTexts.constFind(value);
    if (text == m_moneyTexts.cend())
        text = m_moneyTexts.insert(value, m_moneyFormatter.stringFromNumber(value));
    return *text;
}

bool LMInfoWriter::pricesHidden()
{
    return BRPreferences::preferences()->bundleBoolValue(BRIsUnbrandedOrvikVersion);
}

QString LMInfoWriter::writePage(const QString &fileName, const QStringList &parts, Error *error)
{
    const QString path = LMFileFormats::cachesDirectory() + u'/' + fileName;
    QString why;
    // Written whole or not at all; QString::toUtf8 replaces what it cannot encode.
    QSaveFile file(path);
    // The order pages carry the customer's address.
    bool written = atomicfile::open(file, atomicfile::Access::OwnerOnly);
    for (qsizetype i = 0; written && i < parts.size(); ++i)
        written = atomicfile::writeAll(file, parts.at(i).toUtf8());
    if (!written) {
        why = file.errorString();
        file.cancelWriting();
    }
    if (written && atomicfile::commit(file, &why))
        return path;
    // No stale page (perhaps of another order) may be shown in its place.
    QFile::remove(path);
    LMLogError("Could not write %@: %@", path, why);
    setError(error, Error::withTexts(kInfoWriterErrorDomain, 1,
                                     LMLocalizedString(QStringLiteral("The page “%@” could not be written."), path), why));
    return {};
}
