#pragma once

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QVariantMap>

#include "core/BRPreferences.h"
#include "platform/Bundle.h"
#include "platform/PropertyList.h"
#include "support/TestSupport.h"

// A private copy of the small fixture edition that a test may change before
// the settings store reads it.
class FixtureEdition
{
public:
    FixtureEdition()
    {
        const QString source = testsupport::fixturePath(QStringLiteral("core/Edition"));
        QDirIterator it(source, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            testsupport::writeFile(path() + file.mid(source.size()), testsupport::readFile(file));
        }
    }

    QString path() const { return m_dir.path() + QStringLiteral("/Edition"); }
    QString resources() const { return path() + QStringLiteral("/Contents/Resources"); }

    void writeResource(const QString &relative, const QByteArray &bytes)
    {
        testsupport::writeFile(resources() + u'/' + relative, bytes);
    }
    void writePropertyList(const QString &relative, const QVariantMap &dictionary)
    {
        writeResource(relative, PropertyList::toXml(dictionary));
    }
    void removeResource(const QString &relative) { QFile::remove(resources() + u'/' + relative); }
    // Sets (or with an invalid value removes) a key of the information list.
    void setInfo(const QString &key, const QVariant &value)
    {
        const QString infoPath = path() + QStringLiteral("/Contents/Info.plist");
        QVariantMap info = PropertyList::fromFile(infoPath).value_or(QVariant()).toMap();
        if (value.isValid())
            info.insert(key, value);
        else
            info.remove(key);
        testsupport::writeFile(infoPath, PropertyList::toXml(info));
    }

    // Makes this the main bundle, in English, and forgets the settings store.
    void activate() const
    {
        Bundle::setMainBundlePath(path());
        Bundle::main().setPreferredLocalizations({QStringLiteral("English")});
        BRPreferences::resetForTests();
    }

private:
    QTemporaryDir m_dir;
};
