#pragma once

// What the export page's tests share: a small session (three groups of the three kinds, input
// channels of two instruments, an output channel), answers to the page's dialogs, and the page's
// children by name.

#include "filedialogs.h"
#include "readback.h"
#include "testenv.h"
#include "uitesthelpers.h"

#include "datamanager/datamanager.h"
#include "delegates/itemdelegates.h"
#include "plugins/pluginmanager.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "sessionmanager.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace exporttest {

// Runs the action on the next visible top-level widget of type T the test has not answered yet.
template <typename T>
void onNext(std::function<void(T*)> action, int timeoutMs = 20000)
{
    uitest::onNextModal(
        [action](QWidget* w) {
            if (auto* t = qobject_cast<T*>(w)) {
                action(t);
                return;
            }
            ADD_FAILURE() << "expected a " << T::staticMetaObject.className() << ", got "
                          << w->metaObject()->className();
            QMetaObject::invokeMethod(w, "close", Qt::QueuedConnection);
        },
        timeoutMs);
}

// Pictures of the widget in the dark and the light theme, laid out again after each change.
inline void screenshots(QWidget* widget, const QString& name)
{
    for (const char* theme : {"dark", "light"}) {
        uitest::applyTheme(QLatin1String(theme));
        ostreltest::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        uitest::saveScreenshot(widget, name + QLatin1Char('_') + QLatin1String(theme));
    }
}

// The next file dialog answers the path, or is cancelled for an empty one; `then` runs before it
// closes, to answer what follows it.
inline void answerFileDialog(const QString& path, std::function<void()> then = {})
{
    onNext<QFileDialog>([path, then](QFileDialog* dialog) {
        if (then) then();
        if (path.isEmpty()) {
            QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
            return;
        }
        ostreltest::typeIntoFileDialog(dialog, path);
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
}

// What a message box said; it is closed with its default answer.
struct Said
{
    QString title;
    QString text;
};
inline std::shared_ptr<Said> answerMessage()
{
    auto said = std::make_shared<Said>();
    onNext<QMessageBox>([said](QMessageBox* box) {
        said->title = box->windowTitle();
        said->text = box->text();
        QMetaObject::invokeMethod(box, "accept", Qt::QueuedConnection);
    });
    return said;
}

// Session: channels Ca43 and Sr88 (instrument "A", constant 100 and 2.5), Mg24 (instrument "B"),
// Ba137 (no instrument name), the output channel Ca43_ppm (instrument "C"); groups "Base"
// (baseline), "RM_A" (reference material), "A" and "Zircon" (samples).
class SessionFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { Plugins().findPlugins(); }

    void SetUp() override
    {
        QSettings().clear();
        QSettings().setValue(QStringLiteral("PythonEnabled"), true);
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        buildSession();
    }

    void TearDown() override { ostreltest::processEvents(); }

    void buildSession()
    {
        DataManager* data = Session().data();
        index = QSharedPointer<OstrelArray>::create(arma::regspace<OstrelArray>(0, 59) + 1.5e9);
        data->setIndexTime(index);
        struct C
        {
            const char* name;
            TimeSeriesData::TimeSeriesType type;
            const char* machine;
            double level;
        };
        const C channels[] = {{"Ca43", TimeSeriesData::tsInput, "A", 100.0},
                              {"Sr88", TimeSeriesData::tsInput, "A", 2.5},
                              {"Mg24", TimeSeriesData::tsInput, "B", 7.0},
                              {"Ba137", TimeSeriesData::tsInput, "", 1.0},
                              {"Ca43_ppm", TimeSeriesData::tsOutput, "C", 50.0}};
        for (const C& c : channels) {
            auto ch = QSharedPointer<TimeSeriesData>::create(
                QLatin1String(c.name), c.type, index, QSharedPointer<OstrelArray>::create(60, arma::fill::value(c.level)));
            ch->setMachineName(QLatin1String(c.machine));
            data->registerTimeSeries(c.type, ch, true);
        }
        const auto group = [data](const char* name, SelectionGroup::SelectionGroupType type) {
            return data->createSelectionGroup(QLatin1String(name), type);
        };
        base = group("Base", SelectionGroup::sgBaseline);
        rm = group("RM_A", SelectionGroup::sgReferenceMaterial);
        a = group("A", SelectionGroup::sgSample);
        zircon = group("Zircon", SelectionGroup::sgSample);
        add(base, "B1", 0, 5);
        add(rm, "R1", 6, 15);
        add(a, "A1", 16, 25);
        add(zircon, "Z1", 30, 40);
        add(zircon, "Z2", 42, 55);
        ostreltest::processEvents();
    }

    QSharedPointer<Selection> add(const QSharedPointer<SelectionGroup>& g, const char* name, int first, int last)
    {
        auto s = QSharedPointer<Selection>::create(g, 1.5e9 + first, 1.5e9 + last);
        s->setName(QLatin1String(name));
        g->addSelection(s);
        return s;
    }

    QString path(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }

    QSharedPointer<OstrelArray> index;
    QSharedPointer<SelectionGroup> base, rm, a, zircon;
    QTemporaryDir dir;
};

} // namespace exporttest
