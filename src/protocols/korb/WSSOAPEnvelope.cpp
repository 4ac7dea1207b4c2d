/*
 * Turns QVariant parameters into the bytes of a SOAP request by building a pugixml tree and
 * printing it. requestDocument lays down the envelope, the body and the call element, then hands
 * the parameters to writeValue, which chooses the form by the variant's type: nil, special value,
 * record, named array or typed scalar. Records pass their fields back to writeValue, so the
 * elements nest as the data does. No state is kept between calls.
 */
#include "protocols/korb/WSSOAPEnvelope.h"

#include "protocols/korb/WSCoreObject.h"

#include "helpers/LMLog.h"

#include <pugixml.hpp>

#include <limits>
#include <sstream>

namespace {

std::string utf8(const QString &text)
{
    return text.toStdString();
}

void setAttribute(pugi::xml_node node, const char *name, const QString &value)
{
    node.append_attribute(name).set_value(utf8(value).c_str());
}

void setText(pugi::xml_node node, const QString &text)
{
    // Empty text adds no text node, which leaves the element without content.
    if (!text.isEmpty())
        node.text().set(utf8(text).c_str());
}

// Declared ahead because the writers are mutually recursive: writeFields calls writeValue, which
// reaches writeFields again through writeRecord.
void writeValue(pugi::xml_node parent, const QString &name, const QVariant &value);

void writeNil(pugi::xml_node parent, const QString &name)
{
    setAttribute(parent.append_child(utf8(name).c_str()), "xsi:nil", QStringLiteral("true"));
}

void writeSpecialValue(pugi::xml_node parent, const QVariantMap &special)
{
    // The element name comes from the map itself, not from the field it was stored under;
    // addSpecialValue makes the two the same.
    const QString name = special.value(WSCoreObject::SpecialNameKey).toString();
    const QString type = special.value(WSCoreObject::SpecialTypeKey).toString();
    // Tested first: with the nil type the stored value is ignored.
    if (type == WSCoreObject::NilType) {
        writeNil(parent, name);
        return;
    }
    pugi::xml_node element = parent.append_child(utf8(name).c_str());
    if (!type.isEmpty())
        setAttribute(element, "xsi:type", type);
    setText(element, special.value(WSCoreObject::SpecialValueKey).toString());
}

// The fields of a record in its field order, into element.
void writeFields(pugi::xml_node element, const QVariantMap &record)
{
    const QStringList order = record.value(WSCoreObject::RecordFieldOrderKey).toStringList();
    // The order list alone decides what is written. A field it lists but the record lacks reads as
    // an invalid QVariant and becomes nil: order a, b with only a set gives a with its value and b
    // with xsi:nil.
    for (const QString &field : order)
        writeValue(element, field, record.value(field));
}

void writeRecord(pugi::xml_node parent, const QString &name, const QVariantMap &record)
{
    pugi::xml_node element = parent.append_child(utf8(name).c_str());
    const QString type = record.value(WSCoreObject::RecordTypeKey).toString();
    if (!type.isEmpty())
        setAttribute(element, "xsi:type", type);
    // Tests for the key, not for text: an empty namespace must still be written, as xmlns="" takes
    // the element out of an inherited default namespace.
    if (record.contains(WSCoreObject::RecordNamespaceKey))
        setAttribute(element, "xmlns", record.value(WSCoreObject::RecordNamespaceKey).toString());
    writeFields(element, record);
}

// Entry 0 names the element; each record writes it once, no wrapper.
void writeNamedArray(pugi::xml_node parent, const QVariantList &array)
{
    if (array.isEmpty())
        return;
    const QString name = array.first().toString();
    for (qsizetype i = 1; i < array.size(); ++i) {
        if (array.at(i).typeId() != QMetaType::QVariantMap) {
            LMLogError("cannot serialize an entry of the array %@ that is not a record", name);
            continue;
        }
        QVariantMap record = array.at(i).toMap();
        // Replaces whatever namespace the record carried. The change is made in a copy, so the
        // caller's list stays as it was.
        record.insert(WSCoreObject::RecordNamespaceKey, QString(""));
        writeRecord(parent, name, record);
    }
}

QString schemaType(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return QStringLiteral("xsd:boolean");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
        return QStringLiteral("xsd:int");
    case QMetaType::LongLong:
    case QMetaType::Long: {
        const qlonglong n = value.toLongLong();
        // The value decides, not the width of its type: 2147483647 is written as xsd:int,
        // 2147483648 as xsd:long.
        const bool fits = n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max();
        return fits ? QStringLiteral("xsd:int") : QStringLiteral("xsd:long");
    }
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        // Here the type alone decides: 5 held as ULongLong is xsd:long.
        return QStringLiteral("xsd:long");
    case QMetaType::Double:
    case QMetaType::Float:
        return QStringLiteral("xsd:double");
    default:
        return QStringLiteral("xsd:string");
    }
}

QString plainText(const QVariant &value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // 17 significant digits are enough to read the same double back; 0.1 is therefore written as
    // 0.10000000000000001.
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        return QString::number(value.toDouble(), 'g', 17);
    return value.toString();
}

void writeValue(pugi::xml_node parent, const QString &name, const QVariant &value)
{
    // Has to precede the scalar path, where an invalid value would fall to the default type and be
    // written as an empty xsd:string.
    if (!value.isValid() || WSCoreObject::isNull(value)) {
        writeNil(parent, name);
        return;
    }
    if (value.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = value.toMap();
        // Both shapes are maps, so the special keys are looked for first; a map without both of
        // them is taken as a record.
        if (WSCoreObject::isSpecialValue(map))
            writeSpecialValue(parent, map);
        else
            writeRecord(parent, name, map);
        return;
    }
    if (value.typeId() == QMetaType::QVariantList) {
        // The name passed in is not used: entry 0 of the list names the elements.
        writeNamedArray(parent, value.toList());
        return;
    }
    pugi::xml_node element = parent.append_child(utf8(name).c_str());
    setAttribute(element, "xsi:type", schemaType(value));
    setText(element, plainText(value));
}

} // namespace

namespace WSSOAPEnvelope {

QByteArray requestDocument(const QString &method, const QString &typesNamespace, const QVariantList &values,
                           const QStringList &names)
{
    pugi::xml_document document;
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
    pugi::xml_node envelope = document.append_child("SOAP-ENV:Envelope");
    setAttribute(envelope, "xmlns:SOAP-ENV", EnvelopeNamespace);
    setAttribute(envelope, "xmlns:SOAP-ENC", EncodingNamespace);
    setAttribute(envelope, "xmlns:xsi", SchemaInstanceNamespace);
    setAttribute(envelope, "xmlns:xsd", SchemaNamespace);
    setAttribute(envelope, "SOAP-ENV:encodingStyle", EncodingNamespace);
    pugi::xml_node call = envelope.append_child("SOAP-ENV:Body").append_child(utf8("m:" + method).c_str());
    // Binds the prefix on the call element, so that record types such as "m:TSession" resolve
    // anywhere below it.
    setAttribute(call, "xmlns:m", typesNamespace);
    // Stops at the shorter list: a name without a value, or a value without a name, writes
    // nothing.
    for (qsizetype i = 0; i < names.size() && i < values.size(); ++i)
        writeValue(call, names.at(i), values.at(i));
    std::ostringstream out;
    // The output encoding has to agree with the one named in the declaration above.
    document.save(out, "  ", pugi::format_indent, pugi::encoding_utf8);
    return QByteArray::fromStdString(out.str());
}

} // namespace WSSOAPEnvelope
