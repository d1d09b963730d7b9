// Steps that can end having done nothing never pass: a QA/QC step without a module (none named, or
// its "Settings" misspelt so that the name is lost), an export without a format, an export online, a
// script export without code, an export whose groups the session does not have, and a Python scheme
// that makes no channel (the shipped template's body; one that returns without drs.finished()). Each
// ends with warnings or fails, saying why, on every road: the template file as --template runs it,
// from ostrel.pt, as the template page runs it, and (the scheme, the export) their own calls from a
// script and the scheme page's run. All on the hand-made session of the trace-element tests
// (tracefixture.h).

#include "roads.h"

#include "pythonschemes.h"
#include "tracefixture.h"

#include "hangguard.h"
#include "processingtemplate.h"
#include "ptaction.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace tracetest;
using roads::Outcome;

namespace {

// The shipped scheme template (src/ui-common/pythontemplates/PythonDRS.py) less its header lines, which
// the scheme folder's file gets anew: it reports its progress and makes nothing.
QString shippedTemplateBody()
{
    QFile file(ostreltest::sourceDir() + QStringLiteral("/src/ui-common/pythontemplates/PythonDRS.py"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    QStringList body;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')))
        if (!line.startsWith(QStringLiteral("#/"))) body << line;
    return body.join(QLatin1Char('\n'));
}

// Warns and returns without drs.finished().
const char* const kReturningBody = R"PY(
def runDRS():
    OvLog.warning("no isotope of interest found")
    return
)PY";

// The template page's road: the file read and run by the template engine; its steps' statuses and
// messages are what the page shows.
Outcome byPage(const QString& path)
{
    ProcessingTemplate t(Session().data());
    t.read(path);
    {
        ostreltest::HangGuard guard(60000, "template run");
        t.runAsync();
        t.waitForAsync(50000);
    }
    Outcome o;
    for (int i = 0; i < t.n_actions(); ++i) {
        const auto a = t.action(i);
        if (a->status() == PTAction::Failed) return {Outcome::Failed, a->statusMessage()};
        if (a->status() == PTAction::DoneWithWarnings) o = {Outcome::Warned, o.said + a->statusMessage()};
    }
    return o;
}

// data.exportFile from a script: raises, or returns (with a warning in the log when it left names out).
Outcome byExportFile(const QString& path, const QVariantMap& config)
{
    const LoggedProblems logged;
    const QString error = roads::python(
        QStringLiteral("import json\n"
                       "try:\n"
                       "    data.exportFile(%1, {'config': json.loads(%2)})\n"
                       "    road_kind, road_said = 'done', ''\n"
                       "except RuntimeError as e:\n"
                       "    road_kind, road_said = 'failed', str(e)\n")
            .arg(roads::jsonText({{"p", path}}) + QStringLiteral("['p']"),
                 roads::jsonText({{"j", roads::jsonText(config)}}) + QStringLiteral("['j']")));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    if (roads::pythonText("road_kind") == QLatin1String("failed")) return {Outcome::Failed, roads::pythonText("road_said")};
    if (!logged.messages().isEmpty()) return {Outcome::Warned, logged.messages().join(QLatin1Char('\n'))};
    return {};
}

struct Case
{
    const char* what;
    QJsonObject step;
    Outcome::Kind kind;
    // What every road says.
    QString named;
    // The scheme or export as its own call from a script, when it has one.
    std::function<Outcome()> script;
    // A file the step must not leave behind.
    QString unwritten;
    // The scheme as the scheme page runs it, when the step runs one.
    std::function<Outcome()> page = nullptr;
    // A step that may as well be refused when its template is read (its misspelt key named): what it
    // must never do is pass.
    bool refusalToo = false;
};

class StepsThatDoNothing : public PythonSchemeTest
{
protected:
    void build()
    {
        SetUp();
        buildHandSession();
        ostreltest::processEvents();
    }

    QJsonObject exportStep(const QJsonObject& settings) const
    {
        QJsonObject s{{"method", "File"}, {"exportpath", m_dir.filePath("results.csv")}, {"stats", true},
                      {"csv", true}, {"excel", false}, {"mean", true}};
        for (auto it = settings.constBegin(); it != settings.constEnd(); ++it) s.insert(it.key(), it.value());
        return QJsonObject{{"Name", "Export"}, {"Type", "Export"}, {"Settings", s}};
    }
};

} // namespace

TEST_F(StepsThatDoNothing, EndWithWarningsOrFailNamingWhyOnEveryRoad)
{
    addPythonScheme(QStringLiteral("Template Body"), shippedTemplateBody());
    addPythonScheme(QStringLiteral("Returning Scheme"), kReturningBody);
    const QString csv = m_dir.filePath("results.csv");
    const QString noChannel = QStringLiteral("made no channel");
    const Case cases[] = {
        {"a check without a module",
         {{"Name", "Check"}, {"Type", "QAQC"}, {"Settings", QJsonObject{{"ModuleString", ""}}}, {"Module settings", QJsonObject()}},
         Outcome::Warned, QStringLiteral("No QA/QC module is chosen"), nullptr, QString()},
        {"a check whose settings are misspelt",
         {{"Name", "Check"}, {"Type", "QAQC"}, {"Setting", QJsonObject{{"ModuleString", "RM Accuracy"}}}},
         Outcome::Warned, QStringLiteral("No QA/QC module is chosen"), nullptr, QString(), nullptr, true},
        {"an export without a format", exportStep({{"csv", false}, {"excel", false}}), Outcome::Failed,
         QStringLiteral("neither \"csv\" nor \"excel\" is set"), nullptr, csv},
        {"an export online", exportStep({{"method", "Ostrel Online"}}), Outcome::Failed,
         QStringLiteral("exports online are not available"), nullptr, csv},
        {"a script export without code", exportStep({{"method", "Script"}, {"pythonSource", "Code"}, {"pythonCode", ""}}),
         Outcome::Warned, QStringLiteral("\"pythonCode\" is empty"), nullptr, csv},
        {"an export of groups the session lacks", exportStep({{"groups", "Nope;Nada"}}), Outcome::Failed,
         QStringLiteral("the session has no selection groups \"Nope\", \"Nada\" (named in \"groups\")"),
         [csv] { return byExportFile(csv, {{"csv", true}, {"stats", true}, {"groups", "Nope;Nada"}}); }, csv},
        {"an export of channels the session lacks", exportStep({{"channels", "Zz99"}}), Outcome::Failed,
         QStringLiteral("the session has no channel \"Zz99\" (named in \"channels\")"),
         [csv] { return byExportFile(csv, {{"csv", true}, {"stats", true}, {"channels", "Zz99"}}); }, csv},
        {"the scheme template's body", roads::schemeStep(QStringLiteral("Template Body"), {}), Outcome::Warned, noChannel,
         [] { return roads::schemeByRun(QStringLiteral("Template Body"), {}); }, QString(),
         [] { return roads::schemeByPage(QStringLiteral("Template Body"), {}); }},
        {"a scheme returning without finished()", roads::schemeStep(QStringLiteral("Returning Scheme"), {}), Outcome::Warned,
         noChannel, [] { return roads::schemeByRun(QStringLiteral("Returning Scheme"), {}); }, QString(),
         [] { return roads::schemeByPage(QStringLiteral("Returning Scheme"), {}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = roads::writeTemplate(m_dir.filePath("step.tpl"), c.step);
        struct Road
        {
            const char* name;
            std::function<Outcome()> run;
        };
        QList<Road> roadsToTry{{"template", [&path] { return roads::byTemplate(path); }},
                               {"ostrel.pt", [&path] { return roads::byPt(path); }},
                               {"template page", [&path] { return byPage(path); }}};
        if (c.script) roadsToTry.append({"script", c.script});
        if (c.page) roadsToTry.append({"scheme page", c.page});
        for (const Road& road : roadsToTry) {
            SCOPED_TRACE(road.name);
            build();
            QFile::remove(csv);
            const Outcome o = road.run();
            if (c.refusalToo && o.kind == Outcome::Failed) {
                EXPECT_TRUE(o.said.contains(QStringLiteral("Setting"))) << o;
                continue;
            }
            EXPECT_EQ(o.kind, c.kind) << o;
            EXPECT_TRUE(o.said.contains(c.named)) << o << "\n  lacks: " << c.named.toStdString();
            if (!c.unwritten.isEmpty()) {
                EXPECT_FALSE(QFileInfo::exists(c.unwritten)) << "nothing is written";
            }
        }
    }
    // The Python scheme's own warning is among what its run() returns.
    build();
    const Outcome warned = roads::schemeByRun(QStringLiteral("Returning Scheme"), {});
    EXPECT_TRUE(warned.said.contains(QStringLiteral("no isotope of interest found"))) << warned;
}
