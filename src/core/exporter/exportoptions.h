#pragma once

#include "helpers/settingdeclaration.h"
#include "ostrelcore_global.h"

#include <QString>
#include <QVariantMap>

// The export options of one run, read once from an export configuration's settings map through their
// declarations. A key that is missing reads as its default: off for a switch, the empty text for a
// text option.
struct OSTREL_CORE_EXPORT ExportOptions
{
    // How the rows of the result table are arranged.
    enum class Sorting {
        GroupThenTime,        // grouped, each group in its own order
        GroupThenLabelThenTime, // grouped, each group by name then start
        LabelThenTime,        // flat, by name then start
        Time,                 // flat, by start
        Unrecognised          // flat, unsorted
    };
    // Which detection limit decides the masking of values below it.
    enum class MaskLimit { Longerich, Howell, Pettke };

    bool longerich = false;
    bool howell = false;
    bool pettke = false;
    bool reportRMVals = false;
    bool spotxy = false;
    bool spotz = false;
    bool spotsize = false;
    bool stats = false;
    bool comment = false;
    bool startTime = false;
    bool endTime = false;
    bool duration = false;
    bool spotxyzCols = false;
    bool mean = false;
    bool median = false;
    bool sum = false;
    bool se = false;
    bool basic2SE = false;
    bool prop2SE = false;
    bool seFallback = false;
    bool rmInc2SE = false;
    bool sd = false;
    bool points = false;
    bool outliers = false;
    QString sorting;
    bool excludeCompSels = false;
    bool maskLODs = false;
    QString maskLODString;
    bool groupstats = false;
    bool rmvalues = false;
    bool timeseries = false;
    bool qaqc = false;
    bool log = false;
    bool groupColumns = false;

    // Every option an export configuration holds, declared once for every road that gives one (the
    // export page and its favourites, the template's export step, a script's data.exportFile): the
    // switches, "sorting" (one of sortingWords(), empty for the default order), "maskLODString", and
    // "groups" and "channels" (names and categories separated by ";", empty for all), "excel" and
    // "csv" (the format).
    static const SettingDeclarations& declarations();
    // The words "sorting" takes, in the languages the export page shows them in.
    static const QStringList& sortingWords();
    // Reads the configuration; a value its declaration refuses throws SettingRefused naming it.
    static ExportOptions fromConfig(const QVariantMap& config);

    // The arrangement the "sorting" text names, in English, Chinese or Spanish; the empty text is
    // the default order. The comparison is exact.
    static Sorting parseSorting(const QString& text);
    Sorting sortingOption() const { return parseSorting(sorting); }
    bool grouped() const;

    // Longerich when chosen or when no method is chosen, else Howell, else Pettke.
    MaskLimit maskLimit() const;

    // Turns the spot-size and position switches off, for a run that has no laser positions.
    void clearPositions() { spotxy = spotz = spotsize = false; }
};
