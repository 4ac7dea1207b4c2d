/*
 * Turns the text of an address card file into a plain record of contact fields. The bytes are read
 * as UTF-8, folded lines are joined, and the lines of the first complete card are parsed into
 * properties with name, types and value. For each wanted field the preferred property is picked,
 * else the first, and its structured value is split into components. The helpers keep no state;
 * each step hands its result to the next.
 */
#include "preferences/LMVCardReader.h"

#include "helpers/HandedFiles.h"

#include <QFile>
#include <QList>
#include <QStringList>

#include "helpers/LMLocalizedString.h"
#include "platform/Error.h"

namespace {
const QString kErrorDomain = QStringLiteral("Lumaro");
constexpr int kErrorCode = 5400;

// One content line: "group.NAME;PARAM=VALUE;...:value".
struct Property
{
    QString name;
    QStringList types;   // TYPE values, lower case
    bool preferred = false;
    QString value;       // decoded, still with its structure escapes
};

// Folded lines continue after a line break followed by a space or a tab.
QStringList unfoldedLines(const QString &text)
{
    QString normalised = text;
    // The pair is replaced first: turning "\r" into "\n" before that would make two breaks of one,
    // and a continuation would then join the empty line between them.
    normalised.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
    QStringList lines;
    for (const QString &line : normalised.split(u'\n')) {
        // "NOTE:ab" followed by " cd" becomes "NOTE:abcd"; just the one leading blank is dropped,
        // as further blanks belong to the value. A blank at the start of the very first line has
        // nothing to continue and stays.
        if (!lines.isEmpty() && (line.startsWith(u' ') || line.startsWith(u'\t')))
            lines.last() += line.mid(1);
        else if (!lines.isEmpty() && lines.last().endsWith(u'=') && lines.last().contains(QLatin1String("QUOTED-PRINTABLE"), Qt::CaseInsensitive))
            lines.last() = lines.last().chopped(1) + line; // a soft line break of version 2.1
        else
            lines << line;
    }
    return lines;
}

QByteArray quotedPrintableDecoded(const QByteArray &bytes)
{
    QByteArray result;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // "=C3=A9" gives the two bytes C3 and A9. A "=" with fewer than two characters after it,
        // or with a pair that does not convert as hexadecimal, is copied unchanged.
        if (bytes.at(i) == '=' && i + 2 < bytes.size()) {
            bool ok = false;
            const int value = bytes.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                result += char(value);
                i += 2;
                continue;
            }
        }
        result += bytes.at(i);
    }
    return result;
}

std::optional<Property> parseLine(const QString &line)
{
    const qsizetype colon = line.indexOf(u':');
    // A line without a colon, or with nothing before it, is no property, and the caller skips it.
    if (colon <= 0)
        return std::nullopt;
    QStringList head = line.left(colon).split(u';');
    Property property;
    // The group prefix goes: "item1.email" gives "EMAIL". takeFirst leaves just the parameters in
    // head for the loop below.
    property.name = head.takeFirst().section(u'.', -1).toUpper();
    property.value = line.mid(colon + 1);
    bool quotedPrintable = false;
    for (const QString &parameter : std::as_const(head)) {
        const QString key = parameter.section(u'=', 0, 0).trimmed().toUpper();
        // Quotes are removed before the split, so TYPE="work,voice" yields the two types "work"
        // and "voice".
        const QString values = parameter.section(u'=', 1).remove(u'"').toLower();
        const QStringList list = values.split(u',', Qt::SkipEmptyParts);
        if (key == QLatin1String("TYPE"))
            property.types << list;
        else if (key == QLatin1String("PREF"))
            property.preferred = true;
        else if (key == QLatin1String("ENCODING"))
            quotedPrintable = values == QLatin1String("quoted-printable");
        else if (!parameter.contains(u'='))
            property.types << key.toLower(); // version 2.1 writes bare types ("HOME", "PREF")
    }
    // The mark comes in several spellings: TYPE=pref and a bare PREF end up in the types and are
    // caught here, while PREF=1 has set the flag in the loop, whatever its number.
    if (property.types.contains(QLatin1String("pref")))
        property.preferred = true;
    // Decoding works on bytes, and a multi-byte character is complete only after all its escapes
    // are decoded: "M=C3=BCller" becomes "Müller" in the UTF-8 step.
    if (quotedPrintable)
        property.value = QString::fromUtf8(quotedPrintableDecoded(property.value.toLatin1()));
    return property;
}

// The components of a structured value split at unescaped ";", each unescaped.
QStringList components(const QString &value)
{
    // Starting with one empty part keeps parts.last() valid and makes an empty value give one
    // empty component.
    QStringList parts{QString()};
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // The character after a backslash is taken literally, except n and N, which give a line
        // break: "a\;b;c" splits into "a;b" and "c". A backslash at the very end is kept.
        if (c == u'\\' && i + 1 < value.size()) {
            const QChar next = value.at(++i);
            parts.last() += (next == u'n' || next == u'N') ? QChar(u'\n') : next;
        } else if (c == u';') {
            parts << QString();
        } else {
            parts.last() += c;
        }
    }
    return parts;
}

QString component(const QStringList &parts, int index)
{
    // value() gives an empty string beyond the end, so shortened values with missing trailing
    // components need no check by the caller.
    return parts.value(index).trimmed();
}

// The preferred property of a name, else its first.
std::optional<Property> chosen(const QList<Property> &properties, const QString &name)
{
    std::optional<Property> first;
    for (const Property &property : properties) {
        if (property.name != name)
            continue;
        // A preferred property wins at once, even after others of the same name; first is the
        // answer only when the loop finds none.
        if (property.preferred)
            return property;
        if (!first)
            first = property;
    }
    return first;
}

// The properties of the first card in the text.
QList<Property> firstCardProperties(const QStringList &lines, bool *found)
{
    QList<Property> properties;
    bool inCard = false;
    *found = false;
    for (const QString &line : lines) {
        const QString upper = line.trimmed().toUpper();
        if (upper == QLatin1String("BEGIN:VCARD")) {
            inCard = true;
            continue;
        }
        // found is set here alone, so a card cut off before its end line counts as no card,
        // although its properties were collected. Stopping here also ignores any further cards.
        if (upper == QLatin1String("END:VCARD") && inCard) {
            *found = true;
            break;
        }
        if (inCard)
            if (const std::optional<Property> property = parseLine(line))
                properties << *property;
    }
    return properties;
}

LMVCardReader::Card cardFromProperties(const QList<Property> &properties)
{
    LMVCardReader::Card card;
    // The order is family name, given name, additional names, prefix, suffix: "Doe;Jane;;Dr."
    // gives lastname "Doe", firstname "Jane" and salutation "Dr.". Fields of an absent property
    // stay empty.
    if (const auto name = chosen(properties, QStringLiteral("N"))) {
        const QStringList parts = components(name->value);
        card.lastname = component(parts, 0);
        card.firstname = component(parts, 1);
        card.salutation = component(parts, 3);
    }
    if (const auto organisation = chosen(properties, QStringLiteral("ORG")))
        card.organisation = component(components(organisation->value), 0);
    if (const auto address = chosen(properties, QStringLiteral("ADR"))) {
        // Components 0 and 1 are the post office box and the extended address and are passed over:
        // ";;1 Main St;Springfield;IL;62701;USA" starts with the street at index 2.
        const QStringList parts = components(address->value);
        card.street = component(parts, 2);
        card.city = component(parts, 3);
        card.state = component(parts, 4);
        card.zip = component(parts, 5);
        card.country = component(parts, 6);
    }
    if (const auto phone = chosen(properties, QStringLiteral("TEL")))
        card.phoneNumber = component(components(phone->value), 0);
    if (const auto email = chosen(properties, QStringLiteral("EMAIL")))
        card.email = component(components(email->value), 0);
    return card;
}
} // namespace

std::optional<LMVCardReader::Card> LMVCardReader::cardFromData(const QByteArray &data, Error *error)
{
    bool found = false;
    const QList<Property> properties = firstCardProperties(unfoldedLines(QString::fromUtf8(data)), &found);
    // A complete card without any known property still succeeds, with every field empty; an error
    // means that no complete card was found.
    if (!found) {
        setError(error, Error::withTexts(kErrorDomain, kErrorCode, LMLocalizedString(QStringLiteral("No address card")),
                                         LMLocalizedString(QStringLiteral("The file holds no address card."))));
        return std::nullopt;
    }
    return cardFromProperties(properties);
}

std::optional<LMVCardReader::Card> LMVCardReader::cardFromFile(const QString &path, Error *error)
{
    QString refused;
    // Reading is bounded by MaximumFileSize. When it gives no data, the reason left in refused
    // goes into the error, and the parser is not reached.
    const std::optional<QByteArray> data = handedfiles::read(path, MaximumFileSize, &refused);
    if (!data) {
        setError(error, handedfiles::refused(kErrorDomain, kErrorCode, QStringLiteral("No address card"), path, refused));
        return std::nullopt;
    }
    return cardFromData(*data, error);
}
