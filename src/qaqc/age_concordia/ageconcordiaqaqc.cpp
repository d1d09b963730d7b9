#include "ageconcordiaqaqc.h"

#include "upbagecheck.h"

#include "datamanager/datamanager.h"
#include "plotting/errorellipse.h"
#include "records/selectiongroup.h"
#include "referencematerialmanager/referencematerial.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "results/result.h"
#include "sessionmanager.h"

#include <QDebug>
#include <QVBoxLayout>

#include <qcustomplot.h>

#include <cmath>
#include <stdexcept>

using namespace UPbAgeCheck;

AgeConcordiaQAQC::AgeConcordiaQAQC()
    : PluginInterface(moduleMetaData(
          QStringLiteral("Concordia Age"),
          QStringLiteral("Calculates a concordia age and optionally compares it with a known value.")))
{
    declareSettings(sharedDeclarations());
}

AgeConcordiaQAQC::~AgeConcordiaQAQC() = default;

QObject* AgeConcordiaQAQC::create()
{
    return OstrelPlugin::newInstance<AgeConcordiaQAQC>();
}

QString AgeConcordiaQAQC::name()
{
    return metaData().name;
}

void AgeConcordiaQAQC::store(const QString& key, const QVariant& value)
{
    m_settings.insert(key, value);
    if (!isPTAction()) run();
}

QWidget* AgeConcordiaQAQC::settingsWidget()
{
    auto* widget = new QWidget();
    auto* layout = new QVBoxLayout(widget);
    UPbAgeCheck::addEditorRows(widget, layout, this,
                               [this](const QString& key, const QVariant& value) { store(key, value); }, false);
    return widget;
}

void AgeConcordiaQAQC::run()
{
    clearMessages();
    clearReport();
    QAQCMessage message;
    message.time = QDateTime::currentDateTime();
    // Settings that cannot be used check nothing: the check says which.
    const QString unusable = unusableSettingsMessage();
    if (!unusable.isEmpty()) {
        m_result = OstrelHelpers::ConcordiaAgeData();
        message.level = ErrorMessage;
        message.text = unusable;
        m_messages.append(message);
        m_status = Error;
        emit finished(m_status);
        return;
    }
    // The settings keep the group checked, as the exports and the saved session list them.
    const QString groupName = checkedGroup(this);
    if (!groupName.isEmpty()) m_settings.insert(kGroupName, groupName);
    const bool tw = yesNoSetting(kTW);
    const bool useProp = yesNoSetting(kUseProp);
    const double allowable = numberSetting(kAllowable);

    bool recomputed = false;
    try {
        const QSharedPointer<SelectionGroup> group = Session().data()->selectionGroup(groupName);
        const UPbAgeCheck::Ratios r = UPbAgeCheck::gather(group, tw, useProp);
        OstrelHelpers::ConcordiaAgeData age = OstrelHelpers::calculateConcAge(r.x, r.y, r.sx, r.sy, r.rho, tw, 0.95);
        if (!age.valid)
            throw std::runtime_error(age.error.isEmpty() ? "No concordia age could be calculated."
                                                         : age.error.toStdString());
        // A calculation that ran but gave no number found no age: there is nothing to compare.
        if (!std::isfinite(age.t))
            throw std::runtime_error(
                tr("the calculation gave no age from the ratios of its %1 selections").arg(group->count()).toStdString());
        m_result = age;
        message.group = group;
        message.text = Result(m_result.t, m_result.sigma_t).tidyResultString(Result::Basic);
        m_messages.append(message);
        recomputed = r.correlationsRecomputed;
        if (recomputed) {
            QAQCMessage note = message;
            note.level = WarningMessage;
            note.text = UPbAgeCheck::recomputedNote(r);
            m_messages.append(note);
        }
    } catch (const std::exception& e) {
        // A failed calculation compares nothing: the age of an earlier run or group must not pass for
        // this group's.
        qDebug() << e.what();
        m_result = OstrelHelpers::ConcordiaAgeData();
        message.level = ErrorMessage;
        message.text = tr("No concordia age for %1: %2").arg(groupName, QString::fromUtf8(e.what()));
        m_messages.append(message);
        m_status = Error;
        updateReport();
        emit finished(m_status);
        return;
    }

    m_status = recomputed ? SuccessWithWarnings : Success;
    // Without an accepted age nothing is compared, and the check says so, naming the value it could not
    // read; an age in a unit that is no unit of age is refused; beyond the allowed difference it
    // fails, and says by how much.
    const UPbAgeCheck::AcceptedAge accepted = acceptedAge(groupName);
    QAQCMessage finding = message;
    const QString nothing = tr("; the concordia age %1 Ma is compared with nothing.").arg(m_result.t);
    if (!accepted.refused.isEmpty()) {
        finding.level = ErrorMessage;
        finding.text = accepted.refused + nothing;
        m_messages.append(finding);
        m_status = Error;
    } else if (!std::isfinite(accepted.ma)) {
        finding.level = WarningMessage;
        finding.text =
            accepted.unreadable.isEmpty()
                ? tr("There is no accepted age of %1 in Ma to compare the concordia age %2 Ma with.")
                      .arg(groupName)
                      .arg(m_result.t)
                : accepted.unreadable + nothing;
        m_messages.append(finding);
        if (m_status == Success) m_status = SuccessWithWarnings;
    } else {
        // A failure is an error, as the status says: a reader of the messages finds its reason there.
        finding.text =
            UPbAgeCheck::allowanceFailure(tr("The concordia age"), m_result.t, accepted.ma, allowable);
        if (!finding.text.isEmpty()) {
            finding.level = ErrorMessage;
            m_messages.append(finding);
            m_status = Error;
        }
    }
    updateReport();
    emit finished(m_status);
}

void AgeConcordiaQAQC::updateReport()
{
    const bool usable = settingRefusals().isEmpty();
    const QString groupName = usable ? textSetting(kGroupName) : QString();
    const bool tw = usable && yesNoSetting(kTW);
    clearReport();

    QCustomPlot plot;
    startFigure(&plot, tw);
    UPbAgeCheck::drawPoints(&plot, m_result.points);
    if (std::isfinite(m_result.x_bar) && std::isfinite(m_result.y_bar)) {
        OstrelHelpers::CorrelatedData2D wm;
        wm.x = m_result.x_bar;
        wm.y = m_result.y_bar;
        wm.sx = m_result.sigma_x_bar;
        wm.sy = m_result.sigma_y_bar;
        wm.cov = m_result.cov_xy_bar;
        wm.rho = m_result.rho_xy_bar;
        // The age's point keeps a marker too, where its ellipse is smaller than a pixel.
        markAnalyses(&plot, {wm.x}, {wm.y}, Qt::red);
        holdCurve(&plot, drawErrorEllipse(&plot, wm, QBrush(QColor(255, 0, 0, 255)), QPen(Qt::red), nullptr, nullptr,
                                          nullptr, 0.95));
    }

    // The age box only for an age of this run: a failed calculation leaves no number to show. The
    // accepted age in Ma, as compared; "-" where it could not be read (the messages say why).
    const UPbAgeCheck::AcceptedAge acceptedAge = UPbAgeCheck::acceptedAge(groupName);
    if (std::isfinite(m_result.t) && acceptedAge.given) {
        const QString accepted =
            std::isfinite(acceptedAge.ma)
                ? Result(acceptedAge.ma, acceptedAge.uncertaintyMa).tidyResultString(Result::Basic)
                : QStringLiteral("-");
        const QString measured = Result(m_result.t, m_result.sigma_t).tidyResultString(Result::Basic);
        UPbAgeCheck::addTextBox(&plot, 0.01, 0.01, Qt::AlignLeft | Qt::AlignTop,
                                QStringLiteral("Measured age = %1 Ma\nAccepted age = %3 Ma\nProbability = %4 "
                                               "(combined)\nMSWD = %5 (combined)")
                                    .arg(measured)
                                    .arg(accepted)
                                    .arg(QString::number(m_result.prob_comb, 'g', 3))
                                    .arg(QString::number(m_result.mswd_comb, 'g', 3)));
    }
    UPbAgeCheck::pushReport(this, groupName, finishFigure(&plot, tw));
    emit reportChanged(html());
}
