// The Templates page's Stop pressed at a random moment of a run on the thread pool: the page's thread
// walks the steps to stop them while the run's thread reads the same list and runs them, with the
// window between the two widened (racewindow). Every run ends, never with a crash, and each step is
// left Done or as the run left it (Ready when it never ran).
#include "editortest.h"

#include "page/templatewidget.h"
#include "processingtemplate.h"

#include "commonui/commonui.h"
#include "system/racewindow.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <random>

namespace {

QJsonObject step(const QString& name, const char* type, const QJsonObject& settings)
{
    return QJsonObject{{"Name", name}, {"Type", QLatin1String(type)}, {"Settings", settings}};
}

TEST(TemplatePageStop, StopAtAnyMomentOfAThreadedRunEndsItWithoutACrash)
{
    tpltest::findPluginsOnce();
    tpltest::DialogScript dialogs;
    QSettings().setValue("Multithreading/ProcessingTemplate", true);
    racewindow::setWidest(300);
    QTemporaryDir dir;
    QJsonArray steps;
    for (int i = 0; i < 3; ++i) {
        steps.append(step(QStringLiteral("Reduce %1").arg(i), "RunDRS", {{"DRSString", "Scheme A"}, {"DRS settings", QJsonObject()}}));
        steps.append(step(QStringLiteral("Log %1").arg(i), "SaveLog", {{"SaveFilePath", dir.filePath(QStringLiteral("log%1").arg(i))},
                                                                       {"saveCSVFile", true}}));
    }
    QFile file(dir.filePath("run.tpl"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(QJsonObject{{"Actions", steps}}).toJson());
    file.close();

    {
        TemplateWidget page;
        page.show();
        page.loadTemplate(file.fileName());
        ProcessingTemplate* t = page.processingTemplate();
        ASSERT_EQ(t->n_actions(), 6);
        auto* run = page.findChild<QToolButton*>("RunButton");
        ASSERT_NE(run, nullptr);
        std::minstd_rand random(std::random_device{}());
        // A run of the six steps takes a few milliseconds here; the delays reach past its end.
        std::uniform_int_distribution<int> delayUs(0, 8000);
        const int trials = qEnvironmentVariableIntValue("OSTREL_STOP_TRIALS") > 0 ? qEnvironmentVariableIntValue("OSTREL_STOP_TRIALS") : 300;
        int stopped = 0;
        for (int n = 0; n < trials; ++n) {
            SCOPED_TRACE(n);
            run->click();
            QElapsedTimer clock;
            clock.start();
            const qint64 delay = delayUs(random);
            while (clock.nsecsElapsed() / 1000 < delay) QCoreApplication::processEvents();
            if (t->isRunning()) {
                run->click();
                ++stopped;
            }
            ASSERT_TRUE(t->waitForAsync(30000));
            ASSERT_TRUE(ostreltest::waitFor([t] { return !t->isRunning(); }, 30000));
            for (int i = 0; i < t->n_actions(); ++i) {
                const PTAction::Status s = t->action(i)->status();
                EXPECT_TRUE(s == PTAction::Done || s == PTAction::Ready) << t->action(i)->name().toStdString() << " " << int(s);
            }
            EXPECT_EQ(run->text(), "Run");
        }
        EXPECT_GT(stopped, 0);
    }
    racewindow::setWidest(0);
    QSettings().remove("Multithreading/ProcessingTemplate");
    CUI().undoStack()->clear();
}

} // namespace
