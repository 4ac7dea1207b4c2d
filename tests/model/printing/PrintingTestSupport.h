/*
 * Gives the printing tests a print format whose measures are plain public fields, and an
 * application edition that lives in temporary folders. The edition writes its Info.plist, points
 * the main bundle at it and then clears the shared print state; on destruction it restores the old
 * bundle path and clears that state again. A test must therefore create the edition before it
 * touches shared print objects and keep it alive while it uses them.
 */
#pragma once

#include "model/printing/LMPrintProduct.h"

#include <QVariantMap>

#include <memory>

// A print format without a catalogue behind it.
class FakeFormat : public LMPrintProduct
{
public:
    FakeFormat(QSizeF millimetres, float dotsPerMillimeter, QString id = QStringLiteral("Prints.fake"))
        : millimetres(millimetres), dots(dotsPerMillimeter), id(std::move(id))
    {
    }

    QString identifier() const override { return id; }
    float minWidthInMillimeter() const override { return minWidth; }
    float maxWidthInMillimeter() const override { return maxWidth; }
    float dotsPerMillimeter() const override { return dots; }
    QSizeF sizeInMillimeter() const override { return millimetres; }
    QString familyAttribute(const QString &key) const override { return family.value(key).toString(); }

    QSizeF millimetres;
    float dots = 0;
    QString id;
    float minWidth = 0;
    float maxWidth = 0;
    QVariantMap family;
};

// A width limit left at 0 means that the format sets none. A size of 150 x 100 mm with 10 dots per
// millimetre stands for a print of 1500 x 1000 dots.
inline std::shared_ptr<FakeFormat> fakeFormat(QSizeF millimetres, float dots, float minWidth = 0, float maxWidth = 0)
{
    auto format = std::make_shared<FakeFormat>(millimetres, dots);
    format->minWidth = minWidth;
    format->maxWidth = maxWidth;
    return format;
}

#include "core/BRPreferences.h"
#include "model/printing/LMPrintImage.h"
#include "model/printing/LMPrintsCutter.h"
#include "model/printing/LMQualityLevel.h"
#include "platform/Bundle.h"
#include "platform/PropertyList.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

// A private edition with the given Info.plist keys and an empty resource
// folder, and a private home; the shared print objects read it afresh.
class PrintingEdition
{
public:
    explicit PrintingEdition(const QVariantMap &infoKeys = {})
    {
        QVariantMap info{{"CFBundleIdentifier", "org.lumaro.test"}, {"CFBundleExecutable", "Lumaro"}};
        // Inserted second, so a caller's key replaces a default of the same name.
        info.insert(infoKeys);
        testsupport::writeFile(m_dir.path() + QStringLiteral("/Edition/Contents/Info.plist"), PropertyList::toXml(info));
        QDir().mkpath(resources());
        m_oldBundle = Bundle::main().bundlePath();
        Bundle::setMainBundlePath(m_dir.path() + QStringLiteral("/Edition"));
        // Comes after the path change, so that what is cleared here cannot be filled again from
        // the old bundle.
        reset();
    }
    ~PrintingEdition()
    {
        // Members are destroyed after this body, so both temporary folders still exist while the
        // path and the shared state are put back.
        Bundle::setMainBundlePath(m_oldBundle);
        reset();
    }

    QString resources() const { return m_dir.path() + QStringLiteral("/Edition/Contents/Resources"); }
    QString home() const { return m_home.path(); }

private:
    static void reset()
    {
        BRPreferences::resetForTests();
        LMPrintsCutter::resetForTests();
        LMQualityLevel::resetForTests();
        LMPrintImage::resetGlossyBackgroundForTests();
    }

    TemporaryHome m_home;
    QTemporaryDir m_dir;
    QString m_oldBundle;
};
