/*
 * Builds the merged element as one string: an opening tag from both attribute sets, then both
 * lists of children, then a search and replace over the whole. Working on text lets the
 * replacement reach attribute values and nested children of both elements in one go. XMLTree hands
 * out attribute values still escaped, so they are written between the quotes without escaping them
 * again.
 */
#include "helpers/LMTemplateLink.h"

#include <QVariantMap>

#include "helpers/XMLTree.h"

namespace templatelink {
namespace {
const QString MidKey = QStringLiteral("mid");
const QString MrefKey = QStringLiteral("mref");
const QString OrgNameKey = QStringLiteral("orgname");
const QString OldPatternKey = QStringLiteral("oldpattern");
const QString NewPatternKey = QStringLiteral("newpattern");

QString attributeText(const QString &name, const QString &value)
{
    return QStringLiteral(" %1=\"%2\"").arg(name, value);
}
} // namespace

Merged merge(const XMLTreePtr &link, const XMLTreePtr &master, PatternRecord record)
{
    const QVariantMap masterAttributes = master->attributes();
    const QVariantMap linkAttributes = link->attributes();
    const QString orgName = masterAttributes.value(OrgNameKey).toString();
    // 1.-3. The element with the attributes of both.
    QString text = u'<' + orgName;
    for (auto it = masterAttributes.cbegin(); it != masterAttributes.cend(); ++it) {
        // The link wins on a shared name: a master width="10" and a link width="20" leave only the
        // 20.
        if (it.key() != MidKey && it.key() != OrgNameKey && !linkAttributes.contains(it.key()))
            text += attributeText(it.key(), it.value().toString());
    }
    for (auto it = linkAttributes.cbegin(); it != linkAttributes.cend(); ++it) {
        const bool pattern = it.key() == OldPatternKey || it.key() == NewPatternKey;
        if (it.key() != MrefKey && (record == PatternRecord::Kept || !pattern))
            text += attributeText(it.key(), it.value().toString());
    }
    // 4. The children of both.
    text += u'>';
    for (const XMLTreePtr &child : master->children())
        text += child->xml();
    for (const XMLTreePtr &child : link->children())
        text += child->xml();
    text += QStringLiteral("</") + orgName + u'>';
    // 5. The pattern replaced throughout.
    Merged merged;
    // Presence alone counts here, so an empty old pattern still sets hadPattern but never
    // replaced.
    merged.hadPattern = linkAttributes.contains(OldPatternKey) && linkAttributes.contains(NewPatternKey);
    const QString oldPattern = linkAttributes.value(OldPatternKey).toString();
    const QString newPattern = linkAttributes.value(NewPatternKey).toString();
    if (merged.hadPattern && !oldPattern.isEmpty() && text.contains(oldPattern)) {
        // The search covers markup too, so a pattern that occurs in a tag or attribute name
        // changes it as well.
        text.replace(oldPattern, newPattern);
        // The replacement also hit the kept record: with "A" to "B", oldpattern="A" became
        // oldpattern="B" and is set back to "A" here.
        if (record == PatternRecord::Kept)
            text.replace(attributeText(OldPatternKey, newPattern), attributeText(OldPatternKey, oldPattern));
        merged.replaced = true;
    }
    merged.text = text;
    return merged;
}

} // namespace templatelink
