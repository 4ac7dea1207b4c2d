#pragma once

#include <QString>

#include <memory>

class XMLTree;
using XMLTreePtr = std::shared_ptr<XMLTree>;

// Template links of the design and catalogue XML: a link element names a
// master ("mref" to the master's "mid") and may carry a pattern to replace
// ("oldpattern" by "newpattern"). One merge for the design reader, the product
// reader and the product designs. Any thread.
namespace templatelink {

// Whether the link's own "oldpattern"/"newpattern" attributes stay in the
// merged element (the catalogue keeps them, with the old pattern unreplaced).
enum class PatternRecord { Dropped, Kept };

struct Merged
{
    QString text;          // the merged element as XML text
    bool replaced = false; // the pattern was found and replaced
    bool hadPattern = false;
};

// The master's element ("orgname") with the master's attributes the link lacks
// (not "mid", "orgname"), the link's own (not "mref"), the master's children
// before the link's, and the old pattern replaced by the new one throughout.
// An empty old pattern replaces nothing: Qt would put the new text between
// every character and the element would no longer parse.
Merged merge(const XMLTreePtr &link, const XMLTreePtr &master, PatternRecord record);

} // namespace templatelink
