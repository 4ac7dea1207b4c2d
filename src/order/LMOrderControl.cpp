/*
 * Turns the step names of a property list into Step values and checks their order. Control data
 * runs from load() through stepsForType(), which rejects a list as a whole if one name is unknown,
 * to orderingProblem(), which the caller has to ask separately. The functions keep no state beyond
 * the constant name table, and failures come back as an empty optional or a text.
 */
#include "order/LMOrderControl.h"

#include "platform/Bundle.h"
#include "platform/Error.h"
#include "platform/PropertyList.h"

const QStringList &LMOrderControl::stepNames()
{
    // A name's position is the numeric value of its Step, since nameOfStep and stepNamed cast
    // between the two. A new step must go in at the same place in both lists.
    static const QStringList names{
        QStringLiteral("LMOrderLogin"),
        QStringLiteral("LMOrderSetAddress"),
        QStringLiteral("LMOrderSelectStore"),
        QStringLiteral("LMOrderSelectCoupon"),
        QStringLiteral("LMOrderSelectPaymentMethod"),
        QStringLiteral("LMOrderSetShippingAddress"),
        QStringLiteral("LMOrderShowSummary"),
        QStringLiteral("LMOrderUploadOrder"),
        QStringLiteral("LMOrderUploadAndBurnCDOrder"),
        QStringLiteral("LMOrderContinueExternally"),
        QStringLiteral("LMOrderBurnOfflineCDOrder"),
        QStringLiteral("LMOrderShowConfirmation"),
    };
    return names;
}

QString LMOrderControl::nameOfStep(Step step)
{
    return stepNames().at(int(step));
}

QString LMOrderControl::validationNameOfStep(Step step)
{
    return nameOfStep(step) + QStringLiteral("Validate");
}

std::optional<LMOrderControl::Step> LMOrderControl::stepNamed(const QString &name)
{
    const qsizetype index = stepNames().indexOf(name);
    // The match is exact, including case. Turning away -1 here keeps the cast below within the
    // enum.
    if (index < 0)
        return std::nullopt;
    return Step(index);
}

std::optional<LMOrderControl::Step> LMOrderControl::stepValidatedBy(const QString &validationName)
{
    const QString suffix = QStringLiteral("Validate");
    // "LMOrderLoginValidate" loses its suffix and gives "LMOrderLogin", hence Step::Login. A bare
    // "LMOrderLogin" is refused, so a step's own name never passes for its check.
    if (!validationName.endsWith(suffix))
        return std::nullopt;
    return stepNamed(validationName.chopped(suffix.size()));
}

bool LMOrderControl::isUploadStep(Step step)
{
    return step == Step::UploadOrder || step == Step::UploadAndBurnCDOrder || step == Step::ContinueExternally ||
           step == Step::BurnOfflineCDOrder;
}

std::optional<QVariantMap> LMOrderControl::load(QString *why)
{
    const QString path = Bundle::main().pathForResource(QStringLiteral("orderControl"), QStringLiteral("plist"));
    if (path.isEmpty()) {
        if (why)
            *why = QStringLiteral("no resource orderControl.plist");
        return std::nullopt;
    }
    Error error;
    const std::optional<QVariant> value = PropertyList::fromFile(path, &error);
    // A file that parses but holds something other than a dictionary at its top level fails too;
    // the reason then names the path, as there is no parse error to pass on.
    if (!value || value->typeId() != QMetaType::QVariantMap) {
        if (why)
            *why = value ? QStringLiteral("%1 holds no dictionary").arg(path) : error.localizedDescription();
        return std::nullopt;
    }
    return value->toMap();
}

std::optional<QList<LMOrderControl::Step>> LMOrderControl::stepsForType(const QVariantMap &control,
                                                                          const QString &typeName, QString *why)
{
    const auto fail = [why](const QString &text) {
        if (why)
            *why = text;
        return std::nullopt;
    };
    const QVariant list = control.value(typeName);
    // A missing order type gives an invalid QVariant, which is neither list type and so ends here
    // as well.
    if (list.typeId() != QMetaType::QVariantList && list.typeId() != QMetaType::QStringList)
        return fail(QStringLiteral("no step list for %1").arg(typeName));
    QList<Step> steps;
    for (const QVariant &name : list.toList()) {
        const std::optional<Step> step = stepNamed(name.toString());
        // One unknown name fails the whole list; skipping it would run the order with a step
        // missing.
        if (!step)
            return fail(QStringLiteral("unknown step %1 in the list of %2").arg(name.toString(), typeName));
        steps << *step;
    }
    if (steps.isEmpty())
        return fail(QStringLiteral("the step list of %1 is empty").arg(typeName));
    return steps;
}

QString LMOrderControl::orderingProblem(const QList<Step> &steps)
{
    // Gives the first position of a step, or -1 if it is absent; the checks below rely on both.
    const auto at = [&](Step step) { return steps.indexOf(step); };
    const qsizetype shipping = at(Step::SetShippingAddress);
    if (shipping >= 0) {
        const qsizetype payment = at(Step::SelectPaymentMethod);
        if (payment < 0 || payment > shipping)
            return QStringLiteral("the shipping address step does not follow the payment step");
        const qsizetype login = at(Step::Login);
        if (login < 0 || login > shipping)
            return QStringLiteral("the shipping address step does not follow the log-in");
    }
    const qsizetype confirmation = at(Step::ShowConfirmation);
    // Because the first position counts, a confirmation listed twice is reported too.
    if (confirmation >= 0 && confirmation != steps.size() - 1)
        return QStringLiteral("the confirmation is not the last step");
    // Stays -1 when none of the three steps is listed, and then no position lies before it. For
    // Login, ShowSummary, SetAddress it becomes 2, so the summary at 1 is reported.
    qsizetype lastData = -1;
    for (Step step : {Step::SetAddress, Step::SelectPaymentMethod, Step::SetShippingAddress})
        lastData = std::max(lastData, at(step));
    for (qsizetype i = 0; i < steps.size(); ++i) {
        if ((steps.at(i) == Step::ShowSummary || isUploadStep(steps.at(i))) && i < lastData)
            return QStringLiteral("%1 comes before an address or payment step").arg(nameOfStep(steps.at(i)));
    }
    return {};
}
