#pragma once

#include "helpers/settingdeclaration.h"
#include "ostreltypes.h"
#include "plugins/plugininterface.h"

#include "python/ages.h"

#include <QList>
#include <QPixmap>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <limits>

class QAQCModule;
class QCPCurve;
class QCPItemText;
class QCustomPlot;
class QVBoxLayout;
class QWidget;
class Selection;
class SelectionGroup;

// What the concordia and discordia age checks share: the final U-Pb ratios of a group's selections
// with their error correlations, the concordia curve and the axis labels of the two diagrams.
namespace UPbAgeCheck {

// The settings both checks keep: the group, the diagram, the uncertainty used, the confidence level and
// the allowed difference (percent) from the accepted age.
inline const QString kGroupName = QStringLiteral("GroupName");
inline const QString kTW = QStringLiteral("TW");
inline const QString kUseProp = QStringLiteral("UseProp");
inline const QString kConf = QStringLiteral("Conf");
inline const QString kAllowable = QStringLiteral("AllowableDifference");

// The declarations of those settings, which both checks make. "Conf" is held (saved files have it)
// but read by nothing: the ages are given at 95 % confidence.
SettingDeclarations sharedDeclarations();

// The plug-in description of a check with the name and description.
OstrelPlugin::PluginMetaData moduleMetaData(const QString& name, const QString& description);

// The accepted "Age" of the reference material named like the group, in Ma: read in the unit it is
// given in (a, ka, Ma or Ga, and the spellings y, yr, yrs of the year). `given` is false when there is no
// such material or it has no "Age" (the reason goes to the debug output); `refused` names a unit that
// is no unit of age, `unreadable` a value that is no number (a text, NaN, none), each a finding of its
// own with the value as given; `ma` is NaN in all those cases.
struct AcceptedAge
{
    double ma = std::numeric_limits<double>::quiet_NaN();
    // Its uncertainty as given, in Ma.
    double uncertaintyMa = std::numeric_limits<double>::quiet_NaN();
    bool given = false;
    QString refused;
    QString unreadable;
};
AcceptedAge acceptedAge(const QString& groupName);
// The factor that takes an age in the unit spelt `unit` to Ma; NaN for a text that is no unit of age.
double ageUnitToMa(const QString& unit);

// Why an age does not pass the comparison with the accepted age, as a finding ("<subject> 1000 Ma
// differs from the accepted 1060 Ma by 5.66 %, more than the allowed 5 %"); empty when it passes. It
// passes only when the difference is a number within the allowance: an allowance that is not a
// number, or an accepted age of 0 Ma or less, passes nothing.
QString allowanceFailure(const QString& subject, double age, double accepted, double allowable);

// The start of an age figure: no legend (listing every ellipse in it would cost time with the square
// of their number) and the concordia curve.
void startFigure(QCustomPlot* plot, bool tw);
// The end of an age figure: the axis labels, the full axes box and the picture of 600 x 500.
QPixmap finishFigure(QCustomPlot* plot, bool tw);
// The report of an age check: the group's name as its title, as the other checks' reports have, and
// the figure in a paragraph of its own (never on a line of the text before it).
void pushReport(QAQCModule* module, const QString& groupName, const QPixmap& figure);

// Wetherill: x = 207Pb/235U, y = 206Pb/238U. Tera-Wasserburg (tw): x = 238U/206Pb, y = 207Pb/206Pb.
struct Ratios
{
    arma::vec x, y, sx, sy, rho;
    // The correlation's result name, and whether it was not registered with the results manager
    // (cleared, or dropped by a later scheme run), so that every rho was computed here from the
    // selections' channels; callers say so.
    QString correlationName;
    bool correlationsRecomputed = false;
};

// The correlation coefficient of the two channels over the selection's samples where both are finite;
// NaN when there are fewer than three such samples or either does not vary.
double channelCorrelation(const QSharedPointer<Selection>& selection, const QString& x, const QString& y);

// The ratios of every selection of the group, from row `first` on, in vectors of first + count rows
// (rows before `first` zero). One-sigma uncertainties: half the propagated uncertainty (useProp) or
// half the 2SE. The error correlation is the registered result; when none is registered it is
// computed again from the final ratio channels over each selection. Throws std::exception when a
// channel, the group or a result is missing, when the group has no selections, when selections have
// no finite ratios (naming them and the ratio channels), when selections have no finite, positive
// uncertainty of them (a single point, or ratios that do not vary; named with the uncertainty used)
// and when a selection has no finite correlation (naming the selection): a missing correlation never
// reads as 0, a missing uncertainty never weighs as 0.
Ratios gather(const QSharedPointer<SelectionGroup>& group, bool tw, bool useProp, int first = 0);

// The message that says the correlations were computed again.
QString recomputedNote(const Ratios& r);

// The names a check can be pointed at: every selection group and every reference material, each once,
// sorted (case-sensitive).
QStringList groupChoices();

// The concordia curve (black, width 2) from 1 Ma to 4.5 Ga in 200 points.
void addConcordiaCurve(QCustomPlot* plot, bool tw);
void setAxisLabels(QCustomPlot* plot, bool tw);

// The group a check runs on and its editor shows: the one the settings name, else the session's
// reference-material group whose material has an age.
QString checkedGroup(QAQCModule* module);

// Draws the blue error ellipse of every point from `first` on, each over a marker of a least size, on
// the analyses' layer above the curve and any line, and sets the axes to the extent of the ellipses
// drawn; nothing is added to the plot's legend.
void drawPoints(QCustomPlot* plot, const QList<OstrelHelpers::CorrelatedData2D>& points, int first = 0);
// Widens the axes so that they hold the whole of a curve drawn after drawPoints.
void holdCurve(QCustomPlot* plot, const QCPCurve* curve);

// The white, framed text box of the age figures, at the axis-rect ratio position with the alignment.
QCPItemText* addTextBox(QCustomPlot* plot, double x, double y, Qt::Alignment alignment, const QString& text);

// The rows both checks' editors start with: the group list, "Tera-Wasserburg", "Use propagated error"
// and the allowed difference. store writes a value and runs the check where the module does; "TW"
// follows toggles and is connected before it is set; "UseProp" follows toggles (connected before it is
// set) when propOnToggle, else clicks only.
using StoreSetting = std::function<void(const QString&, const QVariant&)>;
void addEditorRows(QWidget* widget, QVBoxLayout* layout, QAQCModule* module, const StoreSetting& store,
                   bool propOnToggle);

} // namespace UPbAgeCheck
