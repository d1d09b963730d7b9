#include "neomaformat.h"

#include "datamanager/datamanager.h"
#include "datamanager/importedmsfile.h"
#include "elements/periodictabledb.h"
#include "importer/abstractimporter.h"
#include "io/instrumentimport.h"
#include "log/log.h"
#include "records/samplemetadata.h"
#include "records/timeseriesdata.h"
#include "sessionmanager.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

NeomaFormat::Role NeomaFormat::classify(const QString& header, QString* channelName)
{
    static const QRegularExpression isotope(QStringLiteral(".+:(\\d+)([A-Za-z.+]+?)Value"));
    static const QRegularExpression mz(QStringLiteral(".+:([\\d.]+) m\\/zValue"));
    const QRegularExpressionMatch m = isotope.match(header);
    if (m.hasMatch()) {
        if (header.contains(QLatin1String("++")))
            *channelName = QStringLiteral("m") + QString::number(m.captured(1).toDouble() * 0.5, 'g', 6);
        else
            *channelName = m.captured(2) + m.captured(1);
        return Role::Channel;
    }
    if (header.contains(QLatin1String("Timestamp")))
        return Role::Time;
    if (header.contains(QLatin1String("m/z"))) {
        const QRegularExpressionMatch z = mz.match(header);
        if (z.hasMatch()) {
            *channelName = QStringLiteral("m") + z.captured(1);
            return Role::Channel;
        }
    }
    return Role::None;
}

QStringList NeomaFormat::sortedByMass(const QStringList& names)
{
    static const QRegularExpression massRe(QStringLiteral("([\\d.]+)"));
    struct Keyed {
        bool hasMass;
        double mass;
        QString name;
    };
    std::vector<Keyed> keyed;
    for (const QString& name : names) {
        const QRegularExpressionMatch m = massRe.match(name);
        bool ok = false;
        const double mass = m.hasMatch() ? m.captured(1).toDouble(&ok) : 0.0;
        keyed.push_back({ok, ok ? mass : 0.0, name});
    }
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.hasMass != b.hasMass)
            return a.hasMass;
        if (a.hasMass && a.mass != b.mass)
            return a.mass < b.mass;
        return a.name < b.name;
    });
    QStringList sorted;
    for (const Keyed& k : keyed)
        sorted << k.name;
    return sorted;
}

bool NeomaFormat::massPair(const QString& name, QPair<QString, QString>* pair)
{
    static const QRegularExpression mass(QStringLiteral("^m([\\d.]+)$"));
    static const QRegularExpression adduct(QStringLiteral("([A-Z][a-z]?).([A-Z][a-z]?)(\\d+)"));
    static const QRegularExpression element(QStringLiteral("([A-Z][a-z]?)(\\d+)"));
    QRegularExpressionMatch m = mass.match(name);
    if (m.hasMatch()) {
        *pair = {m.captured(1), m.captured(1)};
        return true;
    }
    if (name.contains(QLatin1Char('.'))) {
        m = adduct.match(name);
        if (m.hasMatch()) {
            const auto& elements = PeriodicTable().elements;
            const auto it = elements.constFind(m.captured(2));
            const double weight = it == elements.constEnd() ? 0.0 : std::round(it->atomicWeight);
            *pair = {m.captured(3), QString::number(m.captured(3).toDouble() + weight, 'g', 6)};
            return true;
        }
    }
    m = element.match(name);
    if (m.hasMatch()) {
        *pair = {m.captured(2), m.captured(2)};
        return true;
    }
    return false;
}

std::vector<NeomaFormat::Block> NeomaFormat::blocks(const std::vector<double>& indices)
{
    std::vector<Block> result;
    int previous = 0;
    const int n = int(indices.size());
    for (int r = 0; r < n; ++r) {
        const double v = indices[size_t(r)];
        const int index = std::isfinite(v) && std::abs(v) < 2e9 ? int(v) : 0;
        if (index != previous)
            result.push_back({index, r, r});
        previous = index;
        if (!result.empty())
            result.back().lastRow = r;
    }
    return result;
}

void NeomaFormat::insertSeparators(const std::vector<Block>& blocks, std::vector<double>& time,
                                   std::vector<std::vector<double>>& channels)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> t;
    std::vector<std::vector<double>> c(channels.size());
    t.reserve(time.size() + blocks.size());
    for (auto& v : c)
        v.reserve(time.size() + blocks.size());
    size_t next = 0;
    for (size_t r = 0; r < time.size(); ++r) {
        t.push_back(time[r]);
        for (size_t k = 0; k < channels.size(); ++k)
            c[k].push_back(channels[k][r]);
        while (next < blocks.size() && size_t(blocks[next].lastRow) == r) {
            t.push_back(time[r] + 1e-6);
            for (auto& v : c)
                v.push_back(nan);
            ++next;
        }
    }
    time.swap(t);
    channels.swap(c);
}

bool NeomaFormat::handOver(const QString& file, const QStringList& names, std::vector<std::vector<double>>& channels,
                           const std::vector<double>& time, const QDateTime& start, const QDateTime& stop,
                           const QString& channelMachine, const QString& recordMachine,
                           const QList<QPair<QString, QString>>& pairs, const QList<Sample>& samples)
{
    const int points = int(time.size());
    std::vector<OstrelArray> arrays;
    arrays.reserve(channels.size());
    QHash<QString, OstrelArray*> hash;
    for (size_t k = 0; k < channels.size(); ++k) {
        arrays.emplace_back(channels[k]);
        std::vector<double>().swap(channels[k]);
        hash.insert(names.at(int(k)), &arrays.back());
    }
    const OstrelArray timeArray(time);

    DataManager* data = Session().data();
    if (!data->addRawDataToInputData(QFileInfo(file).baseName(), names, hash, &timeArray, start, stop, points,
                                     channelMachine, QList<float>(), pairs, QStringList()))
        return false;
    QStringList labels;
    for (const Sample& sample : samples) {
        data->appendSampleToSampleList(
            QSharedPointer<OstrelSampleMetaData>::create(sample.label, sample.start, sample.end, QDir(file)));
        labels << sample.label;
    }
    auto record =
        QSharedPointer<ImportedMassSpecFile>::create(start, stop, QDir(file), QDateTime::currentDateTime(), points, names);
    record->setListOfSamples(labels);
    record->setMachineName(recordMachine);
    data->appendFileToFileList(record);
    OvLog().informationWithOrigin(QStringLiteral("Loaded file \"%1\"").arg(file), QStringLiteral("Neoma importer"));
    for (const QString& name : names) {
        if (const auto channel = InstrumentImport::registeredChannel(name, channelMachine)) {
            channel->calculateDataBounds();
            channel->calculateTimeBounds();
        }
    }
    return true;
}

NeomaRun::NeomaRun(AbstractImporter* importer, QString signature, const QString& taskTitle,
                   std::function<void()> markFailed)
    : m_importer(importer), m_signature(std::move(signature)), m_markFailed(std::move(markFailed))
{
    emit m_importer->task(taskTitle);
    m_timer.start();
}

void NeomaRun::end(const QString& taskMessage)
{
    emit m_importer->progress(100);
    emit m_importer->message(taskMessage);
    emit m_importer->finished();
    OvLog().debug(QStringLiteral("%1 ended after %2 ms").arg(m_signature).arg(m_timer.elapsed()));
}

void NeomaRun::refuse(const QString& reason, const QString& taskMessage)
{
    // The file is named: a batch run's message says which of its files was refused.
    const QString file = m_importer->fileName();
    OvLog().errorWithOrigin(problemText() + QLatin1Char(' ') + reason
                                + (file.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(file)),
                            m_signature);
    m_markFailed();
    end(taskMessage);
}

void NeomaRun::unopened(const QString& logText)
{
    OvLog().error(logText);
    m_markFailed();
    end(QStringLiteral("Could not open file"));
}

void NeomaRun::run(const std::function<void()>& body)
{
    try {
        body();
    } catch (const NeomaFailure& failure) {
        refuse(failure.detailText, failure.taskMessage);
        return;
    } catch (const std::bad_alloc&) {
        refuse(QStringLiteral("Not enough memory to import it."),
               QStringLiteral("A problem occurred. Check messages."));
        return;
    } catch (const std::exception& e) {
        refuse(QString::fromUtf8(e.what()), QStringLiteral("A problem occurred. Check messages."));
        return;
    }
    end(QStringLiteral("Finished loading sample data"));
}
