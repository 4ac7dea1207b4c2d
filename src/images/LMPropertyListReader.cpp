#include "images/LMPropertyListReader.h"

#include "images/LMPropertyListOutline.h"
#include "platform/Error.h"
#include "platform/ParallelMap.h"
#include "platform/PropertyList.h"

#include <QDateTime>
#include <QFile>
#include <QThread>
#include <QTimeZone>

#include <pugixml.hpp>

#include <sys/mman.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

namespace LMPropertyListReader {

namespace {

const QString kErrorDomain = QStringLiteral("LMPropertyListReader");

// Only what a property list needs: entities, line ends and CDATA, no
// attribute normalisation. A text is kept in its element rather than in a
// node of its own, which halves the nodes of a library's tree; blanks alone
// count as a text only where they are the whole content (a blank string).
constexpr unsigned int kParseOptions = pugi::parse_minimal | pugi::parse_escapes | pugi::parse_eol
    | pugi::parse_cdata | pugi::parse_ws_pcdata_single | pugi::parse_embed_pcdata;

// Dictionary keys repeat in every record of a library: one shared string
// each. A small table indexed by the key's hash; a key that collides takes
// the place of the one before it, so keys met once (picture keys) cost no more
// than their own string.
class KeyCache
{
public:
    QString key(const char *text)
    {
        const size_t length = std::strlen(text);
        if (length > kLongestKey)
            return QString::fromUtf8(text, qsizetype(length));
        Slot &slot = m_slots[hash(text, length) & (kSlots - 1)];
        if (slot.length == length && std::memcmp(slot.bytes, text, length) == 0 && !slot.string.isNull())
            return slot.string;
        slot.string = QString::fromUtf8(text, qsizetype(length));
        slot.length = length;
        std::memcpy(slot.bytes, text, length);
        return slot.string;
    }

private:
    static constexpr size_t kLongestKey = 40;
    static constexpr size_t kSlots = 1024;

    struct Slot
    {
        QString string;
        size_t length = 0;
        char bytes[kLongestKey];
    };

    static size_t hash(const char *text, size_t length)
    {
        size_t value = 14695981039346656037ULL;
        for (size_t i = 0; i < length; ++i)
            value = (value ^ static_cast<unsigned char>(text[i])) * 1099511628211ULL;
        return value ^ (value >> 29);
    }

    std::vector<Slot> m_slots = std::vector<Slot>(kSlots);
};

// The entries move over whole, a later one of a key in place of the earlier.
void moveEntries(std::map<QString, QVariant> &from, std::map<QString, QVariant> &to)
{
    while (!from.empty()) {
        auto entry = from.extract(from.begin());
        const auto placed = to.insert(to.end(), std::move(entry));
        if (entry)
            placed->second = std::move(entry.mapped());
    }
}

// Lists of at least kSplitCount entries (a library's pictures, albums and
// events) are read in up to kSlices slices on the thread pool, each slice by a
// reader of its own, and joined in order; the caller waits.
constexpr size_t kSplitCount = 64;
constexpr size_t kSlices = 64;

struct Reader
{
    explicit Reader(bool splitsLists)
        : splitsLists(splitsLists)
    {
    }

    KeyCache keys;
    QString failure;
    // Arrays and dictionaries open around the value being read.
    int depth = 0;
    // Only the first reader splits: a slice's reader reads its entries whole.
    bool splitsLists;

    QVariant value(pugi::xml_node node)
    {
        // The reading recurses with the nesting, which an outside file chooses.
        if (depth >= PropertyList::kMaximumDepth) {
            fail(QStringLiteral("the property list is nested too deeply"));
            return {};
        }
        ++depth;
        QVariant result = valueOfElement(node);
        --depth;
        return result;
    }

    QVariant valueOfElement(pugi::xml_node node)
    {
        const char *name = node.name();
        switch (name[0]) {
        case 'd':
            if (std::strcmp(name, "dict") == 0)
                return splitsLists ? dictionaryInSlices(node) : dictionary(node);
            if (std::strcmp(name, "data") == 0)
                return QByteArray::fromBase64(QByteArray(node.child_value()).simplified().replace(' ', ""));
            if (std::strcmp(name, "date") == 0)
                return date(node.child_value());
            break;
        case 'a':
            if (std::strcmp(name, "array") == 0)
                return splitsLists ? arrayInSlices(node) : array(node);
            break;
        case 's':
            if (std::strcmp(name, "string") == 0)
                return QString::fromUtf8(node.child_value());
            break;
        case 'i':
            if (std::strcmp(name, "integer") == 0)
                return integer(node.child_value());
            break;
        case 'r':
            if (std::strcmp(name, "real") == 0)
                return real(node.child_value());
            break;
        case 't':
            if (std::strcmp(name, "true") == 0)
                return true;
            break;
        case 'f':
            if (std::strcmp(name, "false") == 0)
                return false;
            break;
        }
        fail(QStringLiteral("unexpected element <%1>").arg(QString::fromUtf8(name)));
        return {};
    }

    static pugi::xml_node nextElement(pugi::xml_node node)
    {
        while (node && node.type() != pugi::node_element)
            node = node.next_sibling();
        return node;
    }

    static QString keyWithoutValue(const QString &key)
    {
        return QStringLiteral("the key \"%1\" has no value").arg(key);
    }

    static QString valueWithoutKey() { return QStringLiteral("a dictionary value without its key"); }

    QVariant dictionary(pugi::xml_node node)
    {
        // Built as the standard map underneath and handed over whole: no
        // sharing checks or value copies per entry.
        std::map<QString, QVariant> map;
        if (!fillDictionary(node, map))
            return {};
        return QVariantMap(std::move(map));
    }

    // The entries of the node's children, read in pairs, into map.
    bool fillDictionary(pugi::xml_node node, std::map<QString, QVariant> &map)
    {
        for (pugi::xml_node child = nextElement(node.first_child()); child;
             child = nextElement(child.next_sibling())) {
            if (std::strcmp(child.name(), "key") != 0) {
                fail(valueWithoutKey());
                return false;
            }
            const QString key = keys.key(child.child_value());
            const pugi::xml_node valueNode = nextElement(child.next_sibling());
            if (!valueNode) {
                fail(keyWithoutValue(key));
                return false;
            }
            addEntry(map, key, valueNode);
            if (!failure.isEmpty())
                return false;
            child = valueNode;
        }
        return true;
    }

    void addEntry(std::map<QString, QVariant> &map, const QString &key, pugi::xml_node valueNode)
    {
        // Keys are written in order: appending at the end costs no search.
        // A repeated key keeps its last value.
        map.insert_or_assign(map.end(), key, value(valueNode));
    }

    QVariant array(pugi::xml_node node)
    {
        QVariantList list;
        for (pugi::xml_node child = nextElement(node.first_child()); child;
             child = nextElement(child.next_sibling())) {
            list.emplaceBack(value(child));
            if (!failure.isEmpty())
                return {};
        }
        return list;
    }

    // The same as dictionary(), a large one in slices. The entries are paired
    // first; a damaged pair ends them, and counts after the failures of the
    // entries before it, as it would in reading order.
    QVariant dictionaryInSlices(pugi::xml_node node)
    {
        std::vector<std::pair<pugi::xml_node, pugi::xml_node>> entries;
        QString damage;
        for (pugi::xml_node child = nextElement(node.first_child()); child;
             child = nextElement(child.next_sibling())) {
            if (std::strcmp(child.name(), "key") != 0) {
                damage = valueWithoutKey();
                break;
            }
            const pugi::xml_node valueNode = nextElement(child.next_sibling());
            if (!valueNode) {
                damage = keyWithoutValue(QString::fromUtf8(child.child_value()));
                break;
            }
            entries.emplace_back(child, valueNode);
            child = valueNode;
        }
        std::map<QString, QVariant> map;
        if (entries.size() < kSplitCount) {
            for (const auto &[keyNode, valueNode] : entries) {
                addEntry(map, keys.key(keyNode.child_value()), valueNode);
                if (!failure.isEmpty())
                    return {};
            }
        } else {
            std::vector<DictionarySlice> slices = inSlices<DictionarySlice>(
                entries.size(), [&entries](DictionarySlice &slice) {
                    Reader &reader = *slice.reader;
                    for (size_t i = slice.begin; i < slice.end && reader.failure.isEmpty(); ++i)
                        reader.addEntry(slice.map, reader.keys.key(entries[i].first.child_value()), entries[i].second);
                });
            for (DictionarySlice &slice : slices) {
                if (!slice.reader->failure.isEmpty()) {
                    fail(slice.reader->failure);
                    return {};
                }
                moveEntries(slice.map, map);
            }
        }
        if (!damage.isEmpty()) {
            fail(damage);
            return {};
        }
        return QVariantMap(std::move(map));
    }

    QVariant arrayInSlices(pugi::xml_node node)
    {
        std::vector<pugi::xml_node> elements;
        for (pugi::xml_node child = nextElement(node.first_child()); child;
             child = nextElement(child.next_sibling()))
            elements.push_back(child);
        QVariantList list;
        if (elements.size() < kSplitCount) {
            for (pugi::xml_node element : elements) {
                list.emplaceBack(value(element));
                if (!failure.isEmpty())
                    return {};
            }
            return list;
        }
        std::vector<ArraySlice> slices = inSlices<ArraySlice>(elements.size(), [&elements](ArraySlice &slice) {
            Reader &reader = *slice.reader;
            slice.list.reserve(qsizetype(slice.end - slice.begin));
            for (size_t i = slice.begin; i < slice.end && reader.failure.isEmpty(); ++i)
                slice.list.emplaceBack(reader.value(elements[i]));
        });
        list.reserve(qsizetype(elements.size()));
        for (ArraySlice &slice : slices) {
            if (!slice.reader->failure.isEmpty()) {
                fail(slice.reader->failure);
                return {};
            }
            list.append(std::move(slice.list));
        }
        return list;
    }

    struct Slice
    {
        size_t begin = 0;
        size_t end = 0;
        std::unique_ptr<Reader> reader; // made on the slice's thread
    };
    struct DictionarySlice : Slice
    {
        std::map<QString, QVariant> map;
    };
    struct ArraySlice : Slice
    {
        QVariantList list;
    };

    template <typename S>
    std::vector<S> inSlices(size_t count, const std::function<void(S &)> &read) const
    {
        const size_t size = (count + kSlices - 1) / kSlices;
        std::vector<S> slices((count + size - 1) / size);
        for (size_t i = 0; i < slices.size(); ++i) {
            slices[i].begin = i * size;
            slices[i].end = std::min(count, slices[i].begin + size);
        }
        platform::blockingMap(slices, [&read, this](S &slice) {
            slice.reader = std::make_unique<Reader>(false);
            slice.reader->depth = depth;
            read(slice);
        });
        return slices;
    }

    // Numbers are read in place, without the locale and without copies.
    static std::string_view trimmed(const char *text)
    {
        std::string_view view(text);
        while (!view.empty() && std::isspace(static_cast<unsigned char>(view.front())))
            view.remove_prefix(1);
        while (!view.empty() && std::isspace(static_cast<unsigned char>(view.back())))
            view.remove_suffix(1);
        if (!view.empty() && view.front() == '+')
            view.remove_prefix(1);
        return view;
    }

    QVariant integer(const char *text)
    {
        const std::string_view view = trimmed(text);
        const char *end = view.data() + view.size();
        qlonglong number = 0;
        const std::from_chars_result signedResult = std::from_chars(view.data(), end, number);
        if (signedResult.ec == std::errc() && signedResult.ptr == end && !view.empty())
            return number;
        qulonglong unsignedNumber = 0;
        const std::from_chars_result unsignedResult = std::from_chars(view.data(), end, unsignedNumber);
        if (unsignedResult.ec == std::errc() && unsignedResult.ptr == end && !view.empty())
            return unsignedNumber;
        fail(QStringLiteral("not an integer: %1").arg(QString::fromUtf8(text)));
        return {};
    }

    QVariant real(const char *text)
    {
        const std::string_view view = trimmed(text);
        const char *end = view.data() + view.size();
        double number = 0;
        const auto [stop, error] = std::from_chars(view.data(), end, number);
        if (error == std::errc() && stop == end && !view.empty())
            return number;
        // The rarer spellings the general reader knows ("nan", "inf").
        bool ok = false;
        number = QByteArray(view.data(), qsizetype(view.size())).toDouble(&ok);
        if (ok)
            return number;
        fail(QStringLiteral("not a real number: %1").arg(QString::fromUtf8(text)));
        return {};
    }

    QVariant date(const char *text)
    {
        QDateTime when = QDateTime::fromString(QString::fromLatin1(text).trimmed(), Qt::ISODate);
        if (!when.isValid()) {
            fail(QStringLiteral("not a date: %1").arg(QString::fromUtf8(text)));
            return {};
        }
        return when.toTimeZone(QTimeZone::utc());
    }

    void fail(const QString &message)
    {
        if (failure.isEmpty())
            failure = message;
    }
};

bool isXml(const QByteArray &data)
{
    for (char c : data) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        return c == '<';
    }
    return false;
}

void setReadError(Error *error, const QString &message)
{
    setError(error, Error(kErrorDomain, 1, {{Error::LocalizedDescriptionKey, message}}));
}

SplitReading gSplitReading;

constexpr qint64 kLargePage = 2 << 20;

// A library file of tens of megabytes lands in memory no page of which was
// touched before, and a fresh page costs far more than reading into it: asked
// for in 2 MB pages, the buffer takes some forty faults instead of thousands.
// Nothing when the file cannot be read.
std::optional<QByteArray> readWhole(QFile &file)
{
    const qint64 size = file.size();
    if (size < kLargePage)
        return file.readAll();
    QByteArray data(qsizetype(size), Qt::Uninitialized);
    const auto start = reinterpret_cast<quintptr>(data.data());
    const quintptr begin = (start + kLargePage - 1) & ~quintptr(kLargePage - 1);
    const quintptr end = (start + quintptr(size)) & ~quintptr(kLargePage - 1);
    if (end > begin)
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
    qint64 got = 0;
    while (got < size) {
        const qint64 read = file.read(data.data() + got, size - got);
        if (read < 0)
            return std::nullopt;
        if (read == 0)
            break; // cut short meanwhile: read as far as it goes
        got += read;
    }
    data.truncate(qsizetype(got));
    return data;
}

// One piece of a large list, parsed and read on a thread of its own: an
// element inside the top value, the key of a top-level entry, or a run of
// the children of a large dictionary or array there.
struct Piece
{
    enum Kind { Whole, Key, Entries, Items };

    Piece(Kind kind, size_t begin, size_t end)
        : kind(kind)
        , begin(begin)
        , end(end)
    {
    }

    Kind kind;
    size_t begin;
    size_t end;
    bool ok = false;
    QString key;
    QVariant value;
    std::map<QString, QVariant> entries;
    QVariantList items;

    void read(const char *data)
    {
        pugi::xml_document document;
        if (!document.load_buffer(data + begin, end - begin, kParseOptions | pugi::parse_fragment, pugi::encoding_utf8))
            return;
        Reader reader(false);
        // Pieces lie inside the top value, entries and items one level deeper.
        reader.depth = kind == Whole || kind == Key ? 1 : 2;
        const pugi::xml_node element = Reader::nextElement(document.first_child());
        switch (kind) {
        case Key:
            if (!element || std::strcmp(element.name(), "key") != 0)
                return;
            key = reader.keys.key(element.child_value());
            break;
        case Whole:
            if (!element)
                return;
            value = reader.value(element);
            break;
        case Entries:
            reader.fillDictionary(document, entries);
            break;
        case Items:
            items = reader.array(document).toList();
            break;
        }
        ok = reader.failure.isEmpty();
    }
};

// A large XML property list read from its outline: its pieces are parsed and
// read at once on the thread pool, then joined in order. Nothing when a piece
// fails: the caller then reads the whole as usual, which reports the fault.
std::optional<QVariant> readInPieces(const QByteArray &data, const LMPropertyListOutline::Outline &outline)
{
    using LMPropertyListOutline::Kind;
    const bool dictionary = outline.top == Kind::Dict;
    if (dictionary && outline.elements.size() % 2 != 0)
        return std::nullopt;
    std::vector<Piece> pieces;
    // Per element: its pieces, [first, last).
    std::vector<std::pair<size_t, size_t>> piecesOf;
    for (size_t i = 0; i < outline.elements.size(); ++i) {
        const LMPropertyListOutline::Element &element = outline.elements[i];
        const size_t first = pieces.size();
        const size_t children = element.children.size();
        if (dictionary && i % 2 == 0) {
            pieces.emplace_back(Piece::Key, element.begin, element.next);
        } else if (element.kind != Kind::Other && children >= size_t(gSplitReading.minimumChildren)) {
            const bool entries = element.kind == Kind::Dict;
            size_t run = (children + kSlices - 1) / kSlices;
            // A dictionary's runs begin at keys.
            if (entries && run % 2 != 0)
                ++run;
            for (size_t child = 0; child < children; child += run) {
                const size_t end = child + run < children ? element.children[child + run] : element.contentEnd;
                pieces.emplace_back(entries ? Piece::Entries : Piece::Items, element.children[child], end);
            }
        } else {
            pieces.emplace_back(Piece::Whole, element.begin, element.next);
        }
        piecesOf.emplace_back(first, pieces.size());
    }
    // The largest first, so that no thread is left with a long one at the end.
    std::vector<Piece *> order;
    for (Piece &piece : pieces)
        order.push_back(&piece);
    std::stable_sort(order.begin(), order.end(),
                     [](const Piece *a, const Piece *b) { return a->end - a->begin > b->end - b->begin; });
    const char *bytes = data.constData();
    platform::blockingMap(order, [bytes](Piece *piece) { piece->read(bytes); });
    for (const Piece &piece : pieces) {
        if (!piece.ok)
            return std::nullopt;
    }
    const auto joined = [&pieces](std::pair<size_t, size_t> range) -> QVariant {
        Piece &first = pieces[range.first];
        switch (first.kind) {
        case Piece::Entries: {
            std::map<QString, QVariant> map;
            for (size_t p = range.first; p < range.second; ++p)
                moveEntries(pieces[p].entries, map);
            return QVariantMap(std::move(map));
        }
        case Piece::Items: {
            QVariantList list;
            for (size_t p = range.first; p < range.second; ++p)
                list.append(std::move(pieces[p].items));
            return list;
        }
        default:
            return std::move(first.value);
        }
    };
    if (!dictionary) {
        QVariantList list;
        for (const auto &range : piecesOf)
            list.append(joined(range));
        return QVariant(list);
    }
    std::map<QString, QVariant> map;
    for (size_t i = 0; i < piecesOf.size(); i += 2)
        map.insert_or_assign(map.end(), pieces[piecesOf[i].first].key, joined(piecesOf[i + 1]));
    return QVariant(QVariantMap(std::move(map)));
}

} // namespace

SplitReading splitReading()
{
    return gSplitReading;
}

void setSplitReading(const SplitReading &reading)
{
    gSplitReading = reading;
}

std::optional<QVariant> fromDataInPieces(const QByteArray &data)
{
    if (!isXml(data))
        return std::nullopt;
    const qsizetype chunk = gSplitReading.chunkBytes > 0
        ? gSplitReading.chunkBytes
        : std::max<qsizetype>(1 << 16, data.size() / (4 * std::max(1, QThread::idealThreadCount())));
    const auto outline = LMPropertyListOutline::outline(data.constData(), size_t(data.size()), size_t(chunk));
    return outline ? readInPieces(data, *outline) : std::nullopt;
}

std::optional<QVariant> fromData(QByteArray data, Error *error, Threads threads)
{
    if (!isXml(data))
        return PropertyList::fromData(data, error);
    if (threads == Threads::Pool && data.size() >= gSplitReading.minimumBytes) {
        if (std::optional<QVariant> value = fromDataInPieces(data))
            return value;
    }
    pugi::xml_document document;
    // In place: the tree points into the bytes instead of copying them.
    data.detach();
    const pugi::xml_parse_result parsed
        = document.load_buffer_inplace(data.data(), size_t(data.size()), kParseOptions);
    if (!parsed) {
        setReadError(error, QString::fromUtf8(parsed.description()));
        return std::nullopt;
    }
    const pugi::xml_node plist = document.child("plist");
    pugi::xml_node top = plist ? plist.first_child() : pugi::xml_node();
    while (top && top.type() != pugi::node_element)
        top = top.next_sibling();
    if (!top) {
        setReadError(error, QStringLiteral("no property list in the data"));
        return std::nullopt;
    }
    Reader reader(threads == Threads::Pool);
    QVariant value = reader.value(top);
    if (!reader.failure.isEmpty()) {
        setReadError(error, reader.failure);
        return std::nullopt;
    }
    return value;
}

std::optional<QVariant> fromFile(const QString &path, Error *error, Threads threads)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setReadError(error, QStringLiteral("can't read data from: %1").arg(path));
        return std::nullopt;
    }
    std::optional<QByteArray> data = readWhole(file);
    if (!data) {
        setReadError(error, QStringLiteral("can't read data from: %1").arg(path));
        return std::nullopt;
    }
    return fromData(std::move(*data), error, threads);
}

} // namespace LMPropertyListReader
