#pragma once

#include <QCoreApplication>
#include <QList>
#include <QString>

#include <functional>

#include "helpers/LMAlertPanel.h"
#include "helpers/LMAlertPresenter.h"

// Shows each alert as the application would, records it and answers with its
// default button, or what answer gives; while name is set, the panel is
// grabbed to <folder>/<name>.png.
class GrabbingPresenter : public LMAlertPresenter
{
public:
    explicit GrabbingPresenter(QString folder) : m_folder(std::move(folder)) { LMAlertPresenter::setShared(this); }
    ~GrabbingPresenter() override { LMAlertPresenter::setShared(nullptr); }

    LMAlertButton run(const LMAlert &alert) override
    {
        alerts << alert;
        if (!name.isEmpty()) {
            LMAlertPanel panel(alert);
            panel.show();
            QCoreApplication::processEvents();
            panel.grab().save(m_folder + QLatin1Char('/') + name + QStringLiteral(".png"));
        }
        return answer ? answer(alert) : LMAlertButton::Default;
    }

    QString name;
    std::function<LMAlertButton(const LMAlert &)> answer;
    QList<LMAlert> alerts;

private:
    QString m_folder;
};
