/*
 * Holds the lab server's answer as bytes and as a parsed tree, and derives from the tree whether
 * the log-in was accepted. setXmlData parses and then calls checkXMLData, so the verdict, code and
 * message belong to the bytes set last.
 */
#include "protocols/korb/ZuvantLoginResponse.h"

#include "protocols/korb/ZuvantLoginNames.h"

#include "helpers/LMLog.h"

#include <pugixml.hpp>

ZuvantLoginResponse::ZuvantLoginResponse() : m_document(std::make_unique<pugi::xml_document>()) {}

ZuvantLoginResponse::~ZuvantLoginResponse() = default;

// A pugi document cannot be copied by construction, so each response owns a tree of its own and
// fills it from the other.
ZuvantLoginResponse::ZuvantLoginResponse(const ZuvantLoginResponse &other)
    : m_isSuccessful(other.m_isSuccessful), m_errorCode(other.m_errorCode), m_errorMessage(other.m_errorMessage),
      m_xmlData(other.m_xmlData), m_document(std::make_unique<pugi::xml_document>()),
      m_occuredError(other.m_occuredError)
{
    m_document->reset(*other.m_document);
}

ZuvantLoginResponse &ZuvantLoginResponse::operator=(const ZuvantLoginResponse &other)
{
    // Resetting a document from itself would empty it before the copy.
    if (this != &other) {
        m_isSuccessful = other.m_isSuccessful;
        m_errorCode = other.m_errorCode;
        m_errorMessage = other.m_errorMessage;
        m_xmlData = other.m_xmlData;
        m_document->reset(*other.m_document);
        m_occuredError = other.m_occuredError;
    }
    return *this;
}

void ZuvantLoginResponse::setXmlData(const QByteArray &data)
{
    m_xmlData = data;
    m_document->reset();
    const pugi::xml_parse_result parsed = m_document->load_buffer(data.constData(), size_t(data.size()),
                                                                  pugi::parse_default, pugi::encoding_auto);
    if (!parsed) {
        // A failed parse can leave a partial tree, which is dropped so that document() is empty.
        m_document->reset();
        m_occuredError = Error::withTexts(QStringLiteral("ZuvantLoginResponse"), int(parsed.status),
                                          QString::fromUtf8(parsed.description()));
    }
    // On an empty tree this reports success, so a failed parse has to be overruled afterwards.
    checkXMLData();
    // An answer that is no document is no log-in.
    if (!parsed)
        m_isSuccessful = false;
}

void ZuvantLoginResponse::checkXMLData()
{
    m_errorCode.clear();
    m_errorMessage.clear();
    m_isSuccessful = true;
    for (const pugi::xml_node &response : m_document->children(XMLNodeName_LoginResponse)) {
        const auto errors = response.children(XMLNodeName_Error);
        // No error element, or more than one, does not count as a refusal.
        if (std::distance(errors.begin(), errors.end()) != 1)
            continue;
        const pugi::xml_node error = response.child(XMLNodeName_Error);
        const QString code = QString::fromUtf8(error.attribute(XMLAttributeName_Code).value());
        // Compared as text: a missing code reads as empty and refuses the log-in, as "00" would.
        if (code == QLatin1String("0"))
            continue;
        LMLogDebug("error %@", code);
        m_errorMessage = QString::fromUtf8(error.attribute(XMLAttributeName_Message).value());
        m_errorCode = code;
        // A later accepted answer does not undo this; with several refusals the last message
        // stays.
        m_isSuccessful = false;
    }
}
