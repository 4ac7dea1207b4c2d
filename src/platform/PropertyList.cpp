#include "platform/PropertyList.h"

#include "platform/AtomicFile.h"
#include "platform/Error.h"
#include "platform/RegularFile.h"

#include <algorithm>
#include <vector>

#include <QDateTime>
#include <QFile>
#include <QTimeZone>

#include <plist/plist.h>

namespace PropertyList {

namespace {

// Seconds between 1970-01-01 and 2001-01-01, the property-list epoch.
constexpr qint64 kEpochOffset = 978307200;

constexpr int kMaxDepth = PropertyList::kMaximumDepth;

QVariant toVariant(plist_t node, int depth, bool *ok)
{
    if (depth > kMaxDepth) {
        *ok = false;
        return {};
    }
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return bool(b);
    }
    case PLIST_UINT: {
        uint64_t v = 0;
        plist_get_uint_val(node, &v);
        // libplist keeps negative integers as their two's complement.
        return QVariant::fromValue(qlonglong(int64_t(v)));
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return d;
    }
    case PLIST_STRING: {
        // The pointer form takes the stored length as it is; the copying form
        // asserts on strings holding NUL bytes, which a damaged file can carry.
        uint64_t length = 0;
        const char *s = plist_get_string_ptr(node, &length);
        return QString::fromUtf8(s, s ? qsizetype(length) : 0);
    }
    case PLIST_DATA: {
        char *d = nullptr;
        uint64_t len = 0;
        plist_get_data_val(node, &d, &len);
        QByteArray bytes(d, qsizetype(len));
        free(d);
        return bytes;
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        // The library cuts the seconds toward zero and hands the fraction
        // without its sign, so a date before the epoch lies below sec. (Less
        // than a second before it, the sign is lost: no date of ours falls there.)
        const qint64 fractionMs = (qint64(usec) + 500) / 1000;
        const qint64 ms = qint64(sec) * 1000 + (sec < 0 ? -fractionMs : fractionMs);
        return QDateTime::fromMSecsSinceEpoch(ms + kEpochOffset * 1000, QTimeZone::utc());
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t n = plist_array_get_size(node);
        list.reserve(n);
        // By iterator: the library finds an item by its index by walking
        // the items before it, which made long arrays quadratic.
        plist_array_iter it = nullptr;
        plist_array_new_iter(node, &it);
        for (;;) {
            plist_t item = nullptr;
            plist_array_next_item(node, it, &item);
            if (!item)
                break;
            list.append(toVariant(item, depth + 1, ok));
        }
        free(it);
        return list;
    }
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        for (;;) {
            char *key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, it, &key, &value);
            if (!key)
                break;
            map.insert(QString::fromUtf8(key), toVariant(value, depth + 1, ok));
            free(key);
        }
        free(it);
        return map;
    }
    case PLIST_UID: {
        uint64_t v = 0;
        plist_get_uid_val(node, &v);
        return QVariantMap{{QStringLiteral("CF$UID"), QVariant::fromValue(qlonglong(v))}};
    }
    default:
        return {};
    }
}

// XML dates hold whole seconds; the library would cut a date before the
// epoch toward it, so such dates are floored here, as the binary form would be.
enum class Form { Xml, Binary };

plist_t fromVariant(const QVariant &value, Form form)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return plist_new_bool(value.toBool());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
        return plist_new_uint(uint64_t(value.toLongLong()));
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::ULong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return plist_new_uint(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return plist_new_real(value.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray b = value.toByteArray();
        return plist_new_data(b.constData(), uint64_t(b.size()));
    }
    case QMetaType::QDateTime: {
        const qint64 ms = value.toDateTime().toMSecsSinceEpoch() - kEpochOffset * 1000;
        const qint64 sec = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
        const int32_t usec = form == Form::Xml ? 0 : int32_t((ms - sec * 1000) * 1000);
        return plist_new_date(int32_t(sec), usec);
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        plist_t array = plist_new_array();
        for (const QVariant &item : value.toList())
            plist_array_append_item(array, fromVariant(item, form));
        return array;
    }
    case QMetaType::QVariantMap: {
        plist_t dict = plist_new_dict();
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            plist_dict_set_item(dict, it.key().toUtf8().constData(), fromVariant(it.value(), form));
        return dict;
    }
    default:
        return plist_new_string(value.toString().toUtf8().constData());
    }
}

// Reads a big-endian unsigned number of size bytes at offset; false when out of range.
bool readNumber(const QByteArray &data, quint64 offset, int size, quint64 *value)
{
    if (size < 1 || size > 8 || offset > quint64(data.size()) || quint64(data.size()) - offset < quint64(size))
        return false;
    quint64 v = 0;
    for (int i = 0; i < size; ++i)
        v = (v << 8) | uchar(data.at(qsizetype(offset) + i));
    *value = v;
    return true;
}

// A first look at the binary form, before the library parses it. The library
// aborts on a dictionary key holding a NUL character and recurses once per
// nesting level, so a damaged file could stop the program; such files are
// refused here. Every reference the look meets is checked to stay inside the data.
class BinaryPreflight
{
public:
    explicit BinaryPreflight(const QByteArray &data) : m_data(data) {}

    bool isSafe()
    {
        return readTrailer() && keysAreFreeOfNul() && nestingIsShallow();
    }

private:
    enum Type { AsciiString = 0x5, Utf16String = 0x6, Array = 0xA, Set = 0xC, Dictionary = 0xD };

    bool readTrailer()
    {
        constexpr int kHeader = 8, kTrailer = 32;
        if (m_data.size() < kHeader + kTrailer)
            return false;
        m_trailer = quint64(m_data.size()) - kTrailer;
        m_offsetSize = uchar(m_data.at(qsizetype(m_trailer) + 6));
        m_refSize = uchar(m_data.at(qsizetype(m_trailer) + 7));
        quint64 top = 0;
        if (!readNumber(m_data, m_trailer + 8, 8, &m_objectCount) || !readNumber(m_data, m_trailer + 16, 8, &top)
            || !readNumber(m_data, m_trailer + 24, 8, &m_tableOffset))
            return false;
        m_top = top;
        return m_offsetSize >= 1 && m_offsetSize <= 8 && m_refSize >= 1 && m_refSize <= 8
            && m_tableOffset <= m_trailer && m_objectCount <= (m_trailer - m_tableOffset) / quint64(m_offsetSize)
            && m_top < m_objectCount;
    }

    bool objectOffset(quint64 ref, quint64 *offset) const
    {
        return ref < m_objectCount
            && readNumber(m_data, m_tableOffset + ref * quint64(m_offsetSize), m_offsetSize, offset)
            && *offset < m_trailer;
    }

    int typeAt(quint64 offset) const { return uchar(m_data.at(qsizetype(offset))) >> 4; }

    // An object's element count (the marker's low nibble, or an integer
    // object after it) and where its elements start, checked to fit.
    bool elements(quint64 offset, quint64 unit, quint64 *n, quint64 *start) const
    {
        const int low = uchar(m_data.at(qsizetype(offset))) & 0x0F;
        if (low != 0x0F) {
            *n = quint64(low);
            *start = offset + 1;
        } else {
            quint64 marker = 0;
            if (!readNumber(m_data, offset + 1, 1, &marker) || (marker & 0xF0) != 0x10 || (marker & 0x0F) > 3)
                return false;
            const int size = 1 << (marker & 0x0F);
            *start = offset + 2 + quint64(size);
            if (!readNumber(m_data, offset + 2, size, n))
                return false;
        }
        return *start <= m_trailer && *n <= (m_trailer - *start) / unit;
    }

    bool ref(quint64 start, quint64 index, quint64 *value) const
    {
        return readNumber(m_data, start + index * quint64(m_refSize), m_refSize, value);
    }

    bool keyHasNul(quint64 keyRef) const
    {
        quint64 offset = 0, n = 0, start = 0;
        if (!objectOffset(keyRef, &offset))
            return true;
        const int type = typeAt(offset);
        if (type != AsciiString && type != Utf16String)
            return false;
        const quint64 unit = type == AsciiString ? 1 : 2;
        if (!elements(offset, unit, &n, &start))
            return true;
        for (quint64 i = 0; i < n; ++i) {
            quint64 c = 0;
            if (readNumber(m_data, start + i * unit, int(unit), &c) && c == 0)
                return true;
        }
        return false;
    }

    bool keysAreFreeOfNul() const
    {
        for (quint64 r = 0; r < m_objectCount; ++r) {
            quint64 offset = 0, n = 0, start = 0;
            if (!objectOffset(r, &offset))
                return false;
            if (typeAt(offset) != Dictionary)
                continue;
            if (!elements(offset, quint64(m_refSize) * 2, &n, &start))
                return false;
            for (quint64 i = 0; i < n; ++i) {
                quint64 keyRef = 0;
                if (!ref(start, i, &keyRef) || keyHasNul(keyRef))
                    return false;
            }
        }
        return true;
    }

    // The references of a container (a dictionary's keys and values), or none.
    bool children(quint64 r, quint64 *n, quint64 *start) const
    {
        quint64 offset = 0;
        if (!objectOffset(r, &offset))
            return false;
        const int type = typeAt(offset);
        if (type != Array && type != Set && type != Dictionary) {
            *n = 0;
            return true;
        }
        const quint64 perElement = type == Dictionary ? 2 : 1;
        if (!elements(offset, quint64(m_refSize) * perElement, n, start))
            return false;
        *n *= perElement;
        return true;
    }

    // Depth-first from the top object with a bounded stack; each object is
    // looked into once, and a reference back into the current path is a cycle.
    bool nestingIsShallow() const
    {
        enum : char { Unseen, OnPath, Done };
        std::vector<char> state(size_t(m_objectCount), Unseen);
        struct Frame { quint64 ref, next, count, start; };
        std::vector<Frame> path;
        auto enter = [&](quint64 r) {
            if (state[size_t(r)] == OnPath || path.size() >= size_t(kMaxDepth))
                return false;
            if (state[size_t(r)] == Done)
                return true;
            Frame frame{r, 0, 0, 0};
            if (!children(r, &frame.count, &frame.start))
                return false;
            state[size_t(r)] = OnPath;
            path.push_back(frame);
            return true;
        };
        if (!enter(m_top))
            return false;
        while (!path.empty()) {
            Frame &frame = path.back();
            if (frame.next == frame.count) {
                state[size_t(frame.ref)] = Done;
                path.pop_back();
                continue;
            }
            quint64 child = 0;
            if (!ref(frame.start, frame.next++, &child) || child >= m_objectCount || !enter(child))
                return false;
        }
        return true;
    }

    const QByteArray &m_data;
    quint64 m_trailer = 0, m_tableOffset = 0, m_objectCount = 0, m_top = 0;
    int m_offsetSize = 0, m_refSize = 0;
};

// The XML form nests by its container elements; counting them bounds the
// library's recursion before it parses. Text cannot hold a raw '<', so only
// tags are counted (a comment full of them is refused, which is no loss).
bool xmlNestingIsShallow(const QByteArray &data)
{
    int depth = 0;
    for (qsizetype i = data.indexOf('<'); i >= 0; i = data.indexOf('<', i + 1)) {
        const QByteArrayView rest = QByteArrayView(data).sliced(i + 1);
        const bool closing = rest.startsWith('/');
        const QByteArrayView name = closing ? rest.sliced(1) : rest;
        if (!name.startsWith("array") && !name.startsWith("dict"))
            continue;
        const qsizetype end = data.indexOf('>', i);
        const bool empty = end > 0 && data.at(end - 1) == '/';
        if (closing)
            --depth;
        else if (!empty && ++depth > kMaxDepth)
            return false;
    }
    return true;
}

} // namespace

std::optional<QVariant> fromData(const QByteArray &data, Error *error)
{
    plist_t root = nullptr;
    if (!data.isEmpty()) {
        if (plist_is_binary(data.constData(), uint32_t(data.size()))) {
            if (BinaryPreflight(data).isSafe())
                plist_from_bin(data.constData(), uint32_t(data.size()), &root);
        } else if (xmlNestingIsShallow(data)) {
            plist_from_xml(data.constData(), uint32_t(data.size()), &root);
        }
    }
    if (!root) {
        setError(error, Error::withTexts(QStringLiteral("Lumaro"), 0,
                                         QStringLiteral("The property list could not be read.")));
        return std::nullopt;
    }
    bool ok = true;
    QVariant result = toVariant(root, 0, &ok);
    plist_free(root);
    if (!ok) {
        setError(error, Error::withTexts(QStringLiteral("Lumaro"), 0,
                                         QStringLiteral("The property list is nested too deeply.")));
        return std::nullopt;
    }
    return result;
}

std::optional<QVariant> fromFile(const QString &path, Error *error)
{
    // An edition's data or a settings file may be handed over as a pipe or
    // a link to a device: only a bounded regular file is read.
    QFile file;
    QString refused;
    if (!regularfile::open(file, path, regularfile::kLargestDocument, &refused)) {
        setError(error, Error(QStringLiteral("Lumaro"), 0,
                              {{Error::LocalizedDescriptionKey, refused}, {Error::FilePathKey, path}}));
        return std::nullopt;
    }
    return fromData(file.readAll(), error);
}

QByteArray toXml(const QVariant &value)
{
    plist_t root = fromVariant(value, Form::Xml);
    char *xml = nullptr;
    uint32_t len = 0;
    plist_to_xml(root, &xml, &len);
    QByteArray result(xml, qsizetype(len));
    plist_to_xml_free(xml);
    plist_free(root);
    return result;
}

QByteArray toBinary(const QVariant &value)
{
    plist_t root = fromVariant(value, Form::Binary);
    char *bin = nullptr;
    uint32_t len = 0;
    plist_to_bin(root, &bin, &len);
    QByteArray result(bin, qsizetype(len));
    plist_to_bin_free(bin);
    plist_free(root);
    return result;
}

bool writeXmlFile(const QVariant &value, const QString &path, Error *error)
{
    QString failure;
    if (!atomicfile::write(path, toXml(value), &failure)) {
        setError(error, Error(QStringLiteral("Lumaro"), 0,
                              {{Error::LocalizedDescriptionKey, failure}, {Error::FilePathKey, path}}));
        return false;
    }
    return true;
}

} // namespace PropertyList
