#pragma once

#include "protocols/dodi/DODICore.h"

#include "platform/Error.h"
#include "support/FakeLab.h"

#include <QTest>

// A core pointed at a prefix of its own on the fake lab, after the handshake
// and with a session open when asked for.
inline std::unique_ptr<DODICore> labCore(const QString &name, bool openSession = true,
                                         const QString &base = FakeLab::shared().http())
{
    auto core = std::make_unique<DODICore>();
    core->setControllerURL(FakeLab::controllerURL(base, name));
    Error error;
    if (core->dodi2_request(&error) != 0) {
        qWarning("handshake failed: %d", error.code());
        return core;
    }
    if (openSession && core->session_request(&error) != 0)
        qWarning("no session: %d", error.code());
    return core;
}

// The body the lab received in its last request: the text between the start
// tag's line and the end tag; the start tag itself into startTag.
inline QString receivedBody(const QString &name, QString *startTag = nullptr)
{
    const QString document = FakeLab::shared().lastRecord(name).value(QStringLiteral("body")).toString();
    const QStringList lines = document.split(u'\n');
    if (lines.size() < 4)
        return {};
    if (startTag)
        *startTag = lines.at(2);
    const QString rest = lines.mid(3).join(u'\n');
    return rest.left(rest.lastIndexOf(QStringLiteral("</")));
}
