// The Templates page's editors at size: reading a 200-step template whose 20 export steps carry
// code editors (against parsing the file alone), 50 drops in a 200-row list, one data change
// reaching 30 move, internal-standard and link editors over 500 channels and 100 groups, and a
// keystroke in a 5,000-line export script (38 keys per report).
#include "editors/ptwidgeteditors.h"
#include "page/processingtemplatelistmodel.h"
#include "processingtemplate.h"

#include "datamanager/datamanager.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "sessionmanager.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListView>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextCursor>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Resident memory of the process in kB (VmRSS of /proc/self/status).
double residentKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    // Zero stands for an unreadable status file or a missing line, so where /proc is absent the
    // growth between two readings is 0 as well.
    if (!f.open(QIODevice::ReadOnly)) return 0;
    // The six characters of the label go first, then the padding and the unit: "VmRSS:   51200 kB"
    // gives 51200.
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toDouble();
    return 0;
}

QString script(int lines)
{
    QString code;
    for (int i = 0; i < lines; ++i) code += QStringLiteral("value_%1 = data.result('Zircon', 'U238').mean() * %1\n").arg(i);
    return code;
}

// 200 steps: every tenth an export with a script, the others small steps of five kinds.
QString bigTemplate(QTemporaryDir& dir)
{
    // Multiples of ten become exports below, so i % 5 picks Pause only for 5, 15, 25 and so on: 20
    // pauses, 40 steps of each other kind and 20 exports make the 200.
    const char* kinds[] = {"Pause", "SaveLog", "LinkSelections", "Database", "SaveSession"};
    QJsonArray actions;
    const QString code = script(200);
    for (int i = 0; i < 200; ++i) {
        QJsonObject a{{"Name", QStringLiteral("Step %1").arg(i)}};
        if (i % 10 == 0) {
            a.insert("Type", "Export");
            a.insert("Settings", QJsonObject{{"method", "Script"}, {"pythonSource", "Code"}, {"pythonCode", code}});
        } else {
            a.insert("Type", kinds[i % 5]);
            a.insert("Settings", QJsonObject{});
        }
        actions.append(a);
    }
    const QString path = dir.filePath("big.tpl");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(QJsonDocument(QJsonObject{{"Actions", actions}}).toJson());
    // The QFile closes as the function returns, which flushes the text; the path is good only
    // while the caller's QTemporaryDir lives.
    return path;
}

void BM_ReadTemplateWithEditors(benchmark::State& state)
{
    PTWidgetEditors::install();
    QTemporaryDir dir;
    const QString path = bigTemplate(dir);
    double grown = 0;
    for (auto _ : state) {
        const double before = residentKb();
        auto t = std::make_unique<ProcessingTemplate>(Session().data());
        t->read(path);
        benchmark::DoNotOptimize(t->n_actions());
        // Read while t is still alive, so the growth covers what the loaded template holds. The
        // last iteration's figure is reported; memory the allocator kept from an earlier one can
        // make it smaller.
        grown = residentKb() - before;
        state.PauseTiming();
        t.reset();
        state.ResumeTiming();
    }
    state.counters["rss_growth_kB"] = grown;
}
BENCHMARK(BM_ReadTemplateWithEditors)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ParseTemplateOnly(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = bigTemplate(dir);
    double grown = 0;
    for (auto _ : state) {
        const double before = residentKb();
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
        // The document is still in scope at the second reading below, so this growth too counts
        // live data.
        benchmark::DoNotOptimize(doc.object().size());
        grown = residentKb() - before;
    }
    state.counters["rss_growth_kB"] = grown;
}
BENCHMARK(BM_ParseTemplateOnly)->Unit(benchmark::kMillisecond);

void BM_FiftyDropsIn200Rows(benchmark::State& state)
{
    PTWidgetEditors::install();
    ProcessingTemplate t(Session().data());
    for (int i = 0; i < 200; ++i) t.appendAction(ProcessingTemplate::createAction(PTAction::Pause, QString::number(i)));
    ProcessingTemplateListModel model(&t, nullptr);
    QListView view;
    view.setModel(&model);
    view.resize(250, 800);
    view.show();
    for (auto _ : state) {
        for (int i = 0; i < 50; ++i) {
            // 37 shares no factor with 200, so the 50 source rows differ; the target runs from 0
            // to 200 because a drop may also land behind the last row. The first drops are 0 to 0,
            // 37 to 91 and 74 to 182, counted in the list as the earlier drops left it.
            const int source = (i * 37) % 200;
            std::unique_ptr<QMimeData> data(model.mimeData({model.index(source, 0)}));
            model.dropMimeData(data.get(), Qt::MoveAction, (i * 91) % 201, 0, QModelIndex());
        }
    }
}
BENCHMARK(BM_FiftyDropsIn200Rows)->Unit(benchmark::kMillisecond);

void BM_DataChangeReachesThirtyEditors(benchmark::State& state)
{
    PTWidgetEditors::install();
    DataManager* dm = Session().data();
    auto time = QSharedPointer<OstrelArray>::create(arma::linspace<arma::vec>(0, 10, 100));
    for (int i = 0; i < 500; ++i)
        dm->registerTimeSeries(TimeSeriesData::tsInput,
                               QSharedPointer<TimeSeriesData>::create(QStringLiteral("Ch%1").arg(i), TimeSeriesData::tsInput,
                                                                      time, QSharedPointer<OstrelArray>::create(100, arma::fill::ones)),
                               true);
    // The library may call this function several times to settle the iteration count while the
    // session lives on, so groups left by an earlier call are skipped.
    const QStringList existing = dm->selectionGroupNames();
    for (int i = 0; i < 100; ++i)
        if (!existing.contains(QStringLiteral("Group %1").arg(i)))
            dm->createSelectionGroup(QStringLiteral("Group %1").arg(i), SelectionGroup::sgSample);
    QList<QSharedPointer<PTAction>> steps;
    for (int i = 0; i < 10; ++i)
        for (int type : {PTAction::MoveSelections, PTAction::LoadISValues, PTAction::LinkSelections})
            steps << ProcessingTemplate::createAction(type, "step");
    for (auto _ : state) {
        // The signals are emitted by hand with the data unchanged, so the time is that of the
        // slots they call directly.
        emit dm->dataChanged();
        emit dm->selectionGroupsChanged();
    }
}
BENCHMARK(BM_DataChangeReachesThirtyEditors)->Unit(benchmark::kMillisecond);

void BM_KeystrokeInAFiveThousandLineScript(benchmark::State& state)
{
    PTWidgetEditors::install();
    const QSharedPointer<PTAction> step = ProcessingTemplate::createAction(PTAction::Export, "export");
    step->setSettings({{"method", "Script"}, {"pythonSource", "Code"}, {"pythonCode", script(5000)}});
    auto* code = step->settingsWidget()->findChild<QPlainTextEdit*>("scriptTextEdit");
    QTextCursor cursor(code->document());
    cursor.movePosition(QTextCursor::End);
    for (auto _ : state) {
        cursor.insertText(QStringLiteral("x"));
        benchmark::DoNotOptimize(step->settings().size());
    }
}
BENCHMARK(BM_KeystrokeInAFiveThousandLineScript)->Unit(benchmark::kMillisecond);

} // namespace
