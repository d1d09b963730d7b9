#include "testexperiment.h"

#include "commonui/commonui.h"
#include "datamanager/datamanager.h"
#include "filedialogs.h"
#include "plugins/pluginmanager.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "sessionmanager.h"
#include "testenv.h"

#include <QApplication>
#include <QFileDialog>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>

// The desktop's Session › "Import ostrel 3 Experiment" runs CommonUI::importExperiment: a file dialog
// for "*.pxp", then the importer on each chosen file.
TEST(ExperimentAction, ChosenExperimentIsImportedThroughThePluginManager)
{
    Plugins().findPlugins();
    ASSERT_TRUE(Session().newSession());
    ostreltest::processEvents();
    QTemporaryDir dir;
    const QString path = dir.filePath("session.pxp");
    {
        const std::string bytes = pxp::contents(experiment());
        std::ofstream out(path.toStdString(), std::ios::binary);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }
    bool answered = false;
    auto* timer = new QTimer();
    QObject::connect(timer, &QTimer::timeout, [&]() {
        if (auto* fd = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            timer->stop();
            answered = true;
            ostreltest::typeIntoFileDialog(fd, path);
            QMetaObject::invokeMethod(fd, "accept", Qt::QueuedConnection);
        }
    });
    timer->start(20);
    CommonUI::importExperiment();
    delete timer;
    EXPECT_TRUE(answered);
    EXPECT_TRUE(ostreltest::waitFor([] { return Session().data()->timeSeriesExists("U238"); }, 10000));
    EXPECT_TRUE(Session().data()->timeSeriesExists("Pb206"));
    EXPECT_TRUE(Session().data()->selectionGroup("Zircons"));
    ostreltest::processEvents();
}
