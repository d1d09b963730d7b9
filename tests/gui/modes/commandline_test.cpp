// The command line's target file, override list and plug-in kinds, the settings pairs, and the
// template overrides applied to stand-in actions.
#include "batchmodes.h"
#include "commandline.h"

#include <gtest/gtest.h>

namespace {

QStringList args(std::initializer_list<const char*> list)
{
    QStringList result = {QStringLiteral("ostrel4")};
    for (const char* a : list)
        result << QString::fromUtf8(a);
    return result;
}

} // namespace

TEST(CommandLine, ModeTargetAndOverrides)
{
    using Mode = OstrelCommandLine::Mode;
    struct Case
    {
        QStringList arguments;
        Mode mode;
        QString target;
        QString overrides;
    };
    const QList<Case> cases = {
        {args({}), Mode::Graphical, QString(), QString()},
        {args({"run1.ov4", "ignored.ov4"}), Mode::Graphical, QStringLiteral("run1.ov4"), QString()},
        {args({"--template", "t.json"}), Mode::Template, QStringLiteral("t.json"), QString()},
        {args({"-t", "A/k=1;B/j=2", "t.json"}), Mode::Template, QStringLiteral("t.json"), QStringLiteral("A/k=1;B/j=2")},
        {args({"--convert", "in.csv", "out.csv"}), Mode::Convert, QStringLiteral("out.csv"), QString()},
        {args({"--convert", "in.csv"}), Mode::Convert, QString(), QString()},
        {args({"--convert", "in.csv", "--template", "t.json", "-p", "print(1)"}), Mode::Python, QStringLiteral("t.json"),
         QString()},
        {args({"--convert", "in.csv", "--template", "t.json"}), Mode::Template, QStringLiteral("t.json"), QString()},
    };
    for (const Case& c : cases) {
        OstrelCommandLine line;
        ASSERT_TRUE(line.parse(c.arguments)) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(line.mode(), c.mode) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(line.targetFile(), c.target) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(line.templateOverrides(), c.overrides) << c.arguments.join(' ').toStdString();
    }
}

TEST(CommandLine, PluginKindsKeepEmptyParts)
{
    struct Case
    {
        const char* value;
        QStringList kinds;
    };
    const QList<Case> cases = {
        {"importer,drs", {QStringLiteral("importer"), QStringLiteral("drs")}},
        {"importer,", {QStringLiteral("importer"), QString()}},
        {"ui", {QStringLiteral("ui")}},
    };
    for (const Case& c : cases) {
        OstrelCommandLine line;
        ASSERT_TRUE(line.parse(args({"--enable-plugins", c.value})));
        EXPECT_EQ(line.pluginTypes(), c.kinds) << c.value;
    }
}

TEST(CommandLine, HelpNamesTheDoubleSemicolon)
{
    OstrelCommandLine line;
    EXPECT_TRUE(line.parser().helpText().contains(QStringLiteral("Settings as Key1:Value1;;Key2:Value2")));
    EXPECT_TRUE(line.parser().helpText().contains(QStringLiteral("File to operate on")));
    // What a script calling the program needs: which value of --convert is which, the form of a
    // template run with changed step settings, the settings an Agilent import needs and the exit
    // statuses.
    const QString help = line.parser().helpText();
    for (const char* text : {"--convert <data file>", "(with --convert: the", "<file.tpl> --template \"Step/key=value;...\"",
                             "agilentDateFormat",
                             "firstAgilentLoad:true", "Exit status: 0", "2 a template ran to its end past steps with warnings",
                             "255 the run failed", "sys.exit(n) gives n", "130 or 143 SIGINT (Ctrl+C) or SIGTERM stopped the run"})
        EXPECT_TRUE(help.contains(QLatin1String(text))) << text << "\n" << help.toStdString();
    // The two switches are documented and take no value.
    EXPECT_TRUE(line.parser().helpText().contains(QStringLiteral("--allow-template-code ")));
    EXPECT_TRUE(line.parser().helpText().contains(QStringLiteral("--verbose ")));
    ASSERT_TRUE(line.parse({QStringLiteral("ostrel4"), QStringLiteral("--allow-template-code"), QStringLiteral("--verbose"),
                            QStringLiteral("-t"), QStringLiteral("a.tpl")}));
    EXPECT_TRUE(line.templateCodeAllowed());
    EXPECT_TRUE(line.verbose());
    EXPECT_EQ(line.targetFile(), QStringLiteral("a.tpl"));
    OstrelCommandLine plain;
    ASSERT_TRUE(plain.parse({QStringLiteral("ostrel4"), QStringLiteral("-t"), QStringLiteral("a.tpl")}));
    EXPECT_FALSE(plain.templateCodeAllowed());
    EXPECT_FALSE(plain.verbose());
}

TEST(SettingsPairs, SplitAtDoubleSemicolonAndFirstColon)
{
    using Pairs = QList<QPair<QString, QString>>;
    struct Case
    {
        QString value;
        Pairs pairs;
        QStringList skipped;
    };
    const QList<Case> cases = {
        {QStringLiteral("A:1;;B:2"), {{"A", "1"}, {"B", "2"}}, {}},
        {QStringLiteral("A:1;B:2"), {{"A", "1;B:2"}}, {}},
        {QStringLiteral("Path:C:/data/x"), {{"Path", "C:/data/x"}}, {}},
        {QStringLiteral("A:;;"), {{"A", ""}}, {}},
        {QStringLiteral("novalue;;:empty;;B:2"), {{"B", "2"}}, {QStringLiteral("novalue"), QStringLiteral(":empty")}},
        {QString(), {}, {}},
    };
    for (const Case& c : cases) {
        QStringList skipped;
        EXPECT_EQ(parseSettingsPairs(c.value, &skipped), c.pairs) << c.value.toStdString();
        EXPECT_EQ(skipped, c.skipped) << c.value.toStdString();
    }
}

namespace {

class FakeAction : public OverridableAction
{
public:
    FakeAction(QString name, QVariantMap settings)
        : m_name(std::move(name))
        , m_settings(std::move(settings))
    {
    }
    QString name() const override { return m_name; }
    QVariantMap settings() const override { return m_settings; }
    void setSetting(const QString& key, const QVariant& value) override { m_settings.insert(key, value); }

private:
    QString m_name;
    QVariantMap m_settings;
};

} // namespace

TEST(TemplateOverrides, ItemsSplitGreedily)
{
    struct Case
    {
        QString item;
        bool matched;
        QString action, key, value;
    };
    const QList<Case> cases = {
        {QStringLiteral("Import/Path=C:/data/run 1/file.csv"), true, QStringLiteral("Import"), QStringLiteral("Path"),
         QStringLiteral("C:/data/run 1/file.csv")},
        {QStringLiteral("Import/Path=C:\\data\\file.csv"), true, QStringLiteral("Import"), QStringLiteral("Path"),
         QStringLiteral("C:\\data\\file.csv")},
        {QStringLiteral("Export/Name=a=b"), true, QStringLiteral("Export"), QStringLiteral("Name=a"), QStringLiteral("b")},
        {QStringLiteral("A/b/c=d"), true, QStringLiteral("A/b"), QStringLiteral("c"), QStringLiteral("d")},
        {QString(), false, {}, {}, {}},
        {QStringLiteral("noslash=1"), false, {}, {}, {}},
    };
    for (const Case& c : cases) {
        const OverrideItem parsed = parseOverrideItem(c.item);
        EXPECT_EQ(parsed.matched, c.matched) << c.item.toStdString();
        if (!c.matched)
            continue;
        EXPECT_EQ(parsed.action, c.action) << c.item.toStdString();
        EXPECT_EQ(parsed.key, c.key) << c.item.toStdString();
        EXPECT_EQ(parsed.value, c.value) << c.item.toStdString();
    }
}

TEST(TemplateOverrides, AppliedToTheFirstMatchingActionWithItsType)
{
    FakeAction import(QStringLiteral("Import"), {{"Folder", QStringLiteral("/old")}, {"Count", 3}, {"Strict", false}});
    FakeAction twin(QStringLiteral("Import"), {{"Folder", QStringLiteral("/twin")}});
    FakeAction reduce(QStringLiteral("Reduce"), {{"Width", 1.5}});
    const QList<OverridableAction*> actions = {&import, &twin, &reduce};

    QStringList messages;
    const int changed = applyTemplateOverrides(QStringLiteral("Import/Folder=D:/runs/a;Import/Count=12;Import/Strict=true;"
                                                              "Reduce/Width=wide;Reduce/Missing=1;Nobody/Width=2;;junk"),
                                               actions, &messages);
    EXPECT_EQ(changed, 3);
    EXPECT_EQ(import.settings().value("Folder"), QVariant(QStringLiteral("D:/runs/a")));
    EXPECT_EQ(import.settings().value("Count").userType(), int(QMetaType::Int));
    EXPECT_EQ(import.settings().value("Count").toInt(), 12);
    EXPECT_EQ(import.settings().value("Strict").userType(), int(QMetaType::Bool));
    EXPECT_TRUE(import.settings().value("Strict").toBool());
    EXPECT_EQ(twin.settings().value("Folder").toString(), QStringLiteral("/twin"));
    // The unconvertible value and the missing key leave the action as it was.
    EXPECT_EQ(reduce.settings(), (QVariantMap{{"Width", 1.5}}));
    // The empty item between ";;" is no override and says nothing; "junk" is reported.
    ASSERT_EQ(messages.size(), 4) << messages.join('\n').toStdString();
    EXPECT_TRUE(messages[3].contains(QStringLiteral("\"junk\""))) << messages[3].toStdString();
    EXPECT_TRUE(messages[2].startsWith(QStringLiteral("... skipped Nobody - couldn't find matching action.")));
}
