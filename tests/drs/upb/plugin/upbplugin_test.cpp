// The plug-in file as the plug-in manager meets it: its metadata, its root instance and the
// instances its factory makes.

#include "datareductionscheme/datareductionscheme.h"
#include "plugins/plugininterface.h"

#include <QJsonObject>
#include <QPluginLoader>

#include <gtest/gtest.h>

#include <memory>

TEST(UPbPlugin, LoadsAndMakesSchemes)
{
    QPluginLoader loader(QStringLiteral(OSTREL_UPB_PLUGIN));
    const QJsonObject meta = loader.metaData();
    EXPECT_EQ(meta.value("className").toString(), "UPbGeochronology");
    EXPECT_EQ(meta.value("IID").toString(), OstrelPluginInterface_iid);

    QObject* root = loader.instance();
    ASSERT_NE(root, nullptr) << loader.errorString().toStdString();
    auto* iface = qobject_cast<OstrelPlugin::PluginInterface*>(root);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->metaData().name, "U-Pb Geochronology");
    EXPECT_EQ(iface->metaData().type, OstrelPlugin::DRS);

    std::unique_ptr<QObject> made(iface->create());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->parent(), nullptr);
    auto* scheme = qobject_cast<DataReductionScheme*>(made.get());
    ASSERT_NE(scheme, nullptr);
    EXPECT_EQ(scheme->drsName(), "U-Pb Geochronology");
    EXPECT_EQ(scheme->settings().value("ReferenceMaterial").toString(), "91500");
    EXPECT_NE(made.get(), root);
}
