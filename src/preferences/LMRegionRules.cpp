/*
 * Reads input rules for address fields from an encrypted XML resource and checks text against
 * them. loadFromBundle() decrypts the file, and rulesFromData() turns it into a map from region
 * key to field kind to rule. textSatisfiesRule() takes one such rule and applies its pattern,
 * lengths and character mode. An empty pattern, an empty mode or a length of 0 sets no
 * restriction. An invalid pattern or unknown mode is logged and accepts the text.
 */
#include "preferences/LMRegionRules.h"

#include <QRegularExpression>

#include "helpers/LMFileCrypter.h"
#include "helpers/LMLog.h"
#include "helpers/XMLTree.h"
#include "platform/Bundle.h"

namespace {
const QString kRegionElement = QStringLiteral("region");
const QString kLocaleAttribute = QStringLiteral("locale");
const QString kCountryAttribute = QStringLiteral("country");
const QString kValidatableField = QStringLiteral("validatable_field");
const QString kTypeAttribute = QStringLiteral("type");
const QString kLengthAttribute = QStringLiteral("length");
const QString kZipLengthAttribute = QStringLiteral("ziplength");
const QString kZipModeAttribute = QStringLiteral("zipmode");
const QString kModeAllChars = QStringLiteral("allchars");
const QString kModeNumeric = QStringLiteral("numeric");
const QString kModeAlphanum = QStringLiteral("alphanum");
const QString kModeAlphanumSpace = QStringLiteral("alphanumspace");
// The keys are lower case because kindOfFieldElement() lowers a name before the lookup.
const QHash<QString, QString> kKindForFieldName{{QStringLiteral("zip"), LMRegionRules::ZipKind},
                                                 {QStringLiteral("phone"), LMRegionRules::PhoneKind},
                                                 {QStringLiteral("street"), LMRegionRules::StreetKind}};

// The leading integer of a text, as editions write numbers ("5", " 12 ", "5 chars").
int leadingInteger(const QString &text)
{
    // Text without a leading number gives 0, and so does a number too large for int. A sign is
    // read too: "-3" gives -3, which the length checks ignore because they test for more than 0.
    static const QRegularExpression number(QStringLiteral("^\\s*([+-]?\\d+)"));
    const QRegularExpressionMatch match = number.match(text);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

// The order of the names is their precedence. Presence decides, not content: an empty first
// attribute hides a filled second one.
QString firstPresent(const QVariantMap &attributes, std::initializer_list<QString> names)
{
    for (const QString &name : names)
        if (attributes.contains(name))
            return XMLTree::decodedText(attributes.value(name).toString());
    return {};
}

// The document's root element: the declaration, document type and comments
// before it do not count.
XMLTreePtr rootElement(const XMLTreePtr &document)
{
    for (const XMLTreePtr &child : document->children())
        if (child->type() == XMLTree::Element)
            return child;
    return nullptr;
}

// The field kind of one rule element; empty (and logged) when it has none.
QString kindOfFieldElement(const XMLTreePtr &element)
{
    // A field is named either by its element or by a type attribute: <zip> and <validatable_field
    // type="ZIP"> both give ZipKind.
    QString fieldName = element->name().toLower();
    if (fieldName == kValidatableField) {
        const QString type = element->attributeNamed(kTypeAttribute);
        if (type.isNull()) {
            LMLogError("Could not interpret validation field! Could not extract field type %@", element->xml());
            return {};
        }
        fieldName = XMLTree::decodedText(type).toLower();
    }
    const QString kind = kKindForFieldName.value(fieldName);
    if (kind.isEmpty())
        LMLogError("Could not interpret validation field %@", element->name());
    return kind;
}
} // namespace

QVariantMap LMRegionRules::loadFromBundle()
{
    const QString path = Bundle::main().pathForResource(ResourceName, ResourceType);
    if (path.isEmpty()) {
        LMLogWarn("No AppRgn file found");
        return {};
    }
    return rulesFromData(cryptography::dataWithContentsOfEncryptedPrivateFile(path));
}

// Unreadable XML, a missing root and a document without regions all give an empty map, so the
// caller sees no difference between them.
QVariantMap LMRegionRules::rulesFromData(const QByteArray &data)
{
    const XMLTreePtr document = XMLTree::treeWithData(data);
    const XMLTreePtr root = document ? rootElement(document) : nullptr;
    if (!root) {
        LMLogError("Error occured while reading AppRgn.dat: %@",
                   document ? QStringLiteral("no root element") : QStringLiteral("not well-formed XML"));
        return {};
    }
    QList<XMLTreePtr> regions;
    // Only direct children of the root count, and the region name must match in case, unlike the
    // field names.
    for (const XMLTreePtr &child : root->children())
        if (child->type() == XMLTree::Element && child->name() == kRegionElement)
            regions << child;
    if (regions.isEmpty()) {
        LMLogDebug("no regions in AppRgn.dat");
        return {};
    }
    QVariantMap rules;
    for (const XMLTreePtr &region : std::as_const(regions)) {
        // The locale attribute wins over country; a region with neither cannot be looked up and is
        // skipped.
        QString key = region->attributeNamed(kLocaleAttribute);
        if (key.isNull())
            key = region->attributeNamed(kCountryAttribute);
        if (key.isNull())
            continue;
        QVariantMap fields;
        for (const XMLTreePtr &element : region->children()) {
            if (element->type() != XMLTree::Element)
                continue;
            const QString kind = kindOfFieldElement(element);
            // A second element of the same kind replaces the first.
            if (!kind.isEmpty())
                fields.insert(kind, ruleFromAttributes(element->attributes()));
        }
        // A repeated key replaces the whole earlier region without merging fields. A region with
        // no usable field still gets an entry, with an empty map.
        rules.insert(XMLTree::decodedText(key), fields);
    }
    return rules;
}

// The rule holds all six keys whatever the element has; absent attributes become an empty text, 0
// or false. Where several names are listed, they are alternatives for one value. Auto-uppercase is
// read as a number, so "1" turns it on while "yes" gives 0 and leaves it off.
QVariantMap LMRegionRules::ruleFromAttributes(const QVariantMap &attributes)
{
    return {
        {RegexpKey, firstPresent(attributes, {RegexpKey})},
        {ModeKey, firstPresent(attributes, {ModeKey, kZipModeAttribute})},
        {MaxLengthKey, leadingInteger(firstPresent(attributes, {MaxLengthKey, kLengthAttribute, kZipLengthAttribute}))},
        {MinLengthKey, leadingInteger(firstPresent(attributes, {MinLengthKey}))},
        {AutoUppercaseKey, leadingInteger(firstPresent(attributes, {AutoUppercaseKey})) != 0},
        {ErrorMessageKey, firstPresent(attributes, {ErrorMessageKey})},
    };
}

// With both lengths 5 and the mode numeric, "12345" passes, "1234" fails the minimum and "1234a"
// fails the mode. Lengths count UTF-16 units. The uppercase flag and error message play no part
// here, and an empty rule accepts any text.
bool LMRegionRules::textSatisfiesRule(const QString &text, const QVariantMap &rule)
{
    bool valid = true;
    // 1. Pattern over the whole text.
    const QString regexp = rule.value(RegexpKey).toString();
    if (!regexp.isEmpty() && !textMatchesPattern(text, regexp))
        valid = false;
    // 2. and 3. Lengths.
    const int maxLength = rule.value(MaxLengthKey).toInt();
    if (maxLength > 0 && text.size() > maxLength)
        valid = false;
    const int minLength = rule.value(MinLengthKey).toInt();
    if (minLength > 0 && text.size() < minLength)
        valid = false;
    // 4. Allowed characters.
    const QString mode = rule.value(ModeKey).toString();
    if (!mode.isEmpty() && !textFitsMode(text, mode))
        valid = false;
    return valid;
}

// Writes each \d as an explicit range. Outside a character class \d{5} becomes [0-9]{5}; inside
// one, [\d-] becomes [0-9-], because an inner "]" would end the class early.
QString LMRegionRules::patternWithDigitClasses(const QString &regexp)
{
    QString result;
    bool inBracket = false;
    for (qsizetype i = 0; i < regexp.size(); ++i) {
        const QChar c = regexp.at(i);
        if (c == u'\\' && i + 1 < regexp.size()) {
            // An escape is consumed as a pair, so \[ and \] leave inBracket alone, and in \\d the
            // d stays a plain letter after an escaped backslash.
            const QChar next = regexp.at(++i);
            if (next == u'd')
                result += inBracket ? QStringLiteral("0-9") : QStringLiteral("[0-9]");
            else
                result += c, result += next;
            continue;
        }
        if (!inBracket && c == u'[') {
            inBracket = true;
            result += c;
            // A "]" right after the opening (or its "^") is a member, not the end.
            if (i + 1 < regexp.size() && regexp.at(i + 1) == u'^')
                result += regexp.at(++i);
            if (i + 1 < regexp.size() && regexp.at(i + 1) == u']')
                result += regexp.at(++i);
            continue;
        }
        if (inBracket && c == u']')
            inBracket = false;
        result += c;
    }
    return result;
}

bool LMRegionRules::textMatchesPattern(const QString &text, const QString &regexp)
{
    // anchoredPattern() groups the expression before anchoring it, so each side of an alternation
    // such as a|b must match the whole text. With [0-9]{5}, "123456" is refused.
    const QRegularExpression expression(QRegularExpression::anchoredPattern(patternWithDigitClasses(regexp)));
    if (!expression.isValid()) {
        // The edition's own mistake must not lock the customer out of ordering.
        LMLogError("Invalid AppRgn pattern %@: %@", regexp, expression.errorString());
        return true;
    }
    return expression.match(text).hasMatch();
}

// Empty text fits every mode, since all_of() over nothing is true; a required entry needs a
// minimum length or a pattern. isDigit() also accepts decimal digits of other scripts, which [0-9]
// in a pattern does not. Marks are allowed beside letters so that an accent stored as a separate
// combining character passes.
bool LMRegionRules::textFitsMode(const QString &text, const QString &mode)
{
    const QString lowerMode = mode.toLower();
    std::function<bool(QChar)> allowed;
    if (lowerMode == kModeAllChars)
        return true;
    if (lowerMode == kModeNumeric)
        allowed = [](QChar c) { return c.isDigit(); };
    else if (lowerMode == kModeAlphanum)
        allowed = [](QChar c) { return c.isLetterOrNumber() || c.isMark(); };
    else if (lowerMode == kModeAlphanumSpace)
        allowed = [](QChar c) { return c.isLetterOrNumber() || c.isMark() || c.isSpace(); };
    else {
        LMLogError("Dont know anything about AppRgn mode %@", mode);
        return true;
    }
    return std::all_of(text.cbegin(), text.cend(), allowed);
}
