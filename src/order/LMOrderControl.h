#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// The edition's step lists ("orderControl": order type name -> step names)
// and the one table through which a step name becomes a step: a name not in
// the table is never run. No widgets.
class LMOrderControl
{
public:
    enum class Step {
        Login,
        SetAddress,
        SelectStore,
        SelectCoupon,
        SelectPaymentMethod,
        SetShippingAddress,
        ShowSummary,
        UploadOrder,
        UploadAndBurnCDOrder,
        ContinueExternally,
        BurnOfflineCDOrder,
        ShowConfirmation,
    };

    // The twelve step names, in the order of Step.
    static const QStringList &stepNames();
    static QString nameOfStep(Step step);
    // The step's check when the wizard leaves it forward: its name + "Validate".
    static QString validationNameOfStep(Step step);
    static std::optional<Step> stepNamed(const QString &name);
    static std::optional<Step> stepValidatedBy(const QString &validationName);
    static bool isUploadStep(Step step);

    // The edition's resource "orderControl"; none (with why) when it cannot be read.
    static std::optional<QVariantMap> load(QString *why = nullptr);

    // The steps of an order type; none, with why, when the list is missing,
    // empty or names a step outside the table.
    static std::optional<QList<Step>> stepsForType(const QVariantMap &control, const QString &typeName,
                                                    QString *why = nullptr);

    // Why a step list breaks the order the steps rely on; empty when it keeps it.
    static QString orderingProblem(const QList<Step> &steps);
};
