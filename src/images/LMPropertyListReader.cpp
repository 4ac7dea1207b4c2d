#include "images/LMPropertyListReader.h"

#include "platform/Error.h"
#include "platform/PropertyList.h"

#include <QDateTime>
#include <QFile>
#include <QTimeZone>
#include <QtConcurrent/QtConcurrentMap>

#include <pugixml.hpp>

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
    // Only the first reader splits: a slice's reader reads its entries whole.
    bool splitsLists;

    QVariant value(pugi::xml_node node)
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
        for (pugi::xml_node child = nextElement(node.first_child()); child;
             child = nextElement(child.next_sibling())) {
            if (std::strcmp(child.name(), "key") != 0) {
                fail(valueWithoutKey());
                return {};
            }
            const QString key = keys.key(child.child_value());
            const pugi::xml_node valueNode = nextElement(child.next_sibling());
            if (!valueNode) {
                fail(keyWithoutValue(key));
                return {};
            }
            addEntry(map, key, valueNode);
            if (!failure.isEmpty())
                return {};
            child = valueNode;
        }
        return QVariantMap(std::move(map));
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
                // The entries move over whole, a later one of a key in place of the earlier.
                while (!slice.map.empty()) {
                    auto entry = slice.map.extract(slice.map.begin());
                    const auto placed = map.insert(map.end(), std::move(entry));
                    if (entry)
                        placed->second = std::move(entry.mapped());
                }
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
    static std::vector<S> inSlices(size_t count, const std::function<void(S &)> &read)
    {
        const size_t size = (count + kSlices - 1) / kSlices;
        std::vector<S> slices((count + size - 1) / size);
        for (size_t i = 0; i < slices.size(); ++i) {
            slices[i].begin = i * size;
            slices[i].end = std::min(count, slices[i].begin + size);
        }
        QtConcurrent::blockingMap(slices, [&read](S &slice) {
            slice.reader = std::make_unique<Reader>(false);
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

} // namespace

std::optional<QVariant> fromData(QByteArray data, Error *error, Threads threads)
{
    if (!isXml(data))
        return PropertyList::fromData(data, error);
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
    return fromData(file.readAll(), error, threads);
}

} // namespace LMPropertyListReader
