#include "images/LMPropertyListReader.h"

#include "platform/Error.h"
#include "platform/PropertyList.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QTimeZone>

#include <pugixml.hpp>

#include <cctype>
#include <charconv>
#include <cstring>
#include <string_view>

namespace LMPropertyListReader {

namespace {

const QString kErrorDomain = QStringLiteral("LMPropertyListReader");

// Dictionary keys repeat in every record of a library: one shared string each.
class KeyCache
{
public:
    QString key(const char *text)
    {
        const std::string_view view(text);
        if (view.size() > 40)
            return QString::fromUtf8(view.data(), qsizetype(view.size()));
        const QByteArray bytes = QByteArray::fromRawData(view.data(), qsizetype(view.size()));
        auto it = m_keys.constFind(bytes);
        if (it != m_keys.constEnd())
            return it.value();
        const QString string = QString::fromUtf8(bytes);
        if (m_keys.size() < 4096)
            m_keys.insert(QByteArray(view.data(), qsizetype(view.size())), string);
        return string;
    }

private:
    QHash<QByteArray, QString> m_keys;
};

struct Reader
{
    KeyCache keys;
    QString failure;

    QVariant value(const pugi::xml_node &node)
    {
        const char *name = node.name();
        switch (name[0]) {
        case 'd':
            if (std::strcmp(name, "dict") == 0)
                return dictionary(node);
            if (std::strcmp(name, "data") == 0)
                return QByteArray::fromBase64(QByteArray(node.child_value()).simplified().replace(' ', ""));
            if (std::strcmp(name, "date") == 0)
                return date(node.child_value());
            break;
        case 'a':
            if (std::strcmp(name, "array") == 0)
                return array(node);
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

    QVariant dictionary(const pugi::xml_node &node)
    {
        QVariantMap map;
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
            if (child.type() != pugi::node_element)
                continue;
            if (std::strcmp(child.name(), "key") != 0) {
                fail(QStringLiteral("a dictionary value without its key"));
                return {};
            }
            const QString key = keys.key(child.child_value());
            pugi::xml_node valueNode = child.next_sibling();
            while (valueNode && valueNode.type() != pugi::node_element)
                valueNode = valueNode.next_sibling();
            if (!valueNode) {
                fail(QStringLiteral("the key \"%1\" has no value").arg(key));
                return {};
            }
            // Keys are written in order: appending at the end costs no search.
            map.insert(map.cend(), key, value(valueNode));
            if (!failure.isEmpty())
                return {};
            child = valueNode;
        }
        return map;
    }

    QVariant array(const pugi::xml_node &node)
    {
        QVariantList list;
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
            if (child.type() != pugi::node_element)
                continue;
            list.append(value(child));
            if (!failure.isEmpty())
                return {};
        }
        return list;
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

std::optional<QVariant> fromData(QByteArray data, Error *error)
{
    if (!isXml(data))
        return PropertyList::fromData(data, error);
    pugi::xml_document document;
    // In place: the tree points into the bytes instead of copying them.
    data.detach();
    const pugi::xml_parse_result parsed = document.load_buffer_inplace(
        data.data(), size_t(data.size()), pugi::parse_default | pugi::parse_ws_pcdata_single);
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
    Reader reader;
    QVariant value = reader.value(top);
    if (!reader.failure.isEmpty()) {
        setReadError(error, reader.failure);
        return std::nullopt;
    }
    return value;
}

std::optional<QVariant> fromFile(const QString &path, Error *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setReadError(error, QStringLiteral("can't read data from: %1").arg(path));
        return std::nullopt;
    }
    return fromData(file.readAll(), error);
}

} // namespace LMPropertyListReader
