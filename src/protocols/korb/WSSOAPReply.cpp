/*
 * Decodes a SOAP reply into a map of the response element's fields, resolving href references on
 * the way. decode parses the bytes, finds the body and its first element, and builds a Decoder,
 * which indexes the ids of the body before it reads a value, since a reference may point further
 * down the document. The decoder then recurses, treating an element as reference, nil, array,
 * record or scalar. Nesting and the number of values are bounded; passing a bound throws, and
 * decode turns that into a log line and nullopt.
 */
#include "protocols/korb/WSSOAPReply.h"

#include "protocols/korb/KORBService.h"
#include "protocols/korb/WSCoreObject.h"
#include "protocols/korb/WSSOAPEnvelope.h"

#include "helpers/LMLog.h"

#include <pugixml.hpp>

#include <QHash>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

namespace {

// Thrown from inside the recursion to unwind straight to decode, without a check of return values
// at each level.
struct TooDeep
{
};

// Kept apart from TooDeep so that the log tells which bound was passed.
struct TooMany
{
};

// Values one reply may decode into, per element it holds: references may
// share a record, but not multiply it.
constexpr qint64 kValuesPerElement = 16;

const char *localName(const char *name)
{
    // "SOAP-ENV:Body" gives "Body", and a name without a colon is returned whole. The result
    // points into the given string and lives as long as that does.
    const char *colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}

bool isNamed(pugi::xml_node node, const char *local)
{
    return std::strcmp(localName(node.name()), local) == 0;
}

// The attribute whose local name is local, whatever its prefix.
pugi::xml_attribute attribute(pugi::xml_node node, const char *local)
{
    for (pugi::xml_attribute a : node.attributes())
        if (std::strcmp(localName(a.name()), local) == 0 && std::strncmp(a.name(), "xmlns", 5) != 0)
            return a;
    return {};
}

// The namespace URI bound to prefix where node stands.
QString namespaceFor(pugi::xml_node node, const QString &prefix)
{
    // The prefix "xsd" looks for xmlns:xsd, an empty one for the default xmlns. The walk goes
    // upwards and stops at the nearest declaration, as an inner binding hides an outer one.
    const std::string name = prefix.isEmpty() ? std::string("xmlns") : "xmlns:" + prefix.toStdString();
    for (; node; node = node.parent())
        if (pugi::xml_attribute a = node.attribute(name.c_str()))
            return QString::fromUtf8(a.value());
    return {};
}

// Decodes each referenced element once: a reference met again answers the
// value decoded before (Qt's containers share it), and counts its size again,
// so a reply whose references fan out is refused once the values it stands
// for pass the bound, however few bytes it has.
class Decoder
{
public:
    explicit Decoder(pugi::xml_node body)
    {
        // Must run first: it fills the id table and counts the elements the budget is computed
        // from.
        index(body, 0);
        // A body of 10 elements may produce 160 values; an empty one still gets 16.
        m_budget = kValuesPerElement * std::max<qint64>(m_elements, 1);
    }

    QVariant value(pugi::xml_node element, int depth)
    {
        if (depth > WSSOAPReply::MaximumDepth)
            throw TooDeep();
        if (pugi::xml_attribute href = element.attribute("href")) {
            // "#id1" is looked up as "id1"; an href without the hash is looked up as it stands.
            const auto it = m_ids.find(href.value()[0] == '#' ? href.value() + 1 : href.value());
            // Following a reference costs a level of depth, so a long chain of references meets
            // the depth bound as well.
            if (it != m_ids.end())
                return referenced(it->second, depth + 1);
            // A reference to an unknown id decodes to the null object and still counts.
            count(1);
            return WSCoreObject::null();
        }
        // Lists and records count as one value themselves, besides what they contain.
        count(1);
        const QString nil = QString::fromUtf8(attribute(element, "nil").value());
        if (nil == QLatin1String("true") || nil == QLatin1String("1"))
            return WSCoreObject::null();
        const QString type = QString::fromUtf8(attribute(element, "type").value());
        // Asked before the record test, since an array's entries are child elements too. Their
        // names are dropped and their order kept; an array without entries gives an empty list,
        // not empty text.
        if (isArray(element, type)) {
            QVariantList list;
            for (pugi::xml_node child : element.children())
                if (child.type() == pugi::node_element)
                    list.append(value(child, depth + 1));
            return list;
        }
        if (element.find_child([](pugi::xml_node n) { return n.type() == pugi::node_element; }))
            return record(element, depth);
        return simple(element, type);
    }

    QVariantMap record(pugi::xml_node element, int depth)
    {
        // Keys are local names, so fields differing only in prefix share one key. A field met once
        // stays a plain value and becomes a list from its second occurrence on; callers must
        // expect either form.
        QVariantMap fields;
        // Repeated fields are gathered apart and stored once: appending to
        // the list inside the map would copy it for every repetition.
        QHash<QString, QVariantList> repeated;
        for (pugi::xml_node child : element.children()) {
            if (child.type() != pugi::node_element)
                continue;
            const QString key = QString::fromUtf8(localName(child.name()));
            const QVariant v = value(child, depth + 1);
            const auto it = fields.constFind(key);
            if (it == fields.constEnd()) {
                fields.insert(key, v);
                continue;
            }
            QVariantList &list = repeated[key];
            // On the first repetition the value already in fields goes in front: values 1, 2, 3
            // under one name give the list 1, 2, 3.
            if (list.isEmpty())
                list.append(*it);
            list.append(v);
        }
        for (auto it = repeated.begin(); it != repeated.end(); ++it)
            fields.insert(it.key(), std::move(it.value()));
        return fields;
    }

private:
    struct Memo
    {
        QVariant value;
        qint64 size = 0; // the values it stands for
    };

    QVariant referenced(pugi::xml_node target, int depth)
    {
        // The node's own identity serves as key; it is stable while the parsed document lives.
        const auto key = target.internal_object();
        if (const auto memo = m_memo.find(key); memo != m_memo.end()) {
            // A target standing for 5 values and referenced three times is decoded once but counts
            // 15.
            count(memo->second.size);
            return memo->second.value;
        }
        // A reference back into the path being decoded is a cycle.
        if (m_onPath.count(key)) {
            count(1);
            return WSCoreObject::null();
        }
        m_onPath.insert(key);
        // The growth of the running total over the decoding below is the target's size, nested
        // references included.
        const qint64 before = m_produced;
        QVariant decoded = value(target, depth);
        // The target leaves the path once decoded, so a later reference to it is a memo hit and
        // not a cycle. An exception skips this line, but then decode drops the whole decoder.
        m_onPath.erase(key);
        m_memo.emplace(key, Memo{decoded, m_produced - before});
        return decoded;
    }

    void count(qint64 values)
    {
        m_produced += values;
        if (m_produced > m_budget)
            throw TooMany();
    }

    void index(pugi::xml_node node, int depth)
    {
        // This recursion runs before value does, so it needs the depth bound itself to limit its
        // use of the stack.
        if (depth > WSSOAPReply::MaximumDepth)
            throw TooDeep();
        for (pugi::xml_node child : node.children()) {
            if (child.type() != pugi::node_element)
                continue;
            ++m_elements;
            if (pugi::xml_attribute id = child.attribute("id"))
                m_ids.emplace(id.value(), child);
            index(child, depth + 1);
        }
    }
    static bool isArray(pugi::xml_node element, const QString &type)
    {
        // An arrayType attribute is enough, whatever the type says.
        if (attribute(element, "arrayType"))
            return true;
        const qsizetype colon = type.indexOf(u':');
        // "SOAP-ENC:Array" splits into prefix and name. Without a colon, mid(0) is the whole type
        // and the empty prefix asks for the default namespace.
        return type.mid(colon + 1) == QLatin1String("Array")
            && namespaceFor(element, type.left(qMax<qsizetype>(colon, 0))) == WSSOAPEnvelope::EncodingNamespace;
    }

    static QVariant simple(pugi::xml_node element, const QString &type)
    {
        const QString text = QString::fromUtf8(element.text().get());
        const qsizetype colon = type.indexOf(u':');
        // A type without a prefix, or from a namespace other than XML Schema, leaves the text as
        // it is.
        if (colon < 0 || namespaceFor(element, type.left(colon)) != WSSOAPEnvelope::SchemaNamespace)
            return text;
        const QString local = type.mid(colon + 1);
        bool ok = false;
        if (local == QLatin1String("int") || local == QLatin1String("long") || local == QLatin1String("short")
            || local == QLatin1String("byte") || local == QLatin1String("integer")) {
            const qlonglong n = text.trimmed().toLongLong(&ok);
            // Text that does not parse is handed on unchanged: " 42 " becomes the number 42, "4x"
            // stays a string.
            return ok ? QVariant(n) : QVariant(text);
        }
        if (local == QLatin1String("double") || local == QLatin1String("float") || local == QLatin1String("decimal")) {
            const double d = text.trimmed().toDouble(&ok);
            return ok ? QVariant(d) : QVariant(text);
        }
        if (local == QLatin1String("boolean"))
            return text.trimmed() == QLatin1String("true") || text.trimmed() == QLatin1String("1");
        return text;
    }

    std::unordered_map<std::string, pugi::xml_node> m_ids;
    std::unordered_map<const void *, Memo> m_memo;
    // Targets being decoded right now, from the outermost reference to the innermost.
    std::unordered_set<const void *> m_onPath;
    qint64 m_elements = 0;
    qint64 m_budget = 0;
    qint64 m_produced = 0;
};

pugi::xml_node firstElement(pugi::xml_node node)
{
    return node.find_child([](pugi::xml_node n) { return n.type() == pugi::node_element; });
}

} // namespace

namespace WSSOAPReply {

std::optional<QVariantMap> decode(const QByteArray &reply)
{
    if (reply.size() > MaximumBytes) {
        LMLogError("the SOAP reply of %lld bytes is larger than we read", qlonglong(reply.size()));
        return std::nullopt;
    }
    pugi::xml_document document;
    if (!document.load_buffer(reply.constData(), size_t(reply.size()), pugi::parse_default, pugi::encoding_auto)) {
        LMLogError("the SOAP reply is not well-formed XML");
        return std::nullopt;
    }
    const pugi::xml_node envelope = document.document_element();
    pugi::xml_node body;
    if (isNamed(envelope, "Envelope"))
        body = envelope.find_child([](pugi::xml_node n) { return n.type() == pugi::node_element && isNamed(n, "Body"); });
    // A root that is not an Envelope, or an envelope without a Body, leaves body null; the search
    // then finds nothing, and these cases share the message below.
    const pugi::xml_node response = firstElement(body);
    if (!response) {
        LMLogError("the SOAP reply has no body");
        return std::nullopt;
    }
    try {
        // Built before the fault test, so a fault's nesting is bounded too.
        Decoder decoder(body);
        if (isNamed(response, "Fault")) {
            std::ostringstream text;
            response.print(text, "", pugi::format_raw);
            LMLogError("SOAP fault: %@", KORBService::maskedText(QString::fromStdString(text.str())));
            return std::nullopt;
        }
        // Calls record directly: the response is read as a map even when it has no children, and
        // its own attributes are not looked at.
        return decoder.record(response, 1);
    } catch (const TooDeep &) {
        LMLogError("the SOAP reply nests deeper than %d levels", MaximumDepth);
        return std::nullopt;
    } catch (const TooMany &) {
        LMLogError("the SOAP reply's references multiply its %lld bytes past what we decode", qlonglong(reply.size()));
        return std::nullopt;
    }
}

} // namespace WSSOAPReply
