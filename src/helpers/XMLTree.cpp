/*
 * Parses XML with pugixml and hands out small objects that each view one node. treeWithData()
 * parses into a shared document and answers its document node; the navigation methods wrap further
 * nodes through treeFor(), which passes the same document pointer on and so keeps the raw node
 * pointers valid. Escapes survive parsing: name() and description() decode text nodes, while
 * attributes and serialised XML keep the spelling of the source. description() and
 * descendentNamed() search whole subtrees through walkBelow().
 */
#include "helpers/XMLTree.h"

#include "helpers/HandedFiles.h"

#include <cctype>

#include <QFile>

#include <pugixml.hpp>

namespace {

// Escapes stay undecoded so that attribute values read as written; element
// text is decoded by decodeText(). Whitespace-only text is dropped (pugixml
// keeps it only with parse_ws_pcdata). Parsing as a fragment keeps stray text
// outside the root, which hasSingleRootElement() then rejects instead of
// pugixml dropping it silently.
constexpr unsigned int kParseOptions = pugi::parse_cdata | pugi::parse_eol | pugi::parse_declaration
    | pugi::parse_doctype | pugi::parse_comments | pugi::parse_pi | pugi::parse_fragment;
// The parsed text is still escaped as in the source, so it is written back as it is.
constexpr unsigned int kWriteOptions = pugi::format_raw | pugi::format_no_escapes;

QString fromUtf8(const pugi::char_t *text)
{
    return QString::fromUtf8(text);
}

bool isValidXmlCharacter(uint code)
{
    // Zero is not in these ranges, which lets referencedCharacter() use 0 for "no character".
    return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF)
        || (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

// The character a reference body (the text between '&' and ';') stands for;
// 0 when it is no predefined entity or valid character reference.
uint referencedCharacter(QStringView body)
{
    if (body == u"amp")
        return '&';
    if (body == u"lt")
        return '<';
    if (body == u"gt")
        return '>';
    if (body == u"quot")
        return '"';
    if (body == u"apos")
        return '\'';
    if (body.size() < 2 || body.at(0) != u'#')
        return 0;
    // Only a small x marks hexadecimal, as XML demands: "#x41" and "#65" both give A.
    const bool hex = body.at(1) == u'x';
    const QStringView digits = body.mid(hex ? 2 : 1);
    // The highest character needs six hexadecimal or seven decimal digits. Eight of either fit a
    // 32-bit value; a longer run, even of leading zeros, stays as written.
    if (digits.isEmpty() || digits.size() > 8)
        return 0;
    for (QChar c : digits) {
        // The range test must come first, because the ctype functions are undefined for values
        // beyond a byte. Checking each digit also keeps out signs and spaces, which the number
        // conversion might accept.
        if (c.unicode() > 0x7f || !(hex ? std::isxdigit(c.unicode()) : std::isdigit(c.unicode())))
            return 0;
    }
    bool ok = false;
    const uint code = digits.toUInt(&ok, hex ? 16 : 10);
    return ok && isValidXmlCharacter(code) ? code : 0;
}

// Replaces the predefined entities and character references of element text.
// Other references (declared entities, malformed ones) stay as written.
QString decodeText(const QString &raw)
{
    if (!raw.contains(u'&'))
        return raw;
    QString out;
    // A reference is always longer than the character it stands for, so the raw length is enough.
    out.reserve(raw.size());
    qsizetype i = 0;
    while (i < raw.size()) {
        const qsizetype amp = raw.indexOf(u'&', i);
        if (amp < 0) {
            out.append(QStringView(raw).mid(i));
            break;
        }
        out.append(QStringView(raw).mid(i, amp - i));
        const qsizetype semicolon = raw.indexOf(u';', amp + 1);
        // A missing semicolon gives -1, fails the comparison and counts as no reference.
        const uint code = semicolon > amp ? referencedCharacter(QStringView(raw).mid(amp + 1, semicolon - amp - 1)) : 0;
        if (code == 0) {
            out.append(u'&');
            // Only the ampersand is passed over, so a real reference further on is still found: in
            // "&x &lt;" the body "x &lt" is unknown, yet the result is "&x <".
            i = amp + 1;
            continue;
        }
        const char32_t character = code;
        // Characters beyond 0xFFFF become a surrogate pair here, which a single QChar could not
        // hold.
        out.append(QString::fromUcs4(&character, 1));
        // The scan resumes behind the reference, so nothing is decoded twice: "&amp;lt;" gives
        // "&lt;" and not "<".
        i = semicolon + 1;
    }
    return out;
}

// The root element name from a document type declaration's contents.
QString doctypeRootName(const pugi::char_t *contents)
{
    const QString text = fromUtf8(contents).trimmed();
    qsizetype end = 0;
    // The name ends at white space or at the bracket of an internal subset: "note [...]" and
    // "note[...]" both give "note".
    while (end < text.size() && !text.at(end).isSpace() && text.at(end) != u'[')
        ++end;
    return text.left(end);
}

// A well-formed document has exactly one root element and no text outside it.
bool hasSingleRootElement(const pugi::xml_document &document)
{
    int elements = 0;
    // Comments, processing instructions, the declaration and the document type may stand beside
    // the root element.
    for (pugi::xml_node child : document.children()) {
        if (child.type() == pugi::node_element)
            ++elements;
        else if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            return false;
    }
    return elements == 1;
}

struct ByteArrayWriter : pugi::xml_writer
{
    QByteArray bytes;
    void write(const void *data, size_t size) override
    {
        // pugixml may deliver the output in several pieces, so each one is appended.
        bytes.append(static_cast<const char *>(data), qsizetype(size));
    }
};

// Visits every node below top in document order, without recursion: a file
// from outside can nest deeper than the stack reaches. visit(node) says
// whether to go on into the node's children.
template <typename Visit>
void walkBelow(pugi::xml_node top, Visit visit)
{
    pugi::xml_node node = top.first_child();
    while (node) {
        if (visit(node) && node.first_child()) {
            node = node.first_child();
            continue;
        }
        // With no children to enter, climb until some ancestor has a next sibling. For a(b), c
        // below top the order is a, b, c: from b the loop climbs to a and then steps to c.
        // Reaching top ends the walk, so top's own siblings are not visited.
        while (node != top && !node.next_sibling())
            node = node.parent();
        node = node == top ? pugi::xml_node() : node.next_sibling();
    }
}

void appendText(pugi::xml_node top, QString &text)
{
    // Text nodes are decoded but CDATA is taken as it is, since an ampersand there starts no
    // reference.
    walkBelow(top, [&text](pugi::xml_node node) {
        if (node.type() == pugi::node_pcdata)
            text += decodeText(fromUtf8(node.value()));
        else if (node.type() == pugi::node_cdata)
            text += fromUtf8(node.value());
        return node.type() == pugi::node_element;
    });
}

} // namespace

XMLTree::XMLTree(std::shared_ptr<pugi::xml_document> document, pugi::xml_node_struct *node)
    : m_document(std::move(document))
    , m_node(node)
{
}

XMLTreePtr XMLTree::treeWithData(const QByteArray &data)
{
    if (data.isEmpty())
        return nullptr;
    auto document = std::make_shared<pugi::xml_document>();
    // load_buffer() parses a copy of its own, so the caller's bytes need not outlive this call.
    const pugi::xml_parse_result result =
        document->load_buffer(data.constData(), size_t(data.size()), kParseOptions, pugi::encoding_auto);
    if (!result || !hasSingleRootElement(*document))
        return nullptr;
    // Must be fetched before the next line moves the document pointer away.
    pugi::xml_node_struct *root = document->internal_object();
    return std::make_shared<XMLTree>(std::move(document), root);
}

XMLTreePtr XMLTree::treeWithFile(const QString &path)
{
    // Layout files come inside packages a customer may be handed.
    const std::optional<QByteArray> data = handedfiles::read(path);
    return data ? treeWithData(*data) : nullptr;
}

XMLTreePtr XMLTree::treeFor(pugi::xml_node_struct *node) const
{
    return node ? std::make_shared<XMLTree>(m_document, node) : nullptr;
}

XMLTreePtr XMLTree::parent() const
{
    return treeFor(pugi::xml_node(m_node).parent().internal_object());
}

int XMLTree::count() const
{
    int n = 0;
    for (pugi::xml_node child = pugi::xml_node(m_node).first_child(); child; child = child.next_sibling())
        ++n;
    return n;
}

XMLTreePtr XMLTree::childAtIndex(int index) const
{
    if (index < 0)
        return nullptr;
    pugi::xml_node child = pugi::xml_node(m_node).first_child();
    // Running past the last child leaves a null node, which treeFor() turns into nullptr.
    for (int i = 0; child && i < index; ++i)
        child = child.next_sibling();
    return treeFor(child.internal_object());
}

QList<XMLTreePtr> XMLTree::children() const
{
    QList<XMLTreePtr> list;
    for (pugi::xml_node child : pugi::xml_node(m_node).children())
        list.append(treeFor(child.internal_object()));
    return list;
}

XMLTreePtr XMLTree::childNamed(const QString &name) const
{
    for (pugi::xml_node child : pugi::xml_node(m_node).children()) {
        // The comparison uses name(), so a text or comment node whose content equals the name
        // matches too, not only an element.
        if (XMLTree(m_document, child.internal_object()).name() == name)
            return treeFor(child.internal_object());
    }
    return nullptr;
}

XMLTreePtr XMLTree::childNamed(const QString &name, const QString &attribute, const QString &value) const
{
    const QByteArray elementName = name.toUtf8();
    const QByteArray attributeName = attribute.toUtf8();
    for (pugi::xml_node child : pugi::xml_node(m_node).children(elementName.constData())) {
        // Processing instructions also carry a name, so the lookup by name alone could answer one
        // of them.
        if (child.type() != pugi::node_element)
            continue;
        const pugi::xml_attribute found = child.attribute(attributeName.constData());
        // Nothing is decoded here: a value written "A &amp; B" is found by that spelling and not
        // by "A & B".
        if (found && fromUtf8(found.value()) == value)
            return treeFor(child.internal_object());
    }
    return nullptr;
}

XMLTreePtr XMLTree::descendentNamed(const QString &name) const
{
    // The last match in document order; a match's own insides are not searched.
    pugi::xml_node_struct *answer = nullptr;
    walkBelow(pugi::xml_node(m_node), [&](pugi::xml_node node) {
        if (XMLTree(m_document, node.internal_object()).name() == name) {
            // A later match overwrites this one, which is how the last one wins.
            answer = node.internal_object();
            return false;
        }
        return node.type() == pugi::node_element;
    });
    return answer ? treeFor(answer) : nullptr;
}

QList<XMLTreePtr> XMLTree::nodesForXPath(const QString &query) const
{
    QList<XMLTreePtr> nodes;
    try {
        const pugi::xpath_query compiled(query.toUtf8().constData());
        const pugi::xpath_node_set found = compiled.evaluate_node_set(pugi::xml_node(m_node));
        // A hit on an attribute has no node of its own and is left out.
        for (const pugi::xpath_node &hit : found)
            if (hit.node())
                nodes.append(treeFor(hit.node().internal_object()));
    } catch (const pugi::xpath_exception &failure) {
        // Besides a syntax error, a query that yields no node set, such as a count, ends here with
        // an empty list.
        qWarning("XPath query %s: %s", qPrintable(query), failure.what());
    }
    return nodes;
}

QString XMLTree::name() const
{
    const pugi::xml_node node(m_node);
    switch (node.type()) {
    case pugi::node_element:
    case pugi::node_pi:
    case pugi::node_declaration:
        return fromUtf8(node.name());
    case pugi::node_pcdata:
        return decodeText(fromUtf8(node.value()));
    case pugi::node_cdata:
    case pugi::node_comment:
        return fromUtf8(node.value());
    case pugi::node_doctype:
        return doctypeRootName(node.value());
    default:
        return {};
    }
}

XMLTree::Type XMLTree::type() const
{
    switch (pugi::xml_node(m_node).type()) {
    case pugi::node_document:
        return Document;
    case pugi::node_element:
        return Element;
    case pugi::node_pcdata:
        return Text;
    case pugi::node_cdata:
        return CDATASection;
    case pugi::node_comment:
        return Comment;
    case pugi::node_pi:
    case pugi::node_declaration:
        return ProcessingInstruction;
    case pugi::node_doctype:
        return DocumentType;
    // A null node has no kind of its own and also reads as Document.
    default:
        return Document;
    }
}

QVariantMap XMLTree::attributes() const
{
    QVariantMap map;
    const pugi::xml_node node(m_node);
    if (node.type() != pugi::node_element)
        return map;
    // The map sorts by name, so the order of the source is lost. For a repeated name the last
    // value stays, while attributeNamed() answers the first.
    for (pugi::xml_attribute attribute : node.attributes())
        map.insert(fromUtf8(attribute.name()), fromUtf8(attribute.value()));
    return map;
}

QString XMLTree::attributeNamed(const QString &name) const
{
    const pugi::xml_node node(m_node);
    if (node.type() != pugi::node_element)
        return {};
    const pugi::xml_attribute attribute = node.attribute(name.toUtf8().constData());
    if (!attribute)
        return {};
    // An empty value must still read as present: fromUtf8("") is empty, not null.
    const QString value = fromUtf8(attribute.value());
    return value.isNull() ? QStringLiteral("") : value;
}

QByteArray XMLTree::xmlData() const
{
    ByteArrayWriter writer;
    // At the document node this writes all top-level nodes, comments and document type included;
    // print() adds no declaration of its own.
    pugi::xml_node(m_node).print(writer, PUGIXML_TEXT(""), kWriteOptions, pugi::encoding_utf8);
    return writer.bytes;
}

QString XMLTree::xml() const
{
    return QString::fromUtf8(xmlData());
}

QString XMLTree::decodedText(const QString &raw)
{
    return decodeText(raw);
}

QString XMLTree::description() const
{
    const pugi::xml_node node(m_node);
    if (node.type() != pugi::node_document && node.type() != pugi::node_element)
        return name();
    QString text;
    // The pieces are joined without a separator: <a>x<b>y</b></a> gives "xy".
    appendText(node, text);
    return text;
}
