// A scheme's or QA/QC module's run from a script that fails raises, naming what failed and why; a
// run that succeeds raises nothing, whatever the run before it did.

#include "pythontestutil.h"

#include "datareductionscheme/datareductionscheme.h"
#include "log/log.h"
#include "python/pyinterfaces/drspyinterface.h"
#include "python/pyinterfaces/qaqcpyinterface.h"
#include "qaqc/qaqcmodule.h"

#include <functional>
#include <stdexcept>

namespace {

// A scheme whose run is given by the test.
class ScriptedScheme : public DataReductionScheme
{
public:
    explicit ScriptedScheme(std::function<void(ScriptedScheme&)> body)
        : DataReductionScheme(QStringLiteral("Baseline Subtract")), m_body(std::move(body))
    {
    }
    QWidget* settingsWidget() override { return nullptr; }
    QWidget* PTsettingsWidget() override { return nullptr; }
    void runDRS() override { m_body(*this); }

    // As the shipped schemes end a run that threw: the flag cleared, the error reported.
    void endWith(const char* error)
    {
        setFinishedSuccessfully(false);
        checkExceptions(std::make_exception_ptr(std::runtime_error(error)));
    }

private:
    std::function<void(ScriptedScheme&)> m_body;
};

// A module whose run ends with the status and message the test gives.
class ScriptedModule : public QAQCModule
{
public:
    ScriptedModule(Status status, MessageLevel level, QString text) : m_end(status), m_level(level), m_text(std::move(text)) {}
    QWidget* settingsWidget() override { return nullptr; }
    QString name() override { return QStringLiteral("Secondary Check"); }
    void updateReport() override {}
    void run() override
    {
        clearMessages();
        if (!m_text.isEmpty()) {
            QAQCMessage m;
            m.text = m_text;
            m.level = m_level;
            m_messages << m;
        }
        m_status = m_end;
    }

private:
    Status m_end;
    MessageLevel m_level;
    QString m_text;
};

} // namespace

TEST_F(PythonTest, AFailedRunFromAScriptRaisesNamingWhatFailedAndWhy)
{
    struct Case
    {
        const char* what;
        std::function<QObject*()> make;
        const char* error; // empty: the run raises nothing
    };
    const Case cases[] = {
        {"a scheme whose run threw",
         [] {
             return new DRSPyInterface(new ScriptedScheme([](ScriptedScheme& s) {
                 s.endWith("Could not get time series data for the specified index channel: TotalBeam");
             }));
         },
         "The scheme \"Baseline Subtract\" failed: Could not get time series data for the specified index channel: "
         "TotalBeam"},
        {"a scheme that logged why it gave up",
         [] {
             return new DRSPyInterface(new ScriptedScheme([](ScriptedScheme& s) {
                 OvLog().error(QStringLiteral("There was an error in your python script: NameError"));
                 s.setFinishedSuccessfully(false);
             }));
         },
         "The scheme \"Baseline Subtract\" failed: There was an error in your python script: NameError"},
        {"a scheme that said nothing",
         [] { return new DRSPyInterface(new ScriptedScheme([](ScriptedScheme& s) { s.setFinishedSuccessfully(false); })); },
         "The scheme \"Baseline Subtract\" failed: the scheme gave no reason"},
        {"a scheme that ran", [] { return new DRSPyInterface(new ScriptedScheme([](ScriptedScheme&) {})); }, ""},
        {"a module that could not check",
         [] {
             return new QAQCPyInterface(new ScriptedModule(QAQCModule::Error, QAQCModule::ErrorMessage,
                                                           QStringLiteral("no output channels were available")));
         },
         "The QA/QC module \"Secondary Check\" failed: no output channels were available"},
        {"a module that failed without a word",
         [] { return new QAQCPyInterface(new ScriptedModule(QAQCModule::Error, QAQCModule::ErrorMessage, QString())); },
         "The QA/QC module \"Secondary Check\" failed: the module gave no reason"},
        // Findings are the check's result, not a failure of the run: status() and messages() tell them.
        {"a module with alerts",
         [] {
             return new QAQCPyInterface(new ScriptedModule(QAQCModule::SuccessWithAlerts, QAQCModule::AlertMessage,
                                                           QStringLiteral("Mg24_ppm was off")));
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QObject* wrapper = c.make();
        OstrelPyObject m = OvPy().createUniqueModule();
        m.addObject(QStringLiteral("w"), wrapper);
        OvPy().evalString(QStringLiteral("caught = None\n"
                                         "try:\n"
                                         "    w.run()\n"
                                         "except RuntimeError as e:\n"
                                         "    caught = str(e)\n"
                                         "again = None\n"
                                         "try:\n"
                                         "    w.run()\n"
                                         "except RuntimeError as e:\n"
                                         "    again = str(e)\n"),
                          m, 257);
        ASSERT_FALSE(OvPy().hasError());
        const QVariant caught = m.evalScript(QStringLiteral("caught"), 258);
        if (*c.error) {
            EXPECT_EQ(caught.toString(), QString::fromUtf8(c.error));
            // A second run is judged on its own, and fails the same way.
            EXPECT_EQ(m.evalScript(QStringLiteral("again"), 258).toString(), QString::fromUtf8(c.error));
        } else {
            EXPECT_TRUE(m.evalScript(QStringLiteral("caught is None and again is None"), 258).toBool())
                << caught.toString().toStdString();
        }
        delete wrapper;
    }
}

TEST_F(PythonTest, ASchemeThatRunsAfterAFailedRunRaisesNothing)
{
    int runs = 0;
    auto* wrapper = new DRSPyInterface(new ScriptedScheme([&runs](ScriptedScheme& s) {
        if (++runs == 1) s.endWith("no index channel");
    }));
    OstrelPyObject m = OvPy().createUniqueModule();
    m.addObject(QStringLiteral("w"), wrapper);
    OvPy().evalString(QStringLiteral("try:\n"
                                     "    w.run()\n"
                                     "except RuntimeError as e:\n"
                                     "    first = str(e)\n"
                                     "w.run()\n"),
                      m, 257);
    EXPECT_FALSE(OvPy().hasError());
    EXPECT_EQ(m.evalScript(QStringLiteral("first"), 258).toString(), "The scheme \"Baseline Subtract\" failed: no index channel");
    EXPECT_EQ(runs, 2);
    delete wrapper;
}
