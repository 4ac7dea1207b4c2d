#pragma once

#include <QCoreApplication>
#include <QList>
#include <QString>

#include "helpers/LMAlertPanel.h"
#include "helpers/LMAlertPresenter.h"

// Shows each alert as the application would, records it and answers with its
// default button; while name is set, the panel is grabbed to <folder>/<name>.png.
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
        return LMAlertButton::Default;
    }

    QString name;
    QList<LMAlert> alerts;

private:
    QString m_folder;
};
