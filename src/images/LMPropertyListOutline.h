#pragma once

#include <cstddef>
#include <optional>
#include <vector>

// The outline of a large XML property list, found without parsing it: where
// each element inside the top value begins, and where the children of those
// that are containers begin, so that the pieces can be parsed on several
// threads at once. The bytes are read in chunks on the global thread pool.
// Only the plain shape of a property list is outlined (an optional UTF-8
// declaration, comments, a document type without internal subset, one
// <plist> holding one <dict> or <array>); for anything else there is no
// outline, and the caller parses the whole as usual. Any thread.
namespace LMPropertyListOutline {

enum class Kind { Dict, Array, Other };

// An element inside the top value.
struct Element
{
    Kind kind = Kind::Other;
    size_t begin = 0; // its '<'
    size_t next = 0;  // where the next element begins, or the top value's end tag
    // For a dict or an array with child elements: where its end tag begins,
    // and where each child begins.
    size_t contentEnd = 0;
    std::vector<size_t> children;
};

struct Outline
{
    Kind top = Kind::Dict;
    std::vector<Element> elements;
};

// chunkBytes: the size of the pieces the bytes are read in, at least 1.
std::optional<Outline> outline(const char *data, size_t size, size_t chunkBytes);

} // namespace LMPropertyListOutline
