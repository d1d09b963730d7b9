// The stage a U-Pb settings widget starts after the down-hole fit review, through the widgets' shared
// base: a stage that runs keeps the controls disabled (the widget gives them back when the scheme
// finishes); a stage the scheme's run gives up on by throwing gives them back at once and logs why.

#include "settings/downholesettingswidget.h"

#include "datareductionscheme/datareductionscheme.h"
#include "log/log.h"
#include "sessionmanager.h"
#include "testenv.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

class StandInScheme : public DataReductionScheme
{
public:
    StandInScheme() : DataReductionScheme(QStringLiteral("Stand-in")) {}
    QWidget* settingsWidget() override { return nullptr; }
    QWidget* PTsettingsWidget() override { return nullptr; }
    void runDRS() override {}
};

// Records every change of the controls' state.
class StandInWidget : public DownholeSettingsWidget
{
public:
    using DownholeSettingsWidget::startFollowingStage;
    QList<bool> enabledChanges;

protected:
    DataReductionScheme* editedScheme() const override { return nullptr; }
    void setStageControlsEnabled(bool enabled) override { enabledChanges << enabled; }
};

QStringList loggedErrors()
{
    QStringList errors;
    for (const QSharedPointer<LogEntry>& e : OvLog().entries())
        if (e->type() == LogEntry::Error) errors << e->message();
    return errors;
}

} // namespace

TEST(FollowingStage, RunningAndRefusedStagesLeaveTheControlsAsTheyShould)
{
    struct Case
    {
        const char* name;
        bool throws;
        QList<bool> enabledChanges;
        bool stillRunning;
        QStringList errors;
    };
    const Case cases[] = {
        {"runs", false, {false}, true, {}},
        {"throws", true, {false, true}, false, {"The Stand-in DRS could not continue: no reference group"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stage two runs on the calling thread, so a throw reaches the widget's call.
        QSettings().setValue("Multithreading/DRS", false);
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        OvLog().clear();
        StandInScheme scheme;
        StandInWidget widget;
        bool ran = false;
        widget.startFollowingStage(&scheme, [&] {
            ran = true;
            if (c.throws) throw std::runtime_error("no reference group");
        });
        EXPECT_TRUE(ran);
        EXPECT_EQ(widget.enabledChanges, c.enabledChanges);
        EXPECT_EQ(widget.stageRunning(), c.stillRunning);
        EXPECT_EQ(loggedErrors(), c.errors);
    }
}
