/*
 * Hands the rest of the program one static table of libcurl's functions, plus a helper that loads
 * PEM certificates into the store of an OpenSSL context, through a single function with C linkage.
 */
#include "protocols/http/curl/LMCurlModule.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <memory>

namespace {

void addTrustedCertificates(void *sslContext, const char *pem, std::size_t length)
{
    X509_STORE *store = SSL_CTX_get_cert_store(static_cast<SSL_CTX *>(sslContext));
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem, int(length)), BIO_free);
    while (X509 *certificate = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
        // The store takes its own reference, so the one from the read is released here.
        X509_STORE_add_cert(store, certificate);
        X509_free(certificate);
    }
    // The read that ends the loop leaves its error in OpenSSL's queue, where a later TLS call
    // could take it for its own.
    ERR_clear_error();
}

} // namespace

extern "C" __attribute__((visibility("default"))) const LMCurlFunctions *lumaroCurlFunctions()
{
    // The values are matched by position, so their order must follow the fields of
    // LMCurlFunctions.
    static const LMCurlFunctions functions{LMCurlFunctions::Version, curl_global_init,   curl_easy_init,
                                           curl_easy_setopt,         curl_easy_perform,  curl_easy_getinfo,
                                           curl_easy_cleanup,        curl_easy_reset,    curl_easy_strerror,
                                           curl_slist_append,        curl_slist_free_all, addTrustedCertificates};
    return &functions;
}
