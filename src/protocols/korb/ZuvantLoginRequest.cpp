/*
 * Builds the XML document that logs a customer in at the lab's server and keeps it as bytes ready
 * to post. The root carries protocol version, client and operator, with one child for the user and
 * one for the locale.
 */
#include "protocols/korb/ZuvantLoginRequest.h"

#include "protocols/korb/ZuvantLoginNames.h"

#include "platform/Error.h"

#include <pugixml.hpp>

#include <sstream>

namespace {

void setZuvantLoginRequest(pugi::xml_node &node, const char *name, const QString &value)
{
    // The node copies the text, so the temporary UTF-8 bytes may go when the statement ends;
    // special characters are escaped on saving.
    node.append_attribute(name).set_value(value.toUtf8().constData());
}

} // namespace

// The error parameter is unnamed because no step here reports a failure; empty values are written
// as empty attributes.
std::optional<ZuvantLoginRequest> ZuvantLoginRequest::loginRequestWithUsername(
    const QString &username, const QString &password, const QString &clientID, const QString &operatorID,
    const QString &language, const QString &country, Error *)
{
    pugi::xml_document document;
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version").set_value("1.0");
    declaration.append_attribute("encoding").set_value("UTF-8");
    pugi::xml_node root = document.append_child(XMLNodeName_LoginRequest);
    root.append_attribute(XMLAttributeName_ProtocolVersion).set_value(DivuRODUProtocolVersion);
    setZuvantLoginRequest(root, XMLAttributeName_ClientID, clientID);
    setZuvantLoginRequest(root, XMLAttributeName_OperatorID, operatorID);
    pugi::xml_node user = root.append_child(XMLNodeName_User);
    setZuvantLoginRequest(user, XMLAttributeName_Name, username);
    setZuvantLoginRequest(user, XMLAttributeName_Password, password);
    pugi::xml_node locale = root.append_child(XMLNodeName_Locale);
    setZuvantLoginRequest(locale, XMLAttributeName_Language, language);
    setZuvantLoginRequest(locale, XMLAttributeName_Country, country);

    std::ostringstream stream;
    // Raw format adds no indentation or line breaks, and the encoding matches the one the
    // declaration names.
    document.save(stream, "", pugi::format_raw, pugi::encoding_utf8);
    ZuvantLoginRequest request;
    request.m_xmlData = QByteArray::fromStdString(stream.str());
    return request;
}
