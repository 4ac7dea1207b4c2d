#include "images/LMPropertyListOutline.h"

#include "platform/ParallelMap.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace LMPropertyListOutline {

namespace {

enum class Name : uint8_t { Plist, Dict, Array, Other };
enum class Special : uint8_t { CData, Doctype, Instruction };

Name nameOf(std::string_view name)
{
    if (name == "dict")
        return Name::Dict;
    if (name == "array")
        return Name::Array;
    if (name == "plist")
        return Name::Plist;
    return Name::Other;
}

Kind kindOf(Name name)
{
    return name == Name::Dict ? Kind::Dict : name == Name::Array ? Kind::Array : Kind::Other;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The markup of XML read far enough to follow the nesting of elements: start
// and end tags, comments, CDATA sections, processing instructions and a
// document type without internal subset. Whatever else it meets it refuses.
// Each operation reads the construct whose '<' is at at and returns the
// position just past it, or npos.
class Lexer
{
public:
    static constexpr size_t npos = size_t(-1);

    Lexer(const char *data, size_t size)
        : m_data(data)
        , m_size(size)
    {
    }

    // Calls the visitor for each construct that begins in [pos, end), in
    // order; true when all were read and none ran past end.
    template <typename Visitor>
    bool run(size_t pos, size_t end, Visitor &visitor) const
    {
        while (pos < end) {
            const void *found = std::memchr(m_data + pos, '<', end - pos);
            if (!found)
                return true;
            const size_t at = size_t(static_cast<const char *>(found) - m_data);
            size_t after = npos;
            if (at + 1 >= m_size)
                return false;
            switch (m_data[at + 1]) {
            case '/': {
                std::string_view name;
                after = endTag(at, name);
                if (after == npos || !visitor.end(at, nameOf(name)))
                    return false;
                break;
            }
            case '!':
                if (startsWith(at, "<!--")) {
                    after = past(at + 4, "-->");
                } else if (startsWith(at, "<![CDATA[")) {
                    after = past(at + 9, "]]>");
                    if (after != npos && !visitor.special(at, Special::CData))
                        return false;
                } else if (startsWith(at, "<!DOCTYPE")) {
                    after = doctype(at);
                    if (after != npos && !visitor.special(at, Special::Doctype))
                        return false;
                } else {
                    return false;
                }
                break;
            case '?':
                after = past(at + 2, "?>");
                if (after != npos && !visitor.special(at, Special::Instruction))
                    return false;
                break;
            default: {
                std::string_view name;
                bool empty = false;
                after = startTag(at, name, empty);
                if (after == npos || !visitor.start(at, nameOf(name), empty))
                    return false;
                break;
            }
            }
            if (after == npos || after > end)
                return false;
            pos = after;
        }
        return true;
    }

    // A start tag: its name, whether it is an empty-element tag.
    size_t startTag(size_t at, std::string_view &name, bool &empty) const
    {
        const size_t nameEnd = nameEndFrom(at + 1);
        if (nameEnd == at + 1)
            return npos;
        name = std::string_view(m_data + at + 1, nameEnd - at - 1);
        for (size_t i = nameEnd; i < m_size; ++i) {
            const char c = m_data[i];
            if (c == '>') {
                empty = m_data[i - 1] == '/';
                return i + 1;
            }
            if (c == '"' || c == '\'') {
                i = closingQuote(i);
                if (i == npos)
                    return npos;
            } else if (c == '<') {
                return npos;
            }
        }
        return npos;
    }

    // An end tag: its name; blanks may stand before its '>'.
    size_t endTag(size_t at, std::string_view &name) const
    {
        const size_t nameEnd = nameEndFrom(at + 2);
        if (nameEnd == at + 2)
            return npos;
        name = std::string_view(m_data + at + 2, nameEnd - at - 2);
        size_t i = nameEnd;
        while (i < m_size && isSpace(m_data[i]))
            ++i;
        return i < m_size && m_data[i] == '>' ? i + 1 : npos;
    }

    // A document type ends at the first '>' outside its quoted literals.
    size_t doctype(size_t at) const
    {
        for (size_t i = at + 9; i < m_size; ++i) {
            const char c = m_data[i];
            if (c == '"' || c == '\'') {
                i = closingQuote(i);
                if (i == npos)
                    return npos;
            } else if (c == '>') {
                return i + 1;
            } else if (c == '[' || c == '<') {
                return npos;
            }
        }
        return npos;
    }

    // The quote that closes the one at at, or npos.
    size_t closingQuote(size_t at) const
    {
        const void *quote = std::memchr(m_data + at + 1, m_data[at], m_size - at - 1);
        return quote ? size_t(static_cast<const char *>(quote) - m_data) : npos;
    }

    // Just past the first text at or after from, or npos.
    size_t past(size_t from, std::string_view text) const
    {
        if (from > m_size)
            return npos;
        const size_t found = std::string_view(m_data, m_size).find(text, from);
        return found == std::string_view::npos ? npos : found + text.size();
    }

    bool startsWith(size_t at, std::string_view text) const
    {
        return m_size - at >= text.size() && std::memcmp(m_data + at, text.data(), text.size()) == 0;
    }

    size_t nameEndFrom(size_t from) const
    {
        size_t i = from;
        while (i < m_size) {
            const char c = m_data[i];
            if (isSpace(c) || c == '/' || c == '>' || c == '<')
                break;
            ++i;
        }
        return i;
    }

    const char *data() const { return m_data; }
    size_t size() const { return m_size; }

private:
    const char *m_data;
    size_t m_size;
};

// What a chunk saw, each at its depth relative to the chunk's start: every
// start tag, the end tags of elements that held elements (the others close
// at once and change nothing), and the constructs that only some places allow.
struct Mark
{
    enum Type : uint8_t { Start, StartEmpty, End, CData, Doctype, Instruction };
    uint32_t offset; // from the chunk's start
    int16_t depth;   // before the construct
    Type type;
    Name name;
};

struct Chunk
{
    size_t begin = 0;
    size_t end = 0;
    bool ok = false;
    int depth = 0; // after the chunk, relative to its start
    std::vector<Mark> marks;
};

// Deeper than this the relative depths of a chunk do not fit its marks.
constexpr int kDeepest = 30000;

struct ChunkVisitor
{
    Chunk &chunk;
    int depth = 0;
    bool openLeaf = false; // the last tag was a start tag not yet closed

    bool add(size_t at, Mark::Type type, Name name)
    {
        if (depth > kDeepest || depth < -kDeepest)
            return false;
        chunk.marks.push_back({uint32_t(at - chunk.begin), int16_t(depth), type, name});
        return true;
    }
    bool start(size_t at, Name name, bool empty)
    {
        if (!add(at, empty ? Mark::StartEmpty : Mark::Start, name))
            return false;
        if (!empty)
            ++depth;
        openLeaf = !empty;
        return true;
    }
    bool end(size_t at, Name name)
    {
        const bool leaf = openLeaf;
        openLeaf = false;
        if (!leaf && !add(at, Mark::End, name))
            return false;
        --depth;
        return true;
    }
    bool special(size_t at, Special special)
    {
        const Mark::Type type = special == Special::CData     ? Mark::CData
                                : special == Special::Doctype ? Mark::Doctype
                                                              : Mark::Instruction;
        return add(at, type, Name::Other);
    }
};

void scan(const Lexer &lexer, Chunk &chunk)
{
    // A NUL ends the text for the XML parser: such bytes are not outlined.
    if (std::memchr(lexer.data() + chunk.begin, 0, chunk.end - chunk.begin))
        return;
    // Some twenty bytes an element in a library.
    chunk.marks.reserve((chunk.end - chunk.begin) / 24);
    ChunkVisitor visitor{chunk};
    chunk.ok = lexer.run(chunk.begin, chunk.end, visitor);
    chunk.depth = visitor.depth;
}

// The strict reading of the few places that no parser sees again: what
// stands before the top value, with the <plist> tag and the top value's own
// start tag, and what follows the top value's end tag.
class Frame
{
public:
    explicit Frame(const Lexer &lexer)
        : m_lexer(lexer)
        , m_data(lexer.data())
        , m_size(lexer.size())
    {
    }

    bool head(size_t plistAt, size_t topAt, size_t &topTagEnd) const
    {
        size_t pos = 0;
        if (m_lexer.startsWith(0, "<?xml") && m_size > 5 && (isSpace(m_data[5]) || m_data[5] == '?')) {
            const size_t after = m_lexer.past(5, "?>");
            if (after == Lexer::npos || after > plistAt || !utf8Declaration(pos, after))
                return false;
            pos = after;
        }
        bool doctype = false;
        pos = misc(pos, plistAt, &doctype);
        if (pos != plistAt)
            return false;
        pos = openTag(pos, "plist");
        if (pos == Lexer::npos)
            return false;
        pos = misc(pos, topAt, nullptr);
        if (pos != topAt)
            return false;
        topTagEnd = openTag(pos, m_data[pos + 1] == 'd' ? "dict" : "array");
        return topTagEnd != Lexer::npos;
    }

    // Whether a container inside the top value, whose tags no parser sees
    // when its children are read in runs, has a well-formed start tag.
    bool containerTag(size_t at, Kind kind) const
    {
        return openTag(at, kind == Kind::Dict ? "dict" : "array") != Lexer::npos;
    }

    bool tail(size_t topEndAt, bool dict) const
    {
        size_t pos = closeTag(topEndAt, dict ? "dict" : "array");
        if (pos == Lexer::npos)
            return false;
        pos = misc(pos, m_size, nullptr);
        if (pos == m_size)
            return false;
        pos = closeTag(pos, "plist");
        return pos != Lexer::npos && misc(pos, m_size, nullptr) == m_size;
    }

private:
    // Blanks and comments (and one document type where allowed) up to the
    // next other construct or until; returns where they end.
    size_t misc(size_t pos, size_t until, bool *doctype) const
    {
        while (pos < until) {
            if (isSpace(m_data[pos])) {
                ++pos;
            } else if (m_lexer.startsWith(pos, "<!--")) {
                const size_t after = m_lexer.past(pos + 4, "-->");
                if (after == Lexer::npos)
                    return Lexer::npos;
                pos = after;
            } else if (doctype && !*doctype && m_lexer.startsWith(pos, "<!DOCTYPE") && pos + 9 < m_size
                       && isSpace(m_data[pos + 9])) {
                const size_t after = m_lexer.doctype(pos);
                if (after == Lexer::npos)
                    return Lexer::npos;
                *doctype = true;
                pos = after;
            } else {
                break;
            }
        }
        return pos;
    }

    // A start tag of the name with well-formed attributes, not empty.
    size_t openTag(size_t at, std::string_view name) const
    {
        if (!m_lexer.startsWith(at + 1, name))
            return Lexer::npos;
        size_t pos = at + 1 + name.size();
        for (;;) {
            const size_t blank = pos;
            while (pos < m_size && isSpace(m_data[pos]))
                ++pos;
            if (pos >= m_size)
                return Lexer::npos;
            if (m_data[pos] == '>')
                return pos + 1;
            if (pos == blank || !isNameStart(m_data[pos]))
                return Lexer::npos;
            while (pos < m_size && isNameChar(m_data[pos]))
                ++pos;
            while (pos < m_size && isSpace(m_data[pos]))
                ++pos;
            if (pos >= m_size || m_data[pos] != '=')
                return Lexer::npos;
            ++pos;
            while (pos < m_size && isSpace(m_data[pos]))
                ++pos;
            if (pos >= m_size || (m_data[pos] != '"' && m_data[pos] != '\''))
                return Lexer::npos;
            const char quote = m_data[pos];
            size_t close = pos + 1;
            while (close < m_size && m_data[close] != quote) {
                if (m_data[close] == '<' || m_data[close] == '&')
                    return Lexer::npos;
                ++close;
            }
            if (close >= m_size)
                return Lexer::npos;
            pos = close + 1;
        }
    }

    size_t closeTag(size_t at, std::string_view name) const
    {
        std::string_view found;
        const size_t after = m_lexer.startsWith(at, "</") ? m_lexer.endTag(at, found) : Lexer::npos;
        return after != Lexer::npos && found == name ? after : Lexer::npos;
    }

    // The declaration names no encoding, or UTF-8.
    bool utf8Declaration(size_t begin, size_t end) const
    {
        const std::string_view declaration(m_data + begin, end - begin);
        const size_t key = declaration.find("encoding");
        if (key == std::string_view::npos)
            return true;
        size_t pos = key + 8;
        while (pos < declaration.size() && isSpace(declaration[pos]))
            ++pos;
        if (pos >= declaration.size() || declaration[pos] != '=')
            return false;
        ++pos;
        while (pos < declaration.size() && isSpace(declaration[pos]))
            ++pos;
        if (pos + 7 > declaration.size())
            return false;
        std::string_view value = declaration.substr(pos, 7);
        const char quote = value.front();
        if ((quote != '"' && quote != '\'') || value.back() != quote)
            return false;
        value = value.substr(1, 5);
        return (value[0] == 'u' || value[0] == 'U') && (value[1] == 't' || value[1] == 'T')
            && (value[2] == 'f' || value[2] == 'F') && value.substr(3) == "-8";
    }

    static bool isNameStart(char c)
    {
        const auto u = static_cast<unsigned char>(c);
        return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u == ':' || u >= 0x80;
    }
    static bool isNameChar(char c)
    {
        const auto u = static_cast<unsigned char>(c);
        return isNameStart(c) || (u >= '0' && u <= '9') || u == '-' || u == '.';
    }

    const Lexer &m_lexer;
    const char *m_data;
    size_t m_size;
};

// Follows the marks of all chunks at their true depths and keeps those of
// the outline; refuses any shape other than the plain one.
class Builder
{
public:
    bool add(const Mark &mark, size_t at, int depth)
    {
        switch (mark.type) {
        case Mark::Start:
        case Mark::StartEmpty:
            return start(at, mark.name, mark.type == Mark::StartEmpty, depth);
        case Mark::End:
            return end(at, mark.name, depth);
        case Mark::CData:
            // Text of the top value or below; no parser allows it outside.
            return depth >= 2;
        case Mark::Doctype:
            // Checked with the head, where alone it is allowed.
            return depth == 0 && !m_plistAt;
        case Mark::Instruction:
            // Only the declaration, at the very start, which the head checks.
            return depth == 0 && !m_plistAt && !m_instruction++ && at == 0;
        }
        return false;
    }

    bool complete() const { return m_plistAt && m_topAt && m_topEndAt && m_plistClosed; }

    size_t plistAt() const { return *m_plistAt; }
    size_t topAt() const { return *m_topAt; }
    size_t topEndAt() const { return *m_topEndAt; }
    Outline take() { return std::move(m_outline); }

private:
    bool start(size_t at, Name name, bool empty, int depth)
    {
        switch (depth) {
        case 0:
            if (m_plistAt || name != Name::Plist || empty)
                return false;
            m_plistAt = at;
            return true;
        case 1:
            if (m_topAt || !m_plistAt || (name != Name::Dict && name != Name::Array) || empty)
                return false;
            m_topAt = at;
            m_outline.top = kindOf(name);
            return true;
        case 2:
            if (!m_topAt || m_topEndAt)
                return false;
            if (!m_outline.elements.empty())
                m_outline.elements.back().next = at;
            m_outline.elements.push_back({});
            m_outline.elements.back().kind = empty ? Kind::Other : kindOf(name);
            m_outline.elements.back().begin = at;
            return true;
        case 3:
            if (m_outline.elements.empty())
                return false;
            m_outline.elements.back().children.push_back(at);
            return true;
        default:
            return depth > 3;
        }
    }

    bool end(size_t at, Name name, int depth)
    {
        switch (depth) {
        case 1:
            if (name != Name::Plist || !m_topEndAt || m_plistClosed)
                return false;
            m_plistClosed = true;
            return true;
        case 2:
            if (!m_topAt || m_topEndAt || kindOf(name) != m_outline.top)
                return false;
            m_topEndAt = at;
            if (!m_outline.elements.empty())
                m_outline.elements.back().next = at;
            return true;
        case 3: {
            if (m_outline.elements.empty())
                return false;
            Element &element = m_outline.elements.back();
            // A container closed by another name is left to the parser, whole.
            if (kindOf(name) != element.kind)
                element.kind = Kind::Other;
            element.contentEnd = at;
            return true;
        }
        default:
            return depth > 3;
        }
    }

    Outline m_outline;
    std::optional<size_t> m_plistAt;
    std::optional<size_t> m_topAt;
    std::optional<size_t> m_topEndAt;
    bool m_plistClosed = false;
    int m_instruction = 0;
};

} // namespace

std::optional<Outline> outline(const char *data, size_t size, size_t chunkBytes)
{
    const Lexer lexer(data, size);
    // Chunks begin at a '<': if that one lies inside a comment or the like,
    // the chunk before runs past it and the outline is refused.
    std::vector<Chunk> chunks;
    const size_t count = std::max<size_t>(1, size / std::max<size_t>(1, chunkBytes));
    size_t begin = 0;
    for (size_t i = 1; i <= count && begin < size; ++i) {
        size_t end = size;
        if (i < count) {
            const size_t nominal = std::max(begin + 1, i * (size / count));
            const void *found = nominal < size ? std::memchr(data + nominal, '<', size - nominal) : nullptr;
            end = found ? size_t(static_cast<const char *>(found) - data) : size;
        }
        if (end - begin > UINT32_MAX)
            return std::nullopt;
        chunks.push_back({});
        chunks.back().begin = begin;
        chunks.back().end = end;
        begin = end;
    }
    if (chunks.size() == 1)
        scan(lexer, chunks.front());
    else
        platform::blockingMap(chunks, [&lexer](Chunk &chunk) { scan(lexer, chunk); });

    Builder builder;
    int depth = 0;
    for (const Chunk &chunk : chunks) {
        if (!chunk.ok)
            return std::nullopt;
        for (const Mark &mark : chunk.marks) {
            const int at = depth + mark.depth;
            // Below the children of the top value's elements only the parser looks.
            if (at > 3 && mark.type != Mark::CData)
                continue;
            if (at < 0 || !builder.add(mark, chunk.begin + mark.offset, at))
                return std::nullopt;
        }
        depth += chunk.depth;
    }
    if (depth != 0 || !builder.complete())
        return std::nullopt;
    const Frame frame(lexer);
    size_t topTagEnd = 0;
    Outline result = builder.take();
    if (!frame.head(builder.plistAt(), builder.topAt(), topTagEnd)
        || !frame.tail(builder.topEndAt(), result.top == Kind::Dict))
        return std::nullopt;
    // Every element lies between the top value's tags.
    if (!result.elements.empty() && result.elements.front().begin < topTagEnd)
        return std::nullopt;
    for (Element &element : result.elements) {
        if (element.kind != Kind::Other && !frame.containerTag(element.begin, element.kind))
            element.kind = Kind::Other;
    }
    return result;
}

} // namespace LMPropertyListOutline
