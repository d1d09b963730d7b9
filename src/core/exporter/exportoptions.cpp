/*
 * Declares the options an export configuration may carry and reads them into the typed fields of
 * ExportOptions. fromConfig() takes each value through the declarations, which are built once and
 * shared by later calls. The sorting order is stored as text, and parseSorting() maps such a text
 * to one of the known orders. grouped() and maskLimit() answer what follows from the options once
 * they are read.
 */
#include "exporter/exportoptions.h"

#include <QStringList>

namespace {

// Each key here is declared as a yes/no option with the value false. A new switch that is to reach
// ExportOptions needs its key in this table and a line in fromConfig().
const char* const kSwitches[] = {"longerich", "howell",   "pettke", "reportRMVals", "spotxy",    "spotz",
                                 "spotsize",  "stats",    "comment", "startTime",   "endTime",   "duration",
                                 "spotxyz_cols", "mean",  "median", "sum",          "se",        "basic2SE",
                                 "prop2SE",   "seFallback", "rmInc2SE", "sd",       "points",    "outliers",
                                 "excludeCompSels", "maskLODs", "groupstats", "rmvalues", "timeseries", "qaqc",
                                 "log",       "groupColumns", "excel", "csv"};

const QString kOwner = QStringLiteral("The export configuration");

} // namespace

const QStringList& ExportOptions::sortingWords()
{
    // Four orders, each in three languages. parseSorting() repeats these words in its own lists,
    // so the two must change together: a word added only here would be declared, yet come out as
    // Unrecognised.
    static const QStringList words{
        QStringLiteral("by group then time"), QString::fromUtf8("群组,時間"), QStringLiteral("por grupo y hora"),
        QStringLiteral("by group then label then time"), QString::fromUtf8("群组,文件名,時間"),
        QStringLiteral("por grupo, etiqueta y hora"), QStringLiteral("by label then time"),
        QString::fromUtf8("文件名,時間"), QStringLiteral("por etiqueta y hora"), QStringLiteral("by time"),
        QString::fromUtf8("時間"), QStringLiteral("por hora")};
    return words;
}

const SettingDeclarations& ExportOptions::declarations()
{
    // The lambda fills the table on the first call only; if several threads arrive at once, C++
    // lets one run it while the others wait.
    static const SettingDeclarations declared = [] {
        SettingDeclarations d;
        for (const char* key : kSwitches) d.declare(SettingDeclaration::yesNo(QString::fromLatin1(key), false));
        d.declare(SettingDeclaration::choice(QStringLiteral("sorting"), sortingWords(), QString()).orEmpty());
        d.declare(SettingDeclaration::text(QStringLiteral("maskLODString")).orEmpty());
        d.declare(SettingDeclaration::text(QStringLiteral("groups")).orEmpty());
        d.declare(SettingDeclaration::text(QStringLiteral("channels")).orEmpty());
        return d;
    }();
    return declared;
}

ExportOptions ExportOptions::fromConfig(const QVariantMap& config)
{
    const SettingDeclarations& d = declarations();
    // The key must be spelled as in kSwitches, though the field may differ, as spotxyz_cols and
    // spotxyzCols do.
    const auto on = [&](const char* key) { return d.yesNo(config, QLatin1String(key), kOwner); };
    ExportOptions o;
    o.longerich = on("longerich");
    o.howell = on("howell");
    o.pettke = on("pettke");
    o.reportRMVals = on("reportRMVals");
    o.spotxy = on("spotxy");
    o.spotz = on("spotz");
    o.spotsize = on("spotsize");
    o.stats = on("stats");
    o.comment = on("comment");
    o.startTime = on("startTime");
    o.endTime = on("endTime");
    o.duration = on("duration");
    o.spotxyzCols = on("spotxyz_cols");
    o.mean = on("mean");
    o.median = on("median");
    o.sum = on("sum");
    o.se = on("se");
    o.basic2SE = on("basic2SE");
    o.prop2SE = on("prop2SE");
    o.seFallback = on("seFallback");
    o.rmInc2SE = on("rmInc2SE");
    o.sd = on("sd");
    o.points = on("points");
    o.outliers = on("outliers");
    o.sorting = d.text(config, QStringLiteral("sorting"), kOwner);
    o.excludeCompSels = on("excludeCompSels");
    o.maskLODs = on("maskLODs");
    o.maskLODString = d.text(config, QStringLiteral("maskLODString"), kOwner);
    o.groupstats = on("groupstats");
    o.rmvalues = on("rmvalues");
    o.timeseries = on("timeseries");
    o.qaqc = on("qaqc");
    o.log = on("log");
    o.groupColumns = on("groupColumns");
    return o;
}

ExportOptions::Sorting ExportOptions::parseSorting(const QString& text)
{
    // Words are compared exactly, case included, so "By time" is Unrecognised while "by time" is
    // Time. An empty text means group then time. Unrecognised is a result of its own, so a caller
    // can tell an unknown word from the default.
    static const QStringList groupThenTime{QStringLiteral("by group then time"), QString::fromUtf8("群组,時間"),
                                           QStringLiteral("por grupo y hora"), QString()};
    static const QStringList groupThenLabel{QStringLiteral("by group then label then time"),
                                            QString::fromUtf8("群组,文件名,時間"),
                                            QStringLiteral("por grupo, etiqueta y hora")};
    static const QStringList labelThenTime{QStringLiteral("by label then time"), QString::fromUtf8("文件名,時間"),
                                           QStringLiteral("por etiqueta y hora")};
    static const QStringList byTime{QStringLiteral("by time"), QString::fromUtf8("時間"),
                                    QStringLiteral("por hora")};
    if (text.isEmpty() || groupThenTime.contains(text))
        return Sorting::GroupThenTime;
    if (groupThenLabel.contains(text))
        return Sorting::GroupThenLabelThenTime;
    if (labelThenTime.contains(text))
        return Sorting::LabelThenTime;
    if (byTime.contains(text))
        return Sorting::Time;
    return Sorting::Unrecognised;
}

bool ExportOptions::grouped() const
{
    // Unrecognised counts as not grouped, like the label and time orders.
    const Sorting s = sortingOption();
    return s == Sorting::GroupThenTime || s == Sorting::GroupThenLabelThenTime;
}

ExportOptions::MaskLimit ExportOptions::maskLimit() const
{
    // The order of the tests decides when several switches are on: howell with pettke gives
    // Howell, and longerich wins over both. With none on, the result is Longerich as well.
    if (longerich)
        return MaskLimit::Longerich;
    if (howell)
        return MaskLimit::Howell;
    if (pettke)
        return MaskLimit::Pettke;
    return MaskLimit::Longerich;
}
