#pragma once

#include <QString>

// The names of the lab log-in server's request and answer documents, and the
// placeholders of its cart page template.
inline constexpr const char *XMLNodeName_LoginRequest = "login_request";
inline constexpr const char *XMLNodeName_LoginResponse = "login_response";
inline constexpr const char *XMLNodeName_User = "user";
inline constexpr const char *XMLNodeName_Locale = "locale";
inline constexpr const char *XMLNodeName_Error = "error";
inline constexpr const char *XMLNodeName_CartInfo = "cartinfo";
inline constexpr const char *XMLNodeName_Session = "session";
inline constexpr const char *XMLAttributeName_ProtocolVersion = "protocol_version";
inline constexpr const char *XMLAttributeName_ClientID = "client_id";
inline constexpr const char *XMLAttributeName_OperatorID = "operator_id";
inline constexpr const char *XMLAttributeName_Name = "name";
inline constexpr const char *XMLAttributeName_Password = "password";
inline constexpr const char *XMLAttributeName_Language = "language";
inline constexpr const char *XMLAttributeName_Country = "country";
inline constexpr const char *XMLAttributeName_Code = "code";
inline constexpr const char *XMLAttributeName_Message = "message";
inline constexpr const char *XMLAttributeName_URL = "url";
inline constexpr const char *XMLAttributeName_ID = "id";
inline const QString URLPlaceHolder_OrderID = QStringLiteral("%OrderID%");
inline const QString URLPlaceHolder_Session = QStringLiteral("%SessionID%");
inline constexpr const char *DivuRODUProtocolVersion = "1";
// The "Lumaro" code of a refused log-in at the lab's server.
inline constexpr int ZuvantLoginError = 7888;
