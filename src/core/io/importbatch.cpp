#include "io/importbatch.h"

#include "datamanager/datamanager.h"
#include "importer/abstractimporter.h"
#include "io/importahead.h"
#include "io/importfinish.h"
#include "io/importoutcome.h"
#include "io/importsettings.h"
#include "log/log.h"
#include "plugins/pluginmanager.h"
#include "sessionmanager.h"

#include <cmath>
#include <memory>

namespace {

// Ends the data manager's batch and the session's task however the run ends.
struct BatchScope {
    DataManager* data;
    QObject* task;
    ~BatchScope()
    {
        data->endIngestionBatch();
        Session().clearTask(task);
    }
};

} // namespace

ImportBatch::ImportBatch(QObject* parent) : QObject(parent) {}

QString ImportBatch::acceptingImporter(const QString& file)
{
    for (const QString& name : Plugins().importerMetaData().keys()) {
        std::unique_ptr<AbstractImporter> candidate;
        try {
            candidate.reset(Plugins().createImporter(name));
        } catch (const std::exception&) {
            continue;
        }
        if (!candidate)
            continue;
        candidate->setFileName(file);
        if (candidate->correctFormat())
            return name;
    }
    return QString();
}

QList<ImportBatch::FileResult> ImportBatch::run(const QStringList& files, const QString& importer)
{
    QList<FileResult> results;
    DataManager* data = Session().data();
    setProperty("task_title", tr("Importing %n file(s)", nullptr, int(files.size())));
    Session().registerTask(this);
    data->beginIngestionBatch();
    bool anyImported = false;
    {
        BatchScope scope{data, this};
        // The importers read their settings through one object for the whole batch.
        const ImportSettings::Scope settingsScope;
        // Progress in whole percents: thousands of files would otherwise send tens of thousands.
        int shown = -1;
        auto report = [&](double percent) {
            const int whole = int(std::floor(percent));
            if (whole == shown)
                return;
            shown = whole;
            emit progress(whole);
            Session().updateTaskProgress(whole, this);
        };
        report(0);
        const int count = int(files.size());
        // The importer of each file is chosen and made a few files ahead of its turn.
        ImportAhead ahead(
            files,
            [&importer](const QString& file) {
                ImportAhead::Choice choice;
                choice.importer = importer.isEmpty() ? acceptingImporter(file) : importer;
                if (choice.importer.isEmpty())
                    return choice;
                try {
                    choice.instance.reset(Plugins().createImporter(choice.importer));
                } catch (const std::exception& e) {
                    choice.failure = QString::fromUtf8(e.what());
                }
                if (choice.instance)
                    choice.instance->setFileName(file);
                return choice;
            },
            m_parseThreads);
        for (int i = 0; i < count; ++i) {
            FileResult result;
            result.file = files.at(i);
            const unsigned long logBefore = OvLog().messageCount();
            ImportAhead::Choice& choice = ahead.choice(i);
            result.importer = choice.importer;
            if (!choice.failure.isEmpty())
                result.problems << choice.failure;
            AbstractImporter* imp = choice.instance.get();
            if (imp) {
                const ImportOutcome outcome(data);
                connect(imp, &AbstractImporter::progress, this,
                        [&](double p) { report((i + std::clamp(p, 0.0, 100.0) / 100.0) * 100.0 / count); });
                // Handed over on this thread, one after another: the batch joins them at its end.
                ahead.importData(i);
                disconnect(imp, &AbstractImporter::progress, this, nullptr);
                // Judged by the importer's own outcome: an XRF map or a script's channels count as
                // imported without a file record.
                result.imported = outcome.imported(imp);
            } else if (result.importer.isEmpty()) {
                result.problems << tr("No importer accepts the file %1.").arg(result.file);
            } else if (result.problems.isEmpty()) {
                result.problems << tr("There is no importer %1 for the file %2.").arg(result.importer, result.file);
            }
            for (unsigned long k = logBefore; k < OvLog().messageCount(); ++k) {
                const auto entry = OvLog().entryAt(k);
                if (entry && (entry->type() == LogEntry::Error || entry->type() == LogEntry::Warning))
                    result.problems << entry->message();
            }
            // An importer that neither failed nor added anything would otherwise be refused unexplained.
            if (imp && !result.imported && result.problems.isEmpty())
                result.problems
                    << tr("The importer %1 read nothing from %2.").arg(result.importer, result.file);
            anyImported = anyImported || result.imported;
            report((i + 1) * 100.0 / count);
            results << result;
        }
    }
    // As the import action does after the last importer of a chain, once for the whole batch.
    if (anyImported)
        importfinish::finish(*data);
    emit progress(100);
    return results;
}
