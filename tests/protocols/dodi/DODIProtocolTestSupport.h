/*
 * Sets up a lab of its own for a test: a configuration text with server URLs and key accounts,
 * written into the resource folder of a temporary edition. The edition's name goes into the
 * controller URL, which keeps its requests apart from those of other tests on the one shared fake
 * lab. The files come first; a DODIProtocol that loads its configuration afterwards finds them.
 */
#pragma once

#include "protocols/dodi/DODIProtocol.h"

#include "model/protocol/ProtocolTestSupport.h"
#include "support/FakeLab.h"
#include "support/TestSupport.h"

#include "helpers/LMFileFormats.h"

#include <QDir>
#include <QPair>

namespace dodiprotocoltest {

// The demo edition's resource folder in the source tree.
inline QString demoResources()
{
    return testsupport::sourceDir() + QStringLiteral("/../resources/Resources");
}

// An exchange configuration: the key accounts (group list, id) in order and the "xchg" elements.
inline QByteArray configuration(const QString &controllerURL, const QList<QPair<QString, QString>> &keyAccounts,
                                const QString &exchanges, const QString &master = QStringLiteral("M"))
{
    // Values and exchanges go in without escaping, so callers pass text that is already valid XML.
    // The DTD address is the controller address with each "controller" turned into "dtd", in the
    // lab's name too if it holds that word.
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xchgdef><protocol_config type=\"dodi\">"
                                  "<servers><server controller_url=\"%1\" dtd_url=\"%2\"/></servers>"
                                  "<keyaccounts master_key_account_id=\"%3\">")
                       .arg(controllerURL, QString(controllerURL).replace(QStringLiteral("controller"), QStringLiteral("dtd")), master);
    for (const auto &[groups, id] : keyAccounts)
        text += QStringLiteral("<ka groupids=\"%1\" id=\"%2\"/>").arg(groups, id);
    text += QStringLiteral("</keyaccounts></protocol_config>") + exchanges + QStringLiteral("</xchgdef>\n");
    return text.toUtf8();
}

// A private edition whose lab is a prefix of its own on the fake lab.
class LabEdition
{
public:
    explicit LabEdition(const QString &name, const QVariantMap &infoKeys = {})
        : edition(infoKeys), name(name)
    {
    }

    QString controllerURL() const { return FakeLab::controllerURL(FakeLab::shared().http(), name); }
    void writeResource(const QString &file, const QByteArray &bytes) const
    {
        testsupport::writeFile(edition.resources() + u'/' + file, bytes);
    }
    void writeConfiguration(const QList<QPair<QString, QString>> &keyAccounts, const QString &exchanges) const
    {
        writeResource(QStringLiteral("xchg.xml"), configuration(controllerURL(), keyAccounts, exchanges));
    }
    // The demo's bundled lists of these key accounts.
    void copyDemoLists(const QStringList &keyAccounts) const
    {
        // Two files per key account, its article list and its transfer list.
        for (const QString &keyAccount : keyAccounts)
            for (const QString &file : {DODIProtocol::articleListFileName(keyAccount), DODIProtocol::transferListFileName(keyAccount)})
                writeResource(file, testsupport::readFile(demoResources() + u'/' + file));
    }
    // The caches folder is asked for at each call and not kept; the edition's name plays no part
    // in the path.
    QString cacheFile(const QString &file) const { return QDir(LMFileFormats::cachesDirectory()).filePath(file); }

    TemporaryEdition edition;
    QString name;
};

} // namespace dodiprotocoltest
