// The plug-in file as the plug-in manager meets it: its metadata, its root instance and the schemes
// its factory makes.

#include "datareductionscheme/datareductionscheme.h"
#include "plugins/plugininterface.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPluginLoader>

#include <gtest/gtest.h>

#include <memory>

TEST(KronviaPlugin, LoadsAndMakesSchemes)
{
    QPluginLoader loader(QStringLiteral(OSTREL_KRONVIA_PLUGIN));
    const QJsonObject meta = loader.metaData();
    EXPECT_EQ(meta.value("className").toString(), "KronviaUComPbine");
    EXPECT_EQ(meta.value("IID").toString(), OstrelPluginInterface_iid);

    QObject* root = loader.instance();
    ASSERT_NE(root, nullptr) << loader.errorString().toStdString();
    auto* iface = qobject_cast<OstrelPlugin::PluginInterface*>(root);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->metaData().name, "Kronvia UComPbine");
    EXPECT_EQ(iface->metaData().type, OstrelPlugin::DRS);
    EXPECT_EQ(iface->metaData().description,
              "U-(Th)-Pb geochronology with downhole fractionation and common Pb corrections");
    EXPECT_NE(root->qt_metacast("KronviaUComPbine"), nullptr);
    EXPECT_NE(root->qt_metacast(OstrelPluginInterface_iid), nullptr);

    std::unique_ptr<QObject> made(iface->create());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->parent(), nullptr);
    auto* scheme = qobject_cast<DataReductionScheme*>(made.get());
    ASSERT_NE(scheme, nullptr);
    EXPECT_EQ(scheme->drsName(), "Kronvia UComPbine");
    EXPECT_EQ(scheme->settings().value("CommonPbMethod").toString(), QStringLiteral("²⁰⁷Pb"));
    EXPECT_NE(made.get(), root);

    // The default primary reference material is one the shipped library holds, by its name there.
    const QString rm = scheme->settings().value("ReferenceMaterial").toString();
    EXPECT_EQ(rm, "91500");
    QStringList shipped;
    const QDir library(ostreltest::sourceDir() + "/src/resources/ReferenceMaterials");
    for (const QString& file : library.entryList({"*.json"}, QDir::Files)) {
        QFile f(library.filePath(file));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
        const QJsonObject properties = QJsonDocument::fromJson(f.readAll()).object().value("Properties").toObject();
        shipped << properties.value("Name").toString();
    }
    ASSERT_FALSE(shipped.isEmpty());
    EXPECT_TRUE(shipped.contains(rm)) << shipped.join(", ").toStdString();
}
