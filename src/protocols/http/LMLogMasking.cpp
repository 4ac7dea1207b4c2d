#include "protocols/http/LMLogMasking.h"

namespace LMLogMasking {
namespace {

const QString kCDataStart = QStringLiteral("<![CDATA[");
const QString kCDataEnd = QStringLiteral("]]>");

bool endsTagName(QChar c)
{
    return c.isSpace() || c == u'>' || c == u'/';
}

// Where the end tag of the element named tag begins, looking from from on and
// stepping over character data (which may hold anything); -1 when it never comes.
qsizetype endTagPosition(const QString &text, qsizetype from, QStringView tag)
{
    const QString endTag = QStringLiteral("</") + tag.toString();
    for (qsizetype pos = from;;) {
        const qsizetype end = text.indexOf(endTag, pos);
        const qsizetype cdata = text.indexOf(kCDataStart, pos);
        if (cdata >= 0 && (end < 0 || cdata < end)) {
            const qsizetype cdataEnd = text.indexOf(kCDataEnd, cdata + kCDataStart.size());
            if (cdataEnd < 0)
                return -1;
            pos = cdataEnd + kCDataEnd.size();
            continue;
        }
        if (end < 0)
            return -1;
        const qsizetype after = end + endTag.size();
        if (after >= text.size() || text.at(after).isSpace() || text.at(after) == u'>')
            return end;
        pos = after;
    }
}

// Whether the tag name opens an element (not an end tag, a comment, a
// declaration or a processing instruction).
bool startsElement(QStringView tag)
{
    return !tag.isEmpty() && (tag.front().isLetter() || tag.front() == u'_');
}

// Copies a start tag's attributes, from just past its name up to its '>', to
// out with the value of each attribute named in names masked: a lab's request
// may carry the customer's address as attributes of one element. Answers
// where the '>' is, or -1 when the text ends first (copied to its end, a
// masked value cut off staying masked).
qsizetype copyMaskedAttributes(const QString &text, qsizetype pos, const QStringList &names, QString &out)
{
    const qsizetype size = text.size();
    const auto copySpaces = [&] {
        while (pos < size && text.at(pos).isSpace())
            out += text.at(pos++);
    };
    while (pos < size) {
        const QChar c = text.at(pos);
        if (c == u'>')
            return pos;
        if (c.isSpace() || c == u'/' || c == u'=' || c == u'"' || c == u'\'') {
            out += c;
            ++pos;
            continue;
        }
        const qsizetype nameStart = pos;
        while (pos < size && !endsTagName(text.at(pos)) && text.at(pos) != u'=')
            ++pos;
        const QStringView name = QStringView(text).mid(nameStart, pos - nameStart);
        out += name;
        const bool masked = names.contains(name.mid(name.lastIndexOf(u':') + 1));
        copySpaces();
        if (pos >= size || text.at(pos) != u'=')
            continue;
        out += text.at(pos++);
        copySpaces();
        if (pos >= size)
            return -1;
        const QChar quote = text.at(pos);
        const bool quoted = quote == u'"' || quote == u'\'';
        qsizetype end = pos;
        if (quoted) {
            out += quote;
            end = text.indexOf(quote, ++pos);
        } else {
            while (end < size && !text.at(end).isSpace() && text.at(end) != u'>')
                ++end;
        }
        const QStringView value = QStringView(text).mid(pos, end < 0 ? size - pos : end - pos);
        if (masked && !value.isEmpty())
            out += Mask;
        else
            out += value;
        if (end < 0)
            return -1;
        pos = end;
        if (quoted)
            out += text.at(pos++);
    }
    return -1;
}

} // namespace

const QStringList &secretElementNames()
{
    static const QStringList names = {QStringLiteral("pwd"),       QStringLiteral("sec_answer"),
                                      QStringLiteral("ocsid"),     QStringLiteral("cc_number"),
                                      QStringLiteral("cc_validation_code"), QStringLiteral("debit_account_number"),
                                      QStringLiteral("cc_holder")};
    return names;
}

const QStringList &personalElementNames()
{
    // DODI and KORB spell the same fields differently; both are listed.
    static const QStringList names = {
        QStringLiteral("login"),       QStringLiteral("email"),        QStringLiteral("EMailAddress"),
        QStringLiteral("firstname"),   QStringLiteral("lastname"),     QStringLiteral("firstName"),
        QStringLiteral("lastName"),    QStringLiteral("street"),       QStringLiteral("zip"),
        QStringLiteral("zipCode"),     QStringLiteral("city"),         QStringLiteral("city_part"),
        QStringLiteral("phone"),       QStringLiteral("phoneNumber"),  QStringLiteral("cellularphone"),
        QStringLiteral("fax"),         QStringLiteral("birthday"),     QStringLiteral("birth_date"),
        QStringLiteral("birthDate"),   QStringLiteral("dateOfBirth"),  QStringLiteral("holder"),
        QStringLiteral("cc_holder"),   QStringLiteral("debit_holder"),
        // A disc order's text, as the lab sends it back: it holds the shipping address.
        QStringLiteral("ordertxt"),
    };
    return names;
}

const QStringList &maskedElementNames()
{
    static const QStringList names = secretElementNames() + personalElementNames();
    return names;
}

QString maskedText(const QString &text, const QStringList &names)
{
    QString out;
    out.reserve(text.size());
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype open = text.indexOf(u'<', pos);
        if (open < 0)
            break;
        qsizetype nameEnd = open + 1;
        while (nameEnd < text.size() && !endsTagName(text.at(nameEnd)))
            ++nameEnd;
        const QStringView tag = QStringView(text).mid(open + 1, nameEnd - open - 1);
        const QStringView localName = tag.mid(tag.lastIndexOf(u':') + 1);
        out += QStringView(text).mid(pos, nameEnd - pos);
        pos = nameEnd;
        if (!startsElement(tag))
            continue;
        const qsizetype close = copyMaskedAttributes(text, nameEnd, names, out);
        if (close < 0)
            return out;
        pos = close;
        if (localName.isEmpty() || !names.contains(localName) || text.at(close - 1) == u'/')
            continue;
        out += u'>';
        out += Mask;
        const qsizetype end = endTagPosition(text, close + 1, tag);
        if (end < 0)
            return out;
        pos = end;
        out += QStringView(text).mid(pos, 2);
        pos += 2;
    }
    out += QStringView(text).mid(pos);
    return out;
}

} // namespace LMLogMasking
