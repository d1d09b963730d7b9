// The first main window and later ones, rebuilding the UI plug-in elements of three main windows
// from 20 plug-ins, and one keystroke of the preferences search.
#include "commonui/commonui.h"
#include "ostrelwindow.h"
#include "plugins/uiplugin.h"
#include "preferenceswindow.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Every third plug-in a page, every third a dock, the rest a menu entry under Tools > Bench.
class BenchTool : public UIPlugin
{
public:
    explicit BenchTool(int i)
        : m_i(i)
    {
    }
    UIElements createUIElements() override
    {
        UIElements e;
        const QString name = QStringLiteral("Tool %1").arg(m_i);
        e.action = new QAction(name);
        appendObject(e.action);
        if (m_i % 3 == 0) {
            e.widget = new QLabel(name);
            appendObject(e.widget);
        } else if (m_i % 3 == 1) {
            e.dock = new QDockWidget(name);
            e.dock->setObjectName(QStringLiteral("dock%1").arg(m_i));
            appendObject(e.dock);
        } else {
            e.menuPath = QStringList{QStringLiteral("Tools"), QStringLiteral("Bench")};
        }
        return e;
    }

private:
    int m_i;
};

// The first main window of the process (pages, side bar, menus, icon, theme), built and shown; then
// later windows, warm. Registered first so that it is the process's first window.
void showMainWindow()
{
    OstrelWindow window;
    window.show();
    QApplication::processEvents();
    benchmark::DoNotOptimize(&window);
}

void BM_FirstMainWindow(benchmark::State& state)
{
    for (auto _ : state) showMainWindow();
}
BENCHMARK(BM_FirstMainWindow)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_LaterMainWindow(benchmark::State& state)
{
    for (auto _ : state) showMainWindow();
}
BENCHMARK(BM_LaterMainWindow)->Unit(benchmark::kMillisecond);

void BM_RefreshTwentyPluginsInThreeWindows(benchmark::State& state)
{
    std::vector<std::unique_ptr<OstrelWindow>> windows;
    for (int i = 0; i < 3; ++i) {
        windows.push_back(std::make_unique<OstrelWindow>());
        CUI().appendWindow(windows.back().get());
    }
    std::vector<std::unique_ptr<BenchTool>> tools;
    QMap<QString, UIPlugin*> instances;
    for (int i = 0; i < 20; ++i) {
        tools.push_back(std::make_unique<BenchTool>(i));
        instances.insert(QStringLiteral("tool%1").arg(i, 2, 10, QLatin1Char('0')), tools.back().get());
    }
    const QStringList enabled = instances.keys();
    for (auto _ : state) {
        windows[0]->rebuildPluginElements(enabled, instances);
        QApplication::processEvents();
    }
    for (const auto& tool : tools)
        tool->uninstallUIHooks();
    CUI().removeAllWindows();
}
BENCHMARK(BM_RefreshTwentyPluginsInThreeWindows)->Unit(benchmark::kMillisecond);

void BM_PreferencesSearchKeystroke(benchmark::State& state)
{
    OstrelPreferences window;
    window.show();
    QApplication::processEvents();
    int i = 0;
    for (auto _ : state) {
        // Alternates between a text that matches two pages and one that matches none.
        window.filterLineEdit()->setText((i++ % 2) ? QStringLiteral("baseline") : QStringLiteral("zzz"));
    }
}
BENCHMARK(BM_PreferencesSearchKeystroke)->Unit(benchmark::kMillisecond);

void BM_OpenPreferences(benchmark::State& state)
{
    for (auto _ : state) {
        OstrelPreferences window;
        benchmark::DoNotOptimize(&window);
    }
}
BENCHMARK(BM_OpenPreferences)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/ostrel-bench-XXXXXX"));
    const QByteArray h = home.path().toLocal8Bit();
    setenv("HOME", h.constData(), 1);
    setenv("XDG_CONFIG_HOME", (h + "/.config").constData(), 1);
    setenv("XDG_DATA_HOME", (h + "/.local/share").constData(), 1);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("ostrel-software"));
    QCoreApplication::setApplicationName(QStringLiteral("ostrel4-bench"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home.path() + QStringLiteral("/.config"));
    QApplication app(argc, argv);
    CUI();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
