#pragma once

#include <curl/curl.h>

#include <cstddef>

// What the libcurl module hands to the HTTP exchange. libcurl and the score
// of libraries it links (TLS, Kerberos, LDAP, SSH, HTTP/2) are loaded when the
// first exchange is made, never at start-up.
struct LMCurlFunctions
{
    // Raised when a field changes, so that a module of another build is refused.
    static constexpr int Version = 2;
    int version = Version;
    CURLcode (*globalInit)(long flags);
    CURL *(*easyInit)();
    CURLcode (*easySetopt)(CURL *curl, CURLoption option, ...);
    CURLcode (*easyPerform)(CURL *curl);
    CURLcode (*easyGetinfo)(CURL *curl, CURLINFO info, ...);
    void (*easyCleanup)(CURL *curl);
    void (*easyReset)(CURL *curl);
    const char *(*easyStrerror)(CURLcode code);
    curl_slist *(*slistAppend)(curl_slist *list, const char *line);
    void (*slistFreeAll)(curl_slist *list);
    // Adds the PEM certificates to the trust store of the TLS context that
    // libcurl hands to its CURLOPT_SSL_CTX_FUNCTION.
    void (*addTrustedCertificates)(void *sslContext, const char *pem, std::size_t length);
};

// The module's one entry point, looked up by this name.
#define LUMARO_CURL_ENTRY "lumaroCurlFunctions"
