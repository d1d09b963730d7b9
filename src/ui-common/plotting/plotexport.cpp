// The figure and plot-data exports of the plot widget's context menu.

#include "commonui/frontdialogs.h"
#include "plotting/ostrelcustomplot.h"

#include "log/log.h"
#include "writers/exceldatawriter.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <cmath>
#include <stdexcept>

namespace {

// A number as a cell; values that are not finite stay blank.
QVariant numberCell(double value)
{
    return std::isfinite(value) ? QVariant(value) : QVariant(QString());
}

} // namespace

// An empty name ends the export without a message. The result of saveFigureTo is dropped here
// because that method logs a failed save itself.
void OstrelCustomPlot::saveFigure()
{
    const QString name = frontdialogs::getSaveFileName(nullptr, QString(), QString(), QString());
    if (name.isEmpty()) return;
    saveFigureTo(name);
}

// The suffix of the name picks the writer: pdf and svg go to the vector writers, the remaining
// accepted suffixes to the raster writer. An empty name returns false without a log entry, a
// failed save is logged.
bool OstrelCustomPlot::saveFigureTo(const QString& fileName)
{
    static const QStringList accepted{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                      QStringLiteral("bmp"), QStringLiteral("pdf"), QStringLiteral("svg"),
                                      QStringLiteral("tif"), QStringLiteral("tiff")};
    QString name = fileName;
    if (name.isEmpty()) return false;
    // The suffix is appended, not replaced, so dots inside a name survive: "run.5" becomes
    // "run.5.pdf", while "plot.PNG" stays as it is because the comparison is in lower case.
    if (!accepted.contains(QFileInfo(name).suffix().toLower())) name += QStringLiteral(".pdf");

    bool saved = false;
    if (name.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) {
        // Width and height 0 make the library use the widget's current size; the same holds for
        // the other two writers.
        saved = savePdf(name, 0, 0, QCP::epAllowCosmetic, QString(), QString());
    } else if (name.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
        saved = saveSvg(name, 0, 0, QCP::epAllowCosmetic, QString(), QString());
    } else {
        // The byte array must outlive the call below, which takes a bare pointer into it. Quality
        // -1 leaves the compression to Qt's default.
        const QByteArray format = QFileInfo(name).suffix().toLower().toLatin1();
        saved = saveRastered(name, 0, 0, 1.0, format.constData(), -1, 96, QCP::ruDotsPerInch);
    }
    if (!saved) OvLog().error(tr("Could not save the figure to \"%1\".").arg(QDir::toNativeSeparators(name)));
    return saved;
}

void OstrelCustomPlot::exportPlotData()
{
    const QString name = frontdialogs::getSaveFileName(this, QStringLiteral("Export plot data"), QDir::homePath(),
                                                      QString());
    if (name.isEmpty()) return;
    exportPlotDataTo(name);
}

bool OstrelCustomPlot::exportPlotDataTo(const QString& fileName)
{
    if (fileName.isEmpty()) return false;
    QString name = fileName;
    // A foreign suffix is kept and extended, so "data.csv" becomes "data.csv.xlsx".
    if (!name.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive)) name += QStringLiteral(".xlsx");

    ExcelDataWriter writer(name, QStringLiteral("Data"));
    bool complete = true;
    // The first refused cell clears the flag, after which no further cell is offered. The loops
    // test the same flag so that they stop early, and a partly filled sheet is not written.
    auto put = [&](const QVariant& value, int row, int column) {
        if (complete && !writer.setData(value, row, column)) complete = false;
    };

    if (graphCount() == 0) qDebug() << "\\--**--\\ No graphs to save data for....";

    // Every graph in two columns: its keys and its values under "<name>_X" and "<name>_Y".
    for (int i = 0; i < graphCount() && complete; ++i) {
        QCPGraph* g = graph(i);
        // Graph i owns columns 2i and 2i + 1, so graph 3 fills columns 6 and 7. Row 0 holds the
        // headings, which moves point k to row k + 1.
        const int c = 2 * i;
        put(g->name() + QStringLiteral("_X"), 0, c);
        put(g->name() + QStringLiteral("_Y"), 0, c + 1);
        const int count = g->dataCount();
        for (int k = 0; k < count && complete; ++k) {
            put(numberCell(g->dataMainKey(k)), k + 1, c);
            put(numberCell(g->dataMainValue(k)), k + 1, c + 1);
        }
    }

    // Box-plot statistics and histogram bars go into the first free columns after the graphs, so
    // they never overwrite a graph's numbers.
    int nextColumn = 2 * graphCount();
    // Graphs are plottables too and turn up here again, but they fail both casts and are passed
    // over.
    for (int j = 0; j < plottableCount() && complete; ++j) {
        QCPAbstractPlottable* p = plottable(j);
        auto* box = qobject_cast<QCPStatisticalBox*>(p);
        auto* bars = qobject_cast<QCPBars*>(p);
        if (box && p->name() == QLatin1String("BoxPlotStatistical")) {
            const int c = nextColumn;
            put(yAxis->label(), 0, c);
            const char* headers[] = {"ROI Name", "Min", "First Quartile", "Median", "Third Quartile", "Max"};
            for (int r = 0; r < 6; ++r) put(QString::fromLatin1(headers[r]), r + 1, c);
            // Counts the heading column plus one column for each box. Three boxes starting at
            // column 4 use columns 4 to 7, and the next block begins at 8. Without a text ticker
            // just the heading column is taken.
            int columns = 1;
            if (auto textTicker = xAxis->ticker().dynamicCast<QCPAxisTickerText>()) {
                int n = 1;
                for (auto it = box->data()->constBegin(); it != box->data()->constEnd() && complete; ++it, ++n) {
                    // The label is looked up at tick position n, counted from 1, not at the box's
                    // own key. The boxes must therefore stand at 1, 2, 3 and so on for the names
                    // to match; a position without a tick gives an empty name.
                    put(textTicker->ticks().value(n), 1, c + n);
                    put(numberCell(it->minimum), 2, c + n);
                    put(numberCell(it->lowerQuartile), 3, c + n);
                    put(numberCell(it->median), 4, c + n);
                    put(numberCell(it->upperQuartile), 5, c + n);
                    put(numberCell(it->maximum), 6, c + n);
                    ++columns;
                }
            }
            nextColumn += columns;
        } else if (bars && p->name().contains(QLatin1String("HistogramInspector"))) {
            const int c = nextColumn;
            const int at = p->name().indexOf(QLatin1String("HistogramInspector_"));
            // Text before the marker is cut off, so "Plot HistogramInspector_A" gives
            // "HistogramInspector_A". A name without the trailing underscore is used whole.
            const QString label = at < 0 ? p->name() : p->name().mid(at);
            put(QStringLiteral("%1_X values").arg(label), 0, c);
            put(QStringLiteral("%1_Y values").arg(label), 0, c + 1);
            int n = 1;
            for (auto it = bars->data()->constBegin(); it != bars->data()->constEnd() && complete; ++it, ++n) {
                put(numberCell(it->key), n, c);
                put(numberCell(it->value), n, c + 1);
            }
            nextColumn += 2;
        }
    }

    if (!complete) {
        OvLog().error(tr("Could not save the plot data to \"%1\": the data do not fit on one worksheet.")
                          .arg(QDir::toNativeSeparators(name)));
        return false;
    }
    // The writer reports a failure by throwing; it is turned into a log entry and a false result
    // here, so callers need no handler for it.
    try {
        writer.write();
    } catch (const std::exception& e) {
        OvLog().error(tr("Could not save the plot data to \"%1\": %2")
                          .arg(QDir::toNativeSeparators(name), QString::fromUtf8(e.what())));
        return false;
    }
    return true;
}
