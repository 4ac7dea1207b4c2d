#pragma once

#include <QList>
#include <QThread>

#include <mutex>

#include "helpers/LMAlertPresenter.h"
#include "helpers/LMConfiguration.h"
#include "platform/MainThread.h"

// Records every alert instead of showing it and answers with the scripted
// buttons (the default button once the script runs out). Registered for its
// lifetime.
class ScriptedAlertPresenter : public LMAlertPresenter
{
public:
    ScriptedAlertPresenter() { LMAlertPresenter::setShared(this); }
    ~ScriptedAlertPresenter() override { LMAlertPresenter::setShared(nullptr); }

    LMAlertButton run(const LMAlert &alert) override
    {
        std::lock_guard lock(mutex);
        alerts << alert;
        ranOnMainThread << platform::isMainThread();
        return answers.isEmpty() ? LMAlertButton::Default : answers.takeFirst();
    }

    std::mutex mutex;
    QList<LMAlertButton> answers;
    QList<LMAlert> alerts;
    QList<bool> ranOnMainThread;
};

// Localized strings for tests: a fixed table, every other key stands for itself.
class TableConfiguration : public LMConfiguration
{
public:
    explicit TableConfiguration(QHash<QString, QString> strings) : m_strings(std::move(strings))
    {
        LMConfiguration::setShared(this);
    }
    ~TableConfiguration() override { LMConfiguration::setShared(nullptr); }

    QString localizedString(const QString &key) const override { return m_strings.value(key, key); }

private:
    QHash<QString, QString> m_strings;
};
