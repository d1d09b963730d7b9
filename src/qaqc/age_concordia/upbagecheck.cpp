/*
 * Turns a group's final U-Pb ratios into the numbers, figure and findings of an age check.
 * Everything that gather, groupChoices and acceptedAge read comes from the current session, so a
 * session must be loaded before they are called. A figure is built in a fixed order: startFigure,
 * drawPoints, holdCurve for anything fitted, then finishFigure, which turns the plot into a
 * picture for pushReport. Each step picks its diagram from its own tw argument, so one check must
 * pass the same value to all of them. Problems in the ratios are thrown by gather, while problems
 * with the accepted age come back as text from acceptedAge and allowanceFailure.
 */
#include "upbagecheck.h"

#include "qaqcsessionmaterial.h"

#include "datamanager/datamanager.h"
#include "log/resultwarnings.h"
#include "qaqc/qaqcmodule.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "referencematerialmanager/referencematerial.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "results/result.h"
#include "resultsmanager/resultsmanager.h"
#include "sessionmanager.h"

#include "plotting/errorellipse.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QLabel>
#include <QVBoxLayout>

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace UPbAgeCheck {

namespace {

// Decay constants per year, so the curve is computed with ages in years, whereas the accepted ages
// further down are in Ma.
constexpr double kLambda238 = 1.55125e-10;
constexpr double kLambda235 = 9.8485e-10;
// Present-day 238U/235U, needed to turn the two Pb/U ratios of one age into its 207Pb/206Pb.
constexpr double kU238U235 = 137.818;
constexpr int kCurvePoints = 200;
constexpr double kFirstAge = 1.0e6;
constexpr double kLastAge = 4.5e9;

// The keys and values a curve spans; false for a curve without points.
bool curveExtent(const QCPCurve* curve, QCPRange* keys, QCPRange* values)
{
    // Set by QCustomPlot when the curve has data to span. The two ranges are written even when a
    // flag stays false, so a caller may use them only after a true return.
    bool foundKeys = false;
    bool foundValues = false;
    *keys = curve->getKeyRange(foundKeys);
    *values = curve->getValueRange(foundValues);
    return foundKeys && foundValues;
}

} // namespace

// Pearson correlation taken from sums of squared deviations; the divisors of the covariance and of
// the two variances cancel, so none appears. With x = 1, 2, 3 and y = 1, 3, 2 the deviations are
// -1, 0, 1 and -1, 1, 0, both sums of squares are 2, the cross sum is 1, and the result is 1 /
// sqrt(4) = 0.5. Swapping x and y gives the same number.
double channelCorrelation(const QSharedPointer<Selection>& selection, const QString& x, const QString& y)
{
    DataManager* data = Session().data();
    const OstrelArray X = *data->timeSeries(x, TimeSeriesData::AllTimeSeriesTypes)->extractData(selection);
    const OstrelArray Y = *data->timeSeries(y, TimeSeriesData::AllTimeSeriesTypes)->extractData(selection);
    // Samples are paired by position, so channels of different lengths cannot be matched.
    if (X.n_elem != Y.n_elem) return std::numeric_limits<double>::quiet_NaN();
    // Indices finite in both channels; a gap in one drops the sample from both, which keeps the
    // pairs aligned.
    const arma::uvec K = arma::intersect(arma::find_finite(X), arma::find_finite(Y));
    // Two points always lie on a line and would give exactly 1 or -1 whatever the data.
    if (K.n_elem < 3) return std::numeric_limits<double>::quiet_NaN();
    const OstrelArray dx = X.elem(K) - arma::mean(X.elem(K));
    const OstrelArray dy = Y.elem(K) - arma::mean(Y.elem(K));
    const double sxx = arma::accu(dx % dx);
    const double syy = arma::accu(dy % dy);
    // Written as a negated comparison so that a NaN sum is turned away together with a zero one,
    // before the division.
    if (!(sxx > 0.0) || !(syy > 0.0)) return std::numeric_limits<double>::quiet_NaN();
    return arma::accu(dx % dy) / std::sqrt(sxx * syy);
}

// Fills one row per selection in the group's order, checking in sequence the ratios, their
// uncertainties and the correlation. Selections failing either of the first two checks are
// collected and thrown after the loop, so a normal return means that every row from first on
// passed all three.
Ratios gather(const QSharedPointer<SelectionGroup>& group, bool tw, bool useProp, int first)
{
    DataManager* data = Session().data();
    ResultsManager* results = Session().results();
    const QString n68 = QStringLiteral("Final Pb206/U238");
    const QString n75 = QStringLiteral("Final Pb207/U235");
    const QString n86 = QStringLiteral("Final U238/Pb206");
    const QString n76 = QStringLiteral("Final Pb207/Pb206");
    const auto pb206u238 = data->timeSeries(n68, TimeSeriesData::AllTimeSeriesTypes);
    const auto pb207u235 = data->timeSeries(n75, TimeSeriesData::AllTimeSeriesTypes);
    const auto u238pb206 = data->timeSeries(n86, TimeSeriesData::AllTimeSeriesTypes);
    const auto pb207pb206 = data->timeSeries(n76, TimeSeriesData::AllTimeSeriesTypes);

    // The first rows are left at zero for the caller to fill; with first = 1 and 10 selections the
    // vectors have 11 rows and the selections take rows 1 to 10.
    const arma::uword n = arma::uword(first + group->count());
    Ratios r{arma::zeros(n), arma::zeros(n), arma::zeros(n), arma::zeros(n), arma::zeros(n), QString(), false};
    // The pairs the U-Pb scheme correlates for each diagram.
    r.correlationName = tw ? QStringLiteral("rho 207Pb/206Pb v 238U/206Pb") : QStringLiteral("rho 206Pb/238U v 207Pb/235U");
    // The order follows the words of the correlation's name, not the x and y of the diagram. The
    // coefficient is symmetric, so this does not change its value.
    const QString corrX = tw ? n76 : n68;
    const QString corrY = tw ? n86 : n75;
    // An empty result of a name nobody registered reads as 0: never used as a correlation.
    r.correlationsRecomputed = !results->associatedResultNames().contains(r.correlationName);

    // Selections without both ratios have nothing to give the age, and selections whose ratios have
    // no spread (a single point, or constant ratios) no weight in it: each kind is named together.
    QStringList withoutRatios;
    QStringList withoutUncertainty;
    arma::uword i = arma::uword(first);
    for (const QSharedPointer<Selection>& s : group->selections()) {
        // The vectors are sized from count() while the loop walks selections(); this keeps the
        // index inside them should the two differ.
        if (i >= n) break;
        const Result r68 = results->result(s, pb206u238);
        const Result r75 = results->result(s, pb207u235);
        const Result r86 = results->result(s, u238pb206);
        const Result r76 = results->result(s, pb207pb206);
        // For Tera-Wasserburg x is 238U/206Pb and y is 207Pb/206Pb, otherwise x is 207Pb/235U and
        // y is 206Pb/238U. addConcordiaCurve and setAxisLabels make the same choice separately, so
        // a change here has to be made there too.
        const Result& x = tw ? r86 : r75;
        const Result& y = tw ? r76 : r68;
        r.x(i) = x.value();
        r.y(i) = y.value();
        if (!std::isfinite(r.x(i)) || !std::isfinite(r.y(i))) {
            withoutRatios << s->name();
            ++i;
            continue;
        }
        // Halved because both sources are taken as two-sigma values: a 2SE of 0.004 is stored as
        // 0.002.
        r.sx(i) = 0.5 * (useProp ? x.propagatedUncertainty() : x.uncertaintyAs2SE());
        r.sy(i) = 0.5 * (useProp ? y.propagatedUncertainty() : y.uncertaintyAs2SE());
        // Without a spread there is no correlation either: the uncertainty is the reason to give.
        if (!(r.sx(i) > 0.0) || !(r.sy(i) > 0.0) || !std::isfinite(r.sx(i)) || !std::isfinite(r.sy(i))) {
            withoutUncertainty << s->name();
            ++i;
            continue;
        }
        // The choice was made once for the whole group, so registered and recomputed correlations
        // are never mixed in one age.
        r.rho(i) = r.correlationsRecomputed ? channelCorrelation(s, corrX, corrY)
                                            : results->associatedResult(s, r.correlationName).value();
        // Beyond 1 in magnitude the covariance determinant, sx² sy² (1 - rho²), turns negative and
        // no ellipse or weight can be formed from it. This throws at once, so a bad correlation is
        // reported ahead of missing ratios or uncertainties already collected from earlier
        // selections.
        if (!std::isfinite(r.rho(i)) || std::abs(r.rho(i)) > 1.0)
            throw std::runtime_error(QObject::tr("the error correlation \"%1\" of selection %2 is %3, so no age can be "
                                                 "formed; run the U-Pb scheme again or check the selection's data")
                                         .arg(r.correlationName, s->name(), QString::number(r.rho(i)))
                                         .toStdString());
        ++i;
    }
    // The loop does nothing for an empty group, so this test can wait until after it.
    if (group->selections().isEmpty())
        throw std::runtime_error(QObject::tr("the group has no selections").toStdString());
    // Tested before the uncertainties: when both lists hold names, only the missing ratios are
    // reported in this run.
    if (!withoutRatios.isEmpty()) {
        const QString ratios = tw ? QStringLiteral("%1 or %2").arg(n86, n76) : QStringLiteral("%1 or %2").arg(n75, n68);
        throw std::runtime_error(ResultWarnings::aboutSelections(group->name(), withoutRatios,
                                                                 QObject::tr("has no value of %1").arg(ratios),
                                                                 QObject::tr("have no value of %1").arg(ratios))
                                     .toStdString());
    }
    if (!withoutUncertainty.isEmpty()) {
        const QString ratios = tw ? QStringLiteral("%1 or %2").arg(n86, n76) : QStringLiteral("%1 or %2").arg(n75, n68);
        const QString kind = useProp ? QObject::tr("propagated uncertainty") : QObject::tr("uncertainty");
        const QString why = useProp ? QObject::tr("(none was propagated onto them, or a single point, or ratios that do "
                                                  "not vary), so no age can be weighed")
                                    : QObject::tr("(a single point, or ratios that do not vary), so no age can be weighed");
        throw std::runtime_error(
            ResultWarnings::aboutSelections(group->name(), withoutUncertainty,
                                            QObject::tr("has no %1 of %2 %3").arg(kind, ratios, why),
                                            QObject::tr("have no %1 of %2 %3").arg(kind, ratios, why))
                .toStdString());
    }
    return r;
}

QString recomputedNote(const Ratios& r)
{
    return QObject::tr("The error correlation \"%1\" is not registered (cleared, or replaced by a later scheme "
                       "run); it was computed again from the final ratio channels of each selection.")
        .arg(r.correlationName);
}

QStringList groupChoices()
{
    QStringList names = Session().data()->selectionGroupNames();
    for (const QString& name : Session().RMs()->referenceMaterialNames())
        if (!names.contains(name)) names << name;
    // The loop above keeps a material from repeating a group's name; this also covers names that
    // came twice in the group list itself.
    names.removeDuplicates();
    // Compares character codes, so upper-case names come before lower-case ones: "Zircon" sorts
    // ahead of "apatite".
    std::sort(names.begin(), names.end());
    return names;
}

// Computes both Pb/U ratios at evenly spaced ages, about 22.6 Ma apart, and converts them to the
// diagram's axes. The curve does not set the axis ranges; drawPoints does that later.
void addConcordiaCurve(QCustomPlot* plot, bool tw)
{
    QVector<double> xs(kCurvePoints), ys(kCurvePoints);
    const double step = (kLastAge - kFirstAge) / (kCurvePoints - 1);
    for (int i = 0; i < kCurvePoints; ++i) {
        // The last age is taken directly, so rounding in i * step cannot move the end of the
        // curve.
        const double t = i == kCurvePoints - 1 ? kLastAge : kFirstAge + i * step;
        const double e238 = std::exp(kLambda238 * t) - 1;
        const double e235 = std::exp(kLambda235 * t) - 1;
        // At t = 1e9 years e238 is about 0.1678 and e235 about 1.677. Wetherill plots (1.677,
        // 0.1678); Tera-Wasserburg plots x = 1 / 0.1678 = 5.96 and y = 1.677 / (137.818 * 0.1678)
        // = 0.0725.
        xs[i] = tw ? 1.0 / e238 : e235;
        ys[i] = tw ? e235 / (kU238U235 * e238) : e238;
    }
    QCPGraph* curve = plot->addGraph();
    curve->setPen(QPen(Qt::black, 2));
    // False tells the graph that the keys are not sorted yet. Tera-Wasserburg x falls as age
    // rises, so its points arrive in descending order and have to be sorted before they are drawn.
    curve->setData(xs, ys, false);
}

void setAxisLabels(QCustomPlot* plot, bool tw)
{
    plot->xAxis->setLabel(tw ? QStringLiteral("²³⁸U/²⁰⁶Pb") : QStringLiteral("²⁰⁷Pb/²³⁵U"));
    plot->yAxis->setLabel(tw ? QStringLiteral("²⁰⁷Pb/²⁰⁶Pb") : QStringLiteral("²⁰⁶Pb/²³⁸U"));
}

SettingDeclarations sharedDeclarations()
{
    // addEditorRows takes the limits and the default of its allowance box from here, so changing
    // the bounds of kAllowable changes the editor as well.
    return {
        // Empty: the session's material with an accepted age.
        SettingDeclaration::group(kGroupName).orEmpty(),
        SettingDeclaration::yesNo(kTW, false),
        SettingDeclaration::yesNo(kUseProp, false),
        SettingDeclaration::number(kConf, 0.95, 0, 1, QString()).excludingMinimum().excludingMaximum().heldOnly(),
        // A difference of an age from its accepted value, in percent of the accepted value.
        SettingDeclaration::number(kAllowable, 5, 0, 100, QStringLiteral("%")),
    };
}

// One refused setting discards the stored group name too, even if the name itself is good, and the
// session's material is used instead. The editor calls this as well, so that it shows the group
// this function gives.
QString checkedGroup(QAQCModule* module)
{
    const QString stored = module->settingRefusals().isEmpty() ? module->textSetting(kGroupName) : QString();
    return stored.isEmpty() ? qaqcSessionMaterial(QStringLiteral("Age")) : stored;
}

void drawPoints(QCustomPlot* plot, const QList<OstrelHelpers::CorrelatedData2D>& points, int first)
{
    // Above the curve and the fitted line, each with a marker under its ellipse: an ellipse far
    // smaller than the range is a pixel across and would vanish under a line.
    QCPLayer* layer = analysesLayer(plot);
    QVector<double> xs, ys;
    for (int i = first; i < points.size(); ++i) {
        xs << points.at(i).x;
        ys << points.at(i).y;
    }
    markAnalyses(plot, xs, ys, Qt::blue, layer);
    // The extent of the ellipses themselves: at 95 % confidence one reaches about 2.45 sigma from its
    // centre, beyond a range of 2 sigma.
    QCPRange keys, values;
    // A default range is 0 to 0, so expanding it would pull the origin into view: an extent of 5.8
    // to 6.1 would become 0 to 6.1. The first ellipse therefore replaces the range and later ones
    // expand it.
    bool any = false;
    for (int i = first; i < points.size(); ++i) {
        const QCPCurve* curve =
            drawErrorEllipse(plot, points.at(i), QBrush(QColor(0, 0, 255, 20)), QPen(Qt::blue), layer, nullptr, nullptr, 0.95);
        QCPRange k, v;
        if (!curveExtent(curve, &k, &v)) continue;
        keys = any ? keys.expanded(k) : k;
        values = any ? values.expanded(v) : v;
        any = true;
    }
    // With nothing drawn the axes keep the ranges they had.
    if (!any) return;
    // Replaces the range instead of widening it, so a call to holdCurve made earlier would be
    // lost.
    plot->xAxis->setRange(keys);
    plot->yAxis->setRange(values);
}

// Only ever widens: axes from 2 to 4 and a curve from 3 to 5 give 2 to 5. A curve without points
// leaves the axes alone.
void holdCurve(QCustomPlot* plot, const QCPCurve* curve)
{
    QCPRange keys, values;
    if (!curveExtent(curve, &keys, &values)) return;
    plot->xAxis->setRange(plot->xAxis->range().expanded(keys));
    plot->yAxis->setRange(plot->yAxis->range().expanded(values));
}

QCPItemText* addTextBox(QCustomPlot* plot, double x, double y, Qt::Alignment alignment, const QString& text)
{
    auto* item = new QCPItemText(plot);
    // Coordinates are fractions of the axis rectangle, with (0, 0) at its top left and (1, 1) at
    // its bottom right, so the box stays put when finishFigure changes the ranges. The plot owns
    // the item.
    item->position->setType(QCPItemPosition::ptAxisRectRatio);
    item->position->setCoords(x, y);
    item->setPositionAlignment(alignment);
    item->setTextAlignment(Qt::AlignLeft);
    item->setText(text);
    item->setBrush(QBrush(QColor(255, 255, 255, 150)));
    item->setPen(QPen(Qt::black));
    item->setPadding(QMargins(5, 5, 5, 5));
    return item;
}

void addEditorRows(QWidget* widget, QVBoxLayout* layout, QAQCModule* module, const StoreSetting& store,
                   bool propOnToggle)
{
    // Settings that cannot be used (a file's) show the defaults; a run names what was refused.
    const bool usable = module->settingRefusals().isEmpty();
    // Any refusal switches all the rows to declared defaults, not just the row of the refused
    // setting.
    const auto yes = [module, usable](const QString& key) {
        return usable ? module->yesNoSetting(key) : module->settingDeclarations().find(key)->defaultValue().toBool();
    };
    const QString groupKey = kGroupName;
    auto* group = new QComboBox(widget);
    group->setObjectName(groupKey);
    group->addItems(groupChoices());
    // A name that is not among the choices shows as no choice, never as another group the run would not use.
    group->setCurrentIndex(group->findText(checkedGroup(module), Qt::MatchExactly | Qt::MatchCaseSensitive));
    // textActivated comes only from a user's choice, so selecting the index above stores nothing.
    QObject::connect(group, &QComboBox::textActivated, widget, [store, groupKey](const QString& t) { store(groupKey, t); });
    layout->addWidget(group);

    auto* tw = new QCheckBox(QObject::tr("Tera-Wasserburg"), widget);
    tw->setObjectName(kTW);
    // A new check box is unchecked, so setting a stored true below emits toggled and calls store
    // while the editor is still being built; a stored false emits nothing.
    QObject::connect(tw, &QCheckBox::toggled, widget, [store](bool on) { store(kTW, on); });
    tw->setChecked(yes(kTW));
    layout->addWidget(tw);

    auto* prop = new QCheckBox(QObject::tr("Use propagated error"), widget);
    prop->setObjectName(kUseProp);
    auto storeProp = [store](bool on) { store(kUseProp, on); };
    // The signal decides whether setChecked below counts as a change: toggled fires for it when
    // the value is true, clicked does not fire for it at all.
    if (propOnToggle)
        QObject::connect(prop, &QCheckBox::toggled, widget, storeProp);
    else
        QObject::connect(prop, &QCheckBox::clicked, widget, storeProp);
    prop->setChecked(yes(kUseProp));
    layout->addWidget(prop);

    auto* row = new QHBoxLayout();
    row->addWidget(new QLabel(QObject::tr("Allowable percent difference"), widget));
    auto* allowance = new QDoubleSpinBox(widget);
    allowance->setObjectName(kAllowable);
    const SettingDeclaration* allowed = module->settingDeclarations().find(kAllowable);
    // The range goes first because a spin box clamps its value to the current range, and the
    // default maximum of 99.99 would cut a setting of 100.
    allowance->setRange(allowed->minimum(), allowed->maximum());
    allowance->setValue(usable ? module->numberSetting(kAllowable) : allowed->defaultValue().toDouble());
    // Connected after the value is set, so filling in the box does not call store.
    QObject::connect(allowance, QOverload<double>::of(&QDoubleSpinBox::valueChanged), widget,
                     [store](double v) { store(kAllowable, v); });
    row->addWidget(allowance);
    layout->addLayout(row);
}

OstrelPlugin::PluginMetaData moduleMetaData(const QString& name, const QString& description)
{
    return OstrelPlugin::PluginMetaData(OstrelPlugin::QAQC, name, description, QStringLiteral("1.0"),
                                        QStringLiteral("Ostrel developers"), QStringLiteral("ostrel-software"),
                                        QStringLiteral("None"), QString(), QString(), true, false, true);
}

// Looks the trimmed, lower-cased text up in a table built on the first call. "Ga" becomes "ga"
// with factor 1e3, so 1.065 Ga is 1065 Ma; "yr" has factor 1e-6, so 1.065e9 yr is also 1065 Ma.
// Case carries no meaning here: "Ma" and "ma" are the same unit.
double ageUnitToMa(const QString& unit)
{
    // The year and its multiples, as ages are written: annus (a) and year (y, yr, yrs), each with k, M
    // or G before it; and the year written out.
    static const QHash<QString, double> factors = [] {
        QHash<QString, double> f{{QStringLiteral("years"), 1e-6}};
        const std::pair<const char*, double> prefixes[] = {{"", 1e-6}, {"k", 1e-3}, {"m", 1.0}, {"g", 1e3}};
        for (const auto& [prefix, factor] : prefixes)
            for (const char* year : {"a", "y", "yr", "yrs"})
                f.insert(QString::fromLatin1(prefix) + QString::fromLatin1(year), factor);
        return f;
    }();
    return factors.value(unit.trimmed().toLower(), std::numeric_limits<double>::quiet_NaN());
}

// Returns at the first obstacle, so at most one of refused and unreadable is filled. Both leave
// given true, so a caller has to look at them as well before it uses ma.
AcceptedAge acceptedAge(const QString& groupName)
{
    AcceptedAge age;
    const QString name = QStringLiteral("Age");
    ReferenceMaterial* material = nullptr;
    try {
        // Only the lookup is guarded. An exception from it and a null material end the same way,
        // with given left false.
        material = Session().RMs()->referenceMaterial(groupName);
    } catch (const std::exception& e) {
        qDebug() << "Could not check RM value." << e.what();
        return age;
    }
    if (!material || !material->hasResult(name)) {
        qDebug() << "Could not check RM value: no" << name << "of" << groupName;
        return age;
    }
    age.given = true;
    const Result* result = material->result(name);
    const QJsonObject written = material->resultAsRead(name);
    const QString subject = QObject::tr("The accepted \"Age\" of %1").arg(groupName);

    // The unit first: a value in a unit that is not one of age says nothing however it reads.
    // A unit the results do not know (Ga, Myr) is the one the file wrote.
    const QString unit = result->units() == Result::unknown
                             ? written.value(QStringLiteral("Units")).toString()
                             : result->unitsAsString();
    const double factor = ageUnitToMa(unit);
    if (!std::isfinite(factor)) {
        age.refused =
            unit.trimmed().isEmpty()
                ? QObject::tr("%1 is given without a unit of age").arg(subject)
                : QObject::tr(
                      "%1 is given in \"%2\", which is no unit of age (a, ka, Ma, Ga, or yr, kyr, Myr, "
                      "Gyr)")
                      .arg(subject, unit);
        return age;
    }

    const double value = result->value();
    if (std::isinf(value)) {
        age.unreadable = QObject::tr("%1 is %2, not an age").arg(subject, QString::number(value));
        return age;
    }
    if (std::isnan(value)) {
        // What the file holds: a text the results could not read as a number, nothing, or NaN (which the
        // program writes as "NULL").
        const QJsonValue v = written.value(QStringLiteral("Value"));
        // toString gives an empty text for a value that is not a string, so the tests below also
        // check the type before quoting it.
        const QString text = v.toString();
        const bool nanText = text.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0 ||
                             text.compare(QLatin1String("NaN"), Qt::CaseInsensitive) == 0;
        if (v.isString() && !nanText)
            age.unreadable = QObject::tr("%1 is the text \"%2\", not a number").arg(subject, text);
        else if (!written.isEmpty() && (v.isNull() || v.isUndefined()))
            age.unreadable = QObject::tr("%1 has no value").arg(subject);
        else
            age.unreadable = QObject::tr("%1 is NaN, not a number").arg(subject);
        return age;
    }
    age.ma = value * factor;
    // Scaled like the age but not checked: a NaN uncertainty passes through and does not make the
    // age unreadable.
    age.uncertaintyMa = result->uncertainty() * factor;
    return age;
}

// The order of the tests matters, since each one rules out a value that would make the percentage
// below meaningless.
QString allowanceFailure(const QString& subject, double age, double accepted, double allowable)
{
    if (std::isnan(allowable))
        return QObject::tr("%1 %2 Ma cannot be compared with the accepted %3 Ma: the allowed difference (%4) is not "
                           "a number")
            .arg(subject)
            .arg(age)
            .arg(accepted)
            .arg(allowable);
    // A difference in percent of an accepted age of 0 Ma or less is no measure at all (a negative
    // one would pass every age).
    if (!(accepted > 0.0))
        return QObject::tr("%1 %2 Ma cannot be compared with the accepted %3 Ma: an accepted age must lie above 0 Ma")
            .arg(subject)
            .arg(age)
            .arg(accepted);
    // For an accepted 1065 Ma, an age of 1100 Ma gives 35 * 100 / 1065 = 3.29 % and passes an
    // allowance of 5 %, while 1120 Ma gives 5.16 % and fails.
    const double difference = std::abs(age - accepted) * 100.0 / accepted;
    // A difference equal to the allowance passes. A NaN age makes the difference NaN, the
    // comparison is then false, and the age is reported as a failure.
    if (difference <= allowable) return QString();
    return QObject::tr("%1 %2 Ma differs from the accepted %3 Ma by %4 %, more than the allowed %5 %")
        .arg(subject)
        .arg(age)
        .arg(accepted)
        .arg(difference)
        .arg(allowable);
}

void startFigure(QCustomPlot* plot, bool tw)
{
    // Has to come before the curve, because the setting acts only on plottables added after it.
    plot->setAutoAddPlottableToLegend(false);
    addConcordiaCurve(plot, tw);
}

QPixmap finishFigure(QCustomPlot* plot, bool tw)
{
    constexpr int kWidth = 600;
    constexpr int kHeight = 500;
    setAxisLabels(plot, tw);
    QCPAxisRect* rect = plot->axisRect(0);
    rect->setupFullAxesBox(false);
    // Laid out at the figure's size, the axes are widened by a marker's size on each side: an analysis
    // at the edge of the extent shows its whole marker, not the quarter inside a corner.
    plot->setViewport(QRect(0, 0, kWidth, kHeight));
    // The size of the axis rectangle is known only after a layout, so this replot must precede the
    // reading of its width and height below.
    plot->replot(QCustomPlot::rpRefreshHint);
    for (QCPAxis* axis : {plot->xAxis, plot->yAxis}) {
        const int pixels = axis->orientation() == Qt::Horizontal ? rect->width() : rect->height();
        if (pixels <= 0) continue;
        // Converts the marker's pixels to axis units. For a marker of 8 pixels, a range 2 units
        // wide over 500 pixels would be widened by 2 * 8 / 500 = 0.032 on each side.
        const double margin = axis->range().size() * kAnalysisMarkerSize / pixels;
        axis->setRange(axis->range().lower - margin, axis->range().upper + margin);
    }
    plot->replot(QCustomPlot::rpRefreshHint);
    return plot->toPixmap(kWidth, kHeight, 1.0);
}

void pushReport(QAQCModule* module, const QString& groupName, const QPixmap& figure)
{
    // The name is escaped so that characters such as < or & appear as text. The paragraph opened
    // here is closed after the figure, so the three pushes must stay together and in this order.
    module->pushHtml(QStringLiteral("<h1>%1</h1><p>").arg(groupName.toHtmlEscaped()));
    module->pushFigure(figure);
    module->pushHtml(QStringLiteral("</p>"));
}

} // namespace UPbAgeCheck
