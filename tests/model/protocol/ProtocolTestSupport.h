#pragma once

#include <QTemporaryDir>
#include <QThread>
#include <QVariantMap>

#include "helpers/LMAlertPresenter.h"
#include "model/product/BRProduct.h"
#include "model/protocol/LMClientRestarter.h"
#include "model/protocol/LMShoppingCartAccess.h"
#include "core/BRPreferences.h"
#include "platform/Bundle.h"
#include "platform/PropertyList.h"
#include "support/TestSupport.h"

// Answers alerts from a script (the default button once the script is used
// up) and remembers what it showed, and on which thread.
class ScriptedPresenter : public LMAlertPresenter
{
public:
    explicit ScriptedPresenter(QList<LMAlertButton> answers = {}) : answers(std::move(answers))
    {
        // Two presenters must not overlap: the end of either one leaves no shared presenter, not
        // the previous one.
        LMAlertPresenter::setShared(this);
    }
    ~ScriptedPresenter() override { LMAlertPresenter::setShared(nullptr); }

    LMAlertButton run(const LMAlert &alert) override
    {
        shown.append(alert);
        // Sticks at false after the first alert on another thread.
        onMainThread = onMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
        return answers.isEmpty() ? LMAlertButton::Default : answers.takeFirst();
    }

    QList<LMAlertButton> answers;
    QList<LMAlert> shown;
    bool onMainThread = true;
};

class FakeCart : public LMShoppingCartAccess
{
public:
    explicit FakeCart(bool empty = true) : empty(empty) { LMShoppingCartAccess::setShared(this); }
    ~FakeCart() override { LMShoppingCartAccess::setShared(nullptr); }

    bool isEmpty() const override { return empty; }
    void addPrintObject(const BRProductPtr &group) override { printObjects.append(group->productIDPath()); }

    bool empty;
    QStringList printObjects;
};

class CountingRestarter : public LMClientRestarter
{
public:
    CountingRestarter() { LMClientRestarter::setShared(this); }
    ~CountingRestarter() override { LMClientRestarter::setShared(nullptr); }
    void restartClient() override { ++restarts; }

    int restarts = 0;
};

// A private edition: the demo's resources, an information list with the
// given keys, and a private home; the settings store reads it afresh.
class TemporaryEdition
{
public:
    explicit TemporaryEdition(const QVariantMap &infoKeys = {})
    {
        QVariantMap info{{"CFBundleIdentifier", "org.lumaro.test"}, {"CFBundleExecutable", "Lumaro"}};
        // Keys given by the test win over the two defaults above.
        info.insert(infoKeys);
        testsupport::writeFile(path() + QStringLiteral("/Contents/Info.plist"), PropertyList::toXml(info));
        QDir().mkpath(resources());
        m_oldBundle = Bundle::main().bundlePath();
        Bundle::setMainBundlePath(path());
        // Only after the path switch, so that nothing read from the old bundle is kept.
        BRPreferences::resetForTests();
    }
    ~TemporaryEdition()
    {
        // Runs before the members go, so the directory still exists while the path is switched
        // back.
        Bundle::setMainBundlePath(m_oldBundle);
        BRPreferences::resetForTests();
    }

    QString path() const { return m_dir.path() + QStringLiteral("/Edition"); }
    QString resources() const { return path() + QStringLiteral("/Contents/Resources"); }

private:
    TemporaryHome m_home;
    QTemporaryDir m_dir;
    QString m_oldBundle;
};
