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
        const qsizetype close = text.indexOf(u'>', nameEnd);
        const bool secret = close >= 0 && !localName.isEmpty() && names.contains(localName)
            && text.at(close - 1) != u'/';
        if (!secret) {
            out += QStringView(text).mid(pos, nameEnd - pos);
            pos = nameEnd;
            continue;
        }
        out += QStringView(text).mid(pos, close + 1 - pos);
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
