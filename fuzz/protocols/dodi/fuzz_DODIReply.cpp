/*
 * Answers every request of the lab protocol with the same input, parsed anew each time as an XML
 * tree, so that each reply reader sees it. The core object lives across inputs, so its URLs are
 * set again before the first requests, while the result variables are local to one run. No server
 * is contacted through the poster installed here.
 */
#include "FuzzSupport.h"

#include "helpers/XMLTree.h"
#include "platform/Error.h"
#include "protocols/dodi/DODICore.h"

#include <QUrl>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzsupport::setUp(argc, argv);
    return 0;
}

// The input is one lab reply; every request reads it, as each would read the
// lab's answer to it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzzsupport::bytes(data, size);
    static DODICore core;
    // The poster has to be installed again for each input: it refers to this call's bytes, which
    // are gone once the call returns, while the core stays.
    core.setPoster([&bytes](const QUrl &, const QString &) { return XMLTree::treeWithData(bytes); });
    // The core is static, so the lambda can use it without capturing it.
    const auto reset = [] {
        core.setControllerURL(QStringLiteral("https://lab.invalid/dodi2.0/controller"));
        core.setDocumentTypeDefinitionURL(QStringLiteral("https://lab.invalid/dodi2.0/dtd"));
    };
    Error error;
    QString text, other, third;
    qint64 first = 0, second = 0;
    QVariantMap user;
    QVariantList list;
    QList<int> numbers;

    reset();
    core.dodi2_request(&error);
    // Both URLs are put back, so the session request starts from the same state whatever the
    // request before it left in the core.
    reset();
    core.session_request(&error);
    core.endsession_request(true, &error);
    core.articlelist_request();
    core.countrylist_request();
    core.transferlist_request(false);
    core.useradd_request({{QStringLiteral("email"), QStringLiteral("a@b.c")}});
    core.userchange_request({});
    core.login_request(QStringLiteral("a@b.c"), QStringLiteral("pw"));
    core.secquestion_request(&text, QStringLiteral("a@b.c"));
    core.secanswer_request(QStringLiteral("x"), QStringLiteral("a@b.c"));
    core.userinfo_request(&user);
    core.locationlist_request(QStringLiteral("Ham"), true, true, &list);
    core.paymentinfo_request(&numbers);
    core.creditcards_request(&list);
    core.couponcheck_request(QStringLiteral("C"), &text, &list);
    core.orderdeclaration_request(QString(), &text, &error);
    core.cdorderdeclaration_request(QString(), &text, &other, &error);
    core.uploadctrl_request(QStringLiteral("start"), &text, &other, &third, QString(), &first, &second, &error);
    core.orderfinish_request(QString(), &text, &error);
    // Besides the requests, the error code reader gets the parsed reply directly.
    DODICore::errorCodeForXML(XMLTree::treeWithData(bytes), &text);
    return 0;
}
