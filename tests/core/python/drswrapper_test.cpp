#include "pythontestutil.h"

#include "datareductionscheme/datareductionscheme.h"
#include "python/pyinterfaces/drspyinterface.h"

#include <QStringList>

namespace {

// A scheme that records what the wrapper asks of it.
class RecordingScheme : public DataReductionScheme
{
public:
    RecordingScheme() : DataReductionScheme(QStringLiteral("Recording")) {}
    ~RecordingScheme() override
    {
        if (destroyedFlag)
            *destroyedFlag = true;
    }

    QWidget* settingsWidget() override { return nullptr; }
    QWidget* PTsettingsWidget() override { return nullptr; }
    void setSetting(QString name, QVariant value) override
    {
        settingOrder << name;
        DataReductionScheme::setSetting(name, value);
    }
    void runDRS() override { ++runs; }

    QStringList settingOrder;
    int runs = 0;
    bool* destroyedFlag = nullptr;
};

} // namespace

TEST_F(PythonTest, SchemeWrapperDrivesItsScheme)
{
    auto* scheme = new RecordingScheme;
    bool destroyed = false;
    scheme->destroyedFlag = &destroyed;
    auto* wrapper = new DRSPyInterface(scheme);
    EXPECT_TRUE(scheme->isPTAction()) << "driven without the user interface";
    OstrelPyObject m = OvPy().createUniqueModule();
    m.addObject(QStringLiteral("d"), wrapper);

    OvPy().evalString(QStringLiteral("d.setSettings({'b': 2, 'a': 1})\nd.setSetting('c', 'x')\nd.run()"), m, 257);
    EXPECT_FALSE(OvPy().hasError());
    EXPECT_EQ(scheme->settingOrder, (QStringList{"a", "b", "c"})) << "key order, one setSetting each";
    EXPECT_EQ(scheme->runs, 1) << "run() is the scheme's own run, directly";
    EXPECT_EQ(m.evalScript(QStringLiteral("d.settings()['b']"), 258).toInt(), 2);
    EXPECT_EQ(m.evalScript(QStringLiteral("type(d).__name__"), 258).toString(), QStringLiteral("DRSPyInterface"));
    run(QStringLiteral("from ostrel.DRSPyInterface import DRSPyInterface"));

    delete wrapper;
    EXPECT_TRUE(destroyed) << "the wrapper owns the scheme";
}

TEST_F(PythonTest, SchemeWrapperWithoutASchemeRaises)
{
    auto* wrapper = new DRSPyInterface(nullptr);
    OstrelPyObject m = OvPy().createUniqueModule();
    m.addObject(QStringLiteral("d"), wrapper);
    OvPy().evalString(QStringLiteral("d.run()"), m, 257);
    EXPECT_TRUE(OvPy().hasError());
    delete wrapper;
}
