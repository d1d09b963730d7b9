/*
 * Registers two modules in reverse name order and checks that the list model takes them up after
 * its queued reset, sorted by name, with the metadata behind each row.
 */
#include "modeltesting.h"

#include "models/qaqcmodulemodel.h"
#include "plugins/pluginmanager.h"
#include "plugins/pluginmetadata.h"

namespace {

TEST(QAQCModules, ListsTheEnabledModulesInNameOrder)
{
    QAQCModuleModel model;
    modeltest::CheckedModel checked(&model);
    // Counted first because other modules may already be registered; the test relies on the
    // difference of two.
    const int before = model.rowCount();
    using OstrelPlugin::PluginMetaData;
    Plugins().registerPythonPlugin(PluginMetaData(OstrelPlugin::QAQC, "zz check", "Checks", "1.0", "A. Author", "", "",
                                                  "/opt/py/host.so", "/opt/py/zz.py", true, false, true));
    Plugins().registerPythonPlugin(PluginMetaData(OstrelPlugin::QAQC, "aa check", "Checks", "1.0", "A. Author", "", "",
                                                  "/opt/py/host.so", "/opt/py/aa.py", true, false, true));
    ostreltest::processEvents(); // the reset is queued
    ASSERT_EQ(model.rowCount(), before + 2);
    QStringList names;
    for (int r = 0; r < model.rowCount(); ++r) names << model.index(r).data().toString();
    EXPECT_LT(names.indexOf("aa check"), names.indexOf("zz check"));
    const QModelIndex aa = model.index(names.indexOf("aa check"));
    EXPECT_EQ(aa.data(Qt::UserRole).value<PluginMetaData>().scriptPath, "/opt/py/aa.py");
    // The flag says checkable, yet there is no check state to read and setting one is refused.
    EXPECT_TRUE(model.flags(aa) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(aa.data(Qt::CheckStateRole).isValid());
    EXPECT_FALSE(model.setData(aa, Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Available modules");
    EXPECT_FALSE(model.headerData(0, Qt::Vertical).isValid());
    // A row past the end gives an invalid index, whose data is empty.
    EXPECT_FALSE(model.index(model.rowCount() + 3).data().isValid());
}

} // namespace
