// A U-Pb settings page whose scheme is deleted while the page stays open: its fit controls no longer
// reach the scheme's records.

#include "upbgeochronology.h"
#include "upbsettingswidget.h"

#include "sessionmanager.h"
#include "testenv.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QSettings>

#include <gtest/gtest.h>

#include <memory>

TEST(UPbOrphanedSettingsPage, FitControlsChangedAfterTheSchemeIsGoneTouchNothing)
{
    QSettings().clear();
    ASSERT_TRUE(Session().newSession());
    ostreltest::processEvents();
    auto scheme = std::make_unique<UPbGeochronology>();
    auto widget = std::make_unique<UPbSettingsWidget>(scheme.get());
    scheme.reset();
    ostreltest::processEvents();

    auto* automatic = widget->findChild<QCheckBox*>(QStringLiteral("automaticCheckBox"));
    auto* startTrim = widget->findChild<QDoubleSpinBox*>(QStringLiteral("startTrimSpinBox"));
    auto* endTrim = widget->findChild<QDoubleSpinBox*>(QStringLiteral("endTrimSpinBox"));
    auto* param = widget->findChild<QDoubleSpinBox*>(QStringLiteral("param1Value"));
    ASSERT_TRUE(automatic && startTrim && endTrim && param);
    // Each would write into the records of the deleted scheme.
    automatic->click();
    param->setValue(2.5);
    startTrim->setValue(1.5);
    endTrim->setValue(2.5);
    EXPECT_FALSE(automatic->isChecked());
    EXPECT_DOUBLE_EQ(startTrim->value(), 1.5);
}
