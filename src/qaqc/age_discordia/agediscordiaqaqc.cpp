#include "agediscordiaqaqc.h"

#include "upbagecheck.h"

#include "datamanager/datamanager.h"
#include "helpers/numerichelpers.h"
#include "log/log.h"
#include "records/selectiongroup.h"
#include "referencematerialmanager/referencematerial.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "results/result.h"
#include "sessionmanager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <qcustomplot.h>

#include <cmath>
#include <stdexcept>

using namespace UPbAgeCheck;

namespace {

const QString kUseAnchor = QStringLiteral("UseAnchor");
const QString kCommon76 = QStringLiteral("Common76");

constexpr double kU238U235 = 137.818;
constexpr double kAnchorFactor = 1e-5;
constexpr double kWetherillAnchorX = 1000;
// The ages over which the fit's intercepts with the concordia are sought (Ma): an intercept whose
// uncertainty is larger than that whole range is not fixed by the points at all.
constexpr double kYoungestInterceptMa = -4500;
constexpr double kOldestInterceptMa = 5500;

// Why the fit's intercepts are no ages, when one of them is undetermined: its 95 % half-width is
// larger than the range over which intercepts are sought (points at one spot leave the line's slope
// free, and the intercept away from the spot may then lie anywhere); empty when both are determined.
QString undeterminedIntercepts(const OstrelHelpers::DiscordiaAgeData& fit)
{
    const double range = kOldestInterceptMa - kYoungestInterceptMa;
    QStringList undetermined;
    const struct
    {
        QString which;
        double age, minus, plus;
    } intercepts[] = {{AgeDiscordiaQAQC::tr("upper"), fit.upper, fit.upper_minus, fit.upper_plus},
                      {AgeDiscordiaQAQC::tr("lower"), fit.lower, fit.lower_minus, fit.lower_plus}};
    for (const auto& i : intercepts) {
        if (!std::isfinite(i.age)) continue;
        const double half = (i.plus - i.minus) / 2;
        if (half <= range) continue;
        undetermined << AgeDiscordiaQAQC::tr("the %1 intercept %2 Ma")
                            .arg(i.which, OstrelHelpers::tidyValueAsString(i.age, half));
    }
    if (undetermined.isEmpty()) return QString();
    return AgeDiscordiaQAQC::tr(
               "%1 %2 undetermined: %3 uncertainty is larger than the %4 Myr (%5 to %6 Ma) over "
               "which intercepts are sought, so the points do not fix the discordia line")
        .arg(undetermined.join(AgeDiscordiaQAQC::tr(" and ")),
             undetermined.size() == 1 ? AgeDiscordiaQAQC::tr("is") : AgeDiscordiaQAQC::tr("are"),
             undetermined.size() == 1 ? AgeDiscordiaQAQC::tr("its") : AgeDiscordiaQAQC::tr("their"))
        .arg(range)
        .arg(kYoungestInterceptMa)
        .arg(kOldestInterceptMa);
}

// Why an intercept does not pass the comparison with the accepted age, as a finding; empty when it
// passes. An intercept that is no age (none found, or below 0 Ma) never passes.
QString interceptFailure(const QString& which, double age, bool isAge, double accepted, double allowable)
{
    if (!std::isfinite(age))
        return AgeDiscordiaQAQC::tr("The %1 intercept is no age to compare with the accepted %2 Ma")
            .arg(which)
            .arg(accepted);
    if (!isAge || age < 0)
        return AgeDiscordiaQAQC::tr("The %1 intercept %2 Ma lies below 0 Ma and is no age to compare with the accepted "
                                    "%3 Ma")
            .arg(which)
            .arg(age)
            .arg(accepted);
    return UPbAgeCheck::allowanceFailure(AgeDiscordiaQAQC::tr("The %1 intercept").arg(which), age, accepted, allowable);
}

} // namespace

AgeDiscordiaQAQC::AgeDiscordiaQAQC()
    : PluginInterface(moduleMetaData(
          QStringLiteral("Discordia Age"),
          QStringLiteral("Calculates a discordia age and optionally compares it to a known value")))
{
    declareSettings(sharedDeclarations());
    // The common 207Pb/206Pb an anchored fit starts from: above 0, and no lead has one above 2.
    declareSettings({SettingDeclaration::yesNo(kUseAnchor, false),
                     SettingDeclaration::number(kCommon76, 0.8, 0, 2).excludingMinimum()});
}

AgeDiscordiaQAQC::~AgeDiscordiaQAQC() = default;

QObject* AgeDiscordiaQAQC::create()
{
    return OstrelPlugin::newInstance<AgeDiscordiaQAQC>();
}

QString AgeDiscordiaQAQC::name()
{
    return metaData().name;
}

void AgeDiscordiaQAQC::store(const QString& key, const QVariant& value)
{
    m_settings.insert(key, value);
    if (!isPTAction()) run();
}

QString AgeDiscordiaQAQC::upperText() const
{
    if (!std::isfinite(m_result.upper)) return tr("none");
    return OstrelHelpers::tidyValueAsString(m_result.upper, (m_result.upper_plus - m_result.upper_minus) / 2);
}

QString AgeDiscordiaQAQC::lowerText() const
{
    if (!std::isfinite(m_result.lower)) return tr("none");
    const QString figure =
        OstrelHelpers::tidyValueAsString(m_result.lower, (m_result.lower_plus - m_result.lower_minus) / 2);
    // Below 0 Ma the intercept is a number of the fit, not an age.
    if (m_result.lowerNegative || m_result.lower < 0) return tr("below 0 Ma (%1 Ma), no age").arg(figure);
    return figure;
}

QString AgeDiscordiaQAQC::fitText() const
{
    if (!std::isfinite(m_result.mswd)) return tr("n = %1").arg(m_result.n);
    return tr("MSWD = %1, n = %2").arg(QString::number(m_result.mswd, 'g', 3)).arg(m_result.n);
}

QWidget* AgeDiscordiaQAQC::settingsWidget()
{
    auto* widget = new QWidget();
    auto* layout = new QVBoxLayout(widget);

    UPbAgeCheck::addEditorRows(widget, layout, this,
                               [this](const QString& key, const QVariant& value) { store(key, value); }, true);

    auto* anchorRow = new QHBoxLayout();
    auto* anchor = new QCheckBox(tr("Anchor common Pb 207/206"), widget);
    anchor->setObjectName(kUseAnchor);
    const bool usable = settingRefusals().isEmpty();
    anchor->setChecked(usable && yesNoSetting(kUseAnchor));
    connect(anchor, &QCheckBox::toggled, this, [this](bool on) { store(kUseAnchor, on); });
    anchorRow->addWidget(anchor);
    auto* common = new QDoubleSpinBox(widget);
    common->setObjectName(kCommon76);
    const SettingDeclaration* ratio = m_declarations.find(kCommon76);
    common->setDecimals(3);
    // The declared range, whose least value (0) no ratio may be: the box starts at the least ratio it
    // shows above it.
    const double step = std::pow(10.0, -common->decimals());
    common->setRange(ratio->minimumExcluded() ? ratio->minimum() + step : ratio->minimum(),
                     ratio->maximumExcluded() ? ratio->maximum() - step : ratio->maximum());
    common->setSingleStep(0.01);
    common->setValue(usable ? numberSetting(kCommon76) : ratio->defaultValue().toDouble());
    connect(common, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            [this](double v) { store(kCommon76, v); });
    anchorRow->addWidget(common);
    layout->addLayout(anchorRow);
    return widget;
}

void AgeDiscordiaQAQC::run()
{
    clearMessages();
    QAQCMessage message;
    message.time = QDateTime::currentDateTime();
    // Settings that cannot be used check nothing: the check says which.
    const QString unusable = unusableSettingsMessage();
    if (!unusable.isEmpty()) {
        m_result = OstrelHelpers::DiscordiaAgeData();
        m_points.clear();
        message.level = ErrorMessage;
        message.text = unusable;
        m_messages.append(message);
        m_status = Error;
        emit finished(m_status);
        return;
    }
    // The settings keep the group checked, as the exports and the saved session list them.
    const QString groupName = UPbAgeCheck::checkedGroup(this);
    if (!groupName.isEmpty()) m_settings.insert(kGroupName, groupName);
    const bool tw = yesNoSetting(kTW);
    const double allowable = numberSetting(kAllowable);
    const bool useAnchor = yesNoSetting(kUseAnchor);
    const double common76 = numberSetting(kCommon76);
    const bool useProp = yesNoSetting(kUseProp);

    bool warned = false;
    try {
        const QSharedPointer<SelectionGroup> group = Session().data()->selectionGroup(groupName);
        UPbAgeCheck::Ratios r = UPbAgeCheck::gather(group, tw, useProp, useAnchor ? 1 : 0);
        if (useAnchor) {
            if (tw) {
                r.x(0) = 0;
                r.y(0) = common76;
                r.sx(0) = kAnchorFactor;
                r.sy(0) = common76 * kAnchorFactor;
            } else {
                r.x(0) = kWetherillAnchorX;
                r.y(0) = kWetherillAnchorX / (common76 * kU238U235);
                r.sx(0) = kWetherillAnchorX * kAnchorFactor;
                r.sy(0) = r.y(0) * kAnchorFactor;
            }
            r.rho(0) = 0;
        }
        const OstrelHelpers::DiscordiaAgeData fit =
            OstrelHelpers::calculateDiscordia(r.x, r.y, r.sx, r.sy, r.rho, tw, 0.95);
        if (!fit.valid)
            throw std::runtime_error(fit.error.isEmpty() ? "No discordia could be fitted." : fit.error.toStdString());
        // A fit that gave neither intercept found no age: there is nothing to compare.
        if (!std::isfinite(fit.upper) && !std::isfinite(fit.lower))
            throw std::runtime_error(
                tr("the fit gave no intercept from the ratios of its %1 selections").arg(group->count()).toStdString());
        // Nor does a line the points leave free: the intercept it fixes would pass for an age.
        const QString undetermined = undeterminedIntercepts(fit);
        if (!undetermined.isEmpty()) throw std::runtime_error(undetermined.toStdString());
        m_result = fit;
        m_result.points.clear();
        m_points.clear();
        for (arma::uword i = 0; i < r.x.n_elem; ++i) {
            OstrelHelpers::CorrelatedData2D p;
            p.x = r.x(i);
            p.y = r.y(i);
            p.sx = r.sx(i);
            p.sy = r.sy(i);
            p.rho = r.rho(i);
            m_points.append(p);
        }
        message.group = group;
        message.text = QStringLiteral("Upper: %1 / Lower: %2").arg(upperText(), lowerText());
        m_messages.append(message);
        // What the numbers alone do not say: recomputed correlations, overdispersion, a lower
        // intercept that is no age.
        QStringList notes;
        if (r.correlationsRecomputed) notes << UPbAgeCheck::recomputedNote(r);
        if (!fit.note.isEmpty()) notes << fit.note;
        for (const QString& text : qAsConst(notes)) {
            QAQCMessage note = message;
            note.level = WarningMessage;
            note.text = text;
            m_messages.append(note);
        }
        warned = !notes.isEmpty();
    } catch (const std::exception& e) {
        // A failed fit compares nothing: intercepts of an earlier run or group must not pass for this
        // group's.
        qDebug() << e.what();
        m_result = OstrelHelpers::DiscordiaAgeData();
        m_points.clear();
        message.level = ErrorMessage;
        message.text = tr("No discordia ages for %1: %2").arg(groupName, QString::fromUtf8(e.what()));
        m_messages.append(message);
        m_status = Error;
        updateReport();
        emit finished(m_status);
        return;
    }

    m_status = warned ? SuccessWithWarnings : Success;
    // Without an accepted age nothing is compared, and the check says so, naming the value it could not
    // read; an age in a unit that is no unit of age is refused. It passes when either intercept lies
    // within the allowed difference; when neither does, each is named with why.
    const UPbAgeCheck::AcceptedAge accepted = acceptedAge(groupName);
    QAQCMessage finding = message;
    const QString nothing = tr("; the intercepts are compared with nothing.");
    if (!accepted.refused.isEmpty()) {
        finding.level = ErrorMessage;
        finding.text = accepted.refused + nothing;
        m_messages.append(finding);
        m_status = Error;
    } else if (!std::isfinite(accepted.ma)) {
        finding.level = WarningMessage;
        finding.text =
            accepted.unreadable.isEmpty()
                ? tr("There is no accepted age of %1 in Ma to compare the intercepts with.").arg(groupName)
                : accepted.unreadable + nothing;
        m_messages.append(finding);
        if (m_status == Success) m_status = SuccessWithWarnings;
    } else {
        const QString upper = interceptFailure(tr("upper"), m_result.upper, true, accepted.ma, allowable);
        const QString lower =
            interceptFailure(tr("lower"), m_result.lower, !m_result.lowerNegative, accepted.ma, allowable);
        if (!upper.isEmpty() && !lower.isEmpty()) {
            // A failure is an error, as the status says: a reader of the messages finds its reasons there.
            finding.level = ErrorMessage;
            for (const QString& text : {upper, lower}) {
                finding.text = text;
                m_messages.append(finding);
            }
            m_status = Error;
        }
    }
    updateReport();
    emit finished(m_status);
}

void AgeDiscordiaQAQC::updateReport()
{
    const bool usable = settingRefusals().isEmpty();
    const QString groupName = usable ? textSetting(kGroupName) : QString();
    const bool tw = usable && yesNoSetting(kTW);
    clearReport();
    if (groupName.isEmpty()) {
        pushHtml(QStringLiteral("<h3>Please select a group in the settings panel.</h3>"));
        return;
    }

    QCustomPlot plot;
    startFigure(&plot, tw);
    // With the anchor in use its row is neither drawn nor counted in the extent.
    UPbAgeCheck::drawPoints(&plot, m_points, usable && yesNoSetting(kUseAnchor) ? 1 : 0);
    if (std::isfinite(m_result.m) && std::isfinite(m_result.b) && m_result.m != 0) {
        auto* line = new QCPItemStraightLine(&plot);
        line->point1->setCoords(0, m_result.b);
        line->point2->setCoords(-m_result.b / m_result.m, 0);
        QPen pen(QColor(255, 0, 0, 255));
        pen.setStyle(Qt::DashLine);
        pen.setWidth(3);
        line->setPen(pen);
    }
    plot.xAxis->scaleRange(1.5);
    plot.yAxis->scaleRange(1.5);

    // Intercepts only from a fit of this run: a failed one leaves no numbers to show.
    if (std::isfinite(m_result.upper) || std::isfinite(m_result.lower)) {
        QString text = QStringLiteral("Upper = %1 Ma\nLower = %2").arg(upperText(), lowerText());
        text += QStringLiteral("\n") + fitText();
        if (m_result.overdispersed) text += QStringLiteral("\n") + tr("Overdispersed: errors enlarged by √MSWD");
        // The accepted age in Ma, as compared; "-" where it could not be read (the messages say why).
        const UPbAgeCheck::AcceptedAge accepted = UPbAgeCheck::acceptedAge(groupName);
        if (accepted.given)
            text += QStringLiteral("\nAccepted age = %1 Ma")
                        .arg(std::isfinite(accepted.ma)
                                 ? QStringLiteral("%1 ± %2").arg(accepted.ma).arg(accepted.uncertaintyMa)
                                 : QStringLiteral("-"));
        else
            OvLog().warning(QStringLiteral("No age information for reference material %1").arg(groupName),
                            QDateTime::currentDateTime());
        UPbAgeCheck::addTextBox(&plot, 0.99, 0.01, Qt::AlignRight | Qt::AlignTop, text);
    }
    UPbAgeCheck::pushReport(this, groupName, finishFigure(&plot, tw));
    emit reportChanged(html());
}
