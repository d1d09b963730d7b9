#pragma once

#include "exportertestutil.h"

#include "referencematerialmanager/referencematerial.h"
#include "referencematerialmanager/referencematerialmanager.h"

#include <cmath>

// A session made from the five Agilent exports of the outside test data (STD-1, Sample-1..3,
// STD-2, each about 250 s): a baseline group (5–20 s of every file), the reference-material group
// "NIST612" (its ablation, 110–150 s, on STD-1 and STD-2), a sample group "Carbonate" (30–60 s of each
// sample file), the input channels, a hand-made concentration channel "Mg24_ppm" (Mg24 CPS / 1000,
// with detection limits through a sensitivity), a channel "Al27_ppm" with a propagated excess error,
// and one associated result.
struct AgilentSession
{
    QList<QSharedPointer<Selection>> selections; // NIST612-1, NIST612-2, then the three spots
    QSharedPointer<SelectionGroup> baselines, nist, carbonate;
    QVector<double> fileStarts;

    static QString file(const char* name)
    {
        return outsideData() + QStringLiteral("/agilent/csv-2015/") + QLatin1String(name);
    }

    bool build()
    {
        if (!Session().newSession())
            return false;
        ostreltest::processEvents();
        QSettings().setValue(QStringLiteral("agilentDateFormat"), QStringLiteral("MMM dd yyyy hh mm ss"));
        for (const char* f : {"STD-1.csv", "Sample-1.csv", "Sample-2.csv", "Sample-3.csv", "STD-2.csv"}) {
            std::unique_ptr<AbstractImporter> importer(Plugins().createImporter(QStringLiteral("AgilentImporter")));
            if (!importer)
                return false;
            importer->setFileName(file(f));
            int finished = 0;
            QObject::connect(importer.get(), &AbstractImporter::finished, [&finished] { ++finished; });
            importer->importDataAsync();
            if (!ostreltest::waitFor([&finished] { return finished > 0; }, 20000) || importer->failed())
                return false;
        }
        ostreltest::processEvents();
        DataManager* data = Session().data();
        // As the import action does after the last file: the index time and the total beam.
        data->calculateTotalBeam();
        for (const auto& f : data->importedMassSpecFiles())
            fileStarts << f->startTimestamp();
        if (fileStarts.size() != 5)
            return false;

        // Concentration channels derived from the counts.
        const auto derived = [data](const QString& from, const QString& name, double factor) {
            const auto source = data->timeSeries(from, TimeSeriesData::AllTimeSeriesTypes);
            auto values = QSharedPointer<OstrelArray>::create(*source->data() / factor);
            auto channel = QSharedPointer<TimeSeriesData>::create(name, TimeSeriesData::tsOutput, source->time(), values);
            data->registerTimeSeries(TimeSeriesData::tsOutput, channel, true);
            channel->setProperty("Units", "ppm");
            channel->setProperty("Element", from.left(2));
            channel->setProperty("AssociatedInputChannel", from);
            return channel;
        };
        derived(QStringLiteral("Mg24"), QStringLiteral("Mg24_ppm"), 1000.0);
        derived(QStringLiteral("Al27"), QStringLiteral("Al27_ppm"), 1000.0)->setProperty("Excess error %1s", 0.02);

        baselines = data->createSelectionGroup(QStringLiteral("Baseline"), SelectionGroup::sgBaseline);
        nist = data->createSelectionGroup(QStringLiteral("NIST612"), SelectionGroup::sgReferenceMaterial);
        carbonate = data->createSelectionGroup(QStringLiteral("Carbonate"), SelectionGroup::sgSample);
        const auto add = [this](const QSharedPointer<SelectionGroup>& g, const QString& name, int fileIndex,
                                double from, double to) {
            auto s = QSharedPointer<Selection>::create(g, fileStarts[fileIndex] + from, fileStarts[fileIndex] + to);
            s->setName(name);
            s->setProperty(QStringLiteral("Sensitivity Mg24"), 2.0);
            s->setProperty(QStringLiteral("Sensitivity Al27"), 2.0);
            g->addSelection(s);
            return s;
        };
        for (int i = 0; i < 5; ++i)
            add(baselines, QStringLiteral("Baseline_%1").arg(i + 1), i, 5.0, 20.0);
        selections << add(nist, QStringLiteral("NIST612-1"), 0, 110.0, 150.0)
                   << add(nist, QStringLiteral("NIST612-2"), 4, 110.0, 150.0);
        selections << add(carbonate, QStringLiteral("Spot, 1"), 1, 30.0, 60.0)
                   << add(carbonate, QStringLiteral("Spot-2"), 2, 30.0, 60.0)
                   << add(carbonate, QStringLiteral("Spot-3"), 3, 30.0, 60.0);
        selections.last()->setComment(QStringLiteral("comment with \"quotes\", a comma"));

        Session().results()->registerAssociatedResult(QStringLiteral("Mg/Al"), [](QSharedPointer<Selection> s) {
            DataManager* d = Session().data();
            const double mg = Session().results()->result(s, d->timeSeries("Mg24", TimeSeriesData::AllTimeSeriesTypes)).value();
            const double al = Session().results()->result(s, d->timeSeries("Al27", TimeSeriesData::AllTimeSeriesTypes)).value();
            return Result(mg / al, 0.0);
        });
        return true;
    }
};
