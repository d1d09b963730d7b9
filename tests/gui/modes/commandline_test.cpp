// The command line's target file, override list and plug-in kinds, the settings pairs, and the
// template overrides applied to stand-in actions.
#include "batchmodes.h"
#include "commandline.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Puts a program name in front of the given arguments, since a command line's first entry is the
// program itself. That is why args({}) expects an empty target and not "ostrel4".
QStringList args(std::initializer_list<const char*> list)
{
    QStringList result = {QStringLiteral("ostrel4")};
    for (const char* a : list)
        result << QString::fromUtf8(a);
    return result;
}

} // namespace

// The rows pin two rules. When several modes are asked for, Python wins over a template run, which
// wins over a conversion. The text after --template is the target file if no file stands on its
// own, but becomes the overrides if one does: with "-t A/k=1;B/j=2 t.json" the target is t.json. A
// conversion's target is its output, so --convert with in.csv alone leaves the target empty.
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
        // A new object for each row, so that no option of an earlier row can carry over.
        OstrelCommandLine line;
        // The accessors below mean something only after a successful parse, so a failure here ends
        // the whole test and the later rows do not run.
        ASSERT_TRUE(line.parse(c.arguments)) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(line.mode(), c.mode) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(line.targetFile(), c.target) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(line.templateOverrides(), c.overrides) << c.arguments.join(' ').toStdString();
    }
}

// The value is split at commas without dropping empty parts: "importer," gives two kinds, the
// second one empty. QString's == treats null and empty as equal, so this does not tell the two
// apart.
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
    // The help is read before any call of parse(), so the options and their descriptions must be
    // in place once the object is constructed.
    OstrelCommandLine line;
    EXPECT_TRUE(line.parser().helpText().contains(QStringLiteral("Settings as Key1:Value1;;Key2:Value2")));
    EXPECT_TRUE(line.parser().helpText().contains(QStringLiteral("File to operate on")));
    // What a script calling the program needs: which value of --convert is which, the form of a
    // template run with changed step settings, the settings an Agilent import needs and the exit
    // statuses.
    const QString help = line.parser().helpText();
    for (const char* text : {"--convert <data file>", "(with --convert: the", "<file.tpl> --template \"Step/key=value;...\"",
                             "agilentDateFormat", "firstAgilentLoad:true", "\nExit status:\n"})
        EXPECT_TRUE(help.contains(QLatin1String(text))) << text << "\n" << help.toStdString();
    // Each status is an entry of its own under "Exit status:", as the options are.
    for (const char* entry : {"0 +the run went to its end", "2 +a template ran to its end past steps with warnings",
                              "255 +the run failed", "n +with --python, sys.exit\\(n\\) ends the run with n",
                              "130, 143 +SIGINT \\(Ctrl\\+C\\) or SIGTERM stopped the run", "1 +the desktop application found no display"})
        EXPECT_TRUE(help.contains(QRegularExpression(QStringLiteral("\n  %1").arg(QLatin1String(entry))))) << entry << "\n"
                                                                                                        << help.toStdString();
    // The two switches are documented and take no value.
    EXPECT_TRUE(line.parser().helpText().contains(QStringLiteral("--allow-template-code ")));
    EXPECT_TRUE(line.parser().helpText().contains(QStringLiteral("--verbose ")));
    // The order matters: if --allow-template-code took a value, it would swallow --verbose and the
    // check of verbose() below would fail.
    ASSERT_TRUE(line.parse({QStringLiteral("ostrel4"), QStringLiteral("--allow-template-code"), QStringLiteral("--verbose"),
                            QStringLiteral("-t"), QStringLiteral("a.tpl")}));
    EXPECT_TRUE(line.templateCodeAllowed());
    EXPECT_TRUE(line.verbose());
    EXPECT_EQ(line.targetFile(), QStringLiteral("a.tpl"));
    // The same run without the switches shows that both are off unless given.
    OstrelCommandLine plain;
    ASSERT_TRUE(plain.parse({QStringLiteral("ostrel4"), QStringLiteral("-t"), QStringLiteral("a.tpl")}));
    EXPECT_FALSE(plain.templateCodeAllowed());
    EXPECT_FALSE(plain.verbose());
}

// The text is cut at ";;" first and each piece then at its first colon, so a lone ";" and later
// colons stay in the value: "Path:C:/data/x" gives Path and C:/data/x. A value may be empty but a
// key may not. Pieces without a colon or a key are reported as skipped, word for word and in
// order, while the empty piece after a closing ";;" is dropped silently.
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
        // Declared inside the loop so that one row's skipped pieces cannot reach the next
        // comparison.
        QStringList skipped;
        EXPECT_EQ(parseSettingsPairs(c.value, &skipped), c.pairs) << c.value.toStdString();
        EXPECT_EQ(skipped, c.skipped) << c.value.toStdString();
    }
}

namespace {

// An action whose settings are texts, except those that hold a number in the map it starts with.
class FakeAction : public OverridableAction
{
public:
    // The refused list holds values in their text form; refusedValue() turns down a setting whose
    // current value is among them.
    FakeAction(QString name, QVariantMap settings, QStringList refused = {})
        : m_name(std::move(name))
        , m_settings(std::move(settings))
        , m_refused(std::move(refused))
    {
    }
    QString name() const override { return m_name; }
    QStringList settingKeys() const override { return m_settings.keys(); }
    // The type of the value now stored decides the conversion: with Count at 3, "12" becomes the
    // integer 12, while "wide" sets the refusal. The caller must pass a valid refusal pointer, as
    // it is written to without a check.
    QVariant valueFromText(const QString& key, const QString& text, QString* refusal) const override
    {
        // An unknown key yields an invalid QVariant, which is not an Int either, so its text is
        // accepted here; unknown keys have to be caught through settingKeys().
        if (m_settings.value(key).userType() != QMetaType::Int)
            return text;
        bool ok = false;
        const int value = text.toInt(&ok);
        if (!ok)
            *refusal = QStringLiteral("No number: \"%1\".").arg(text);
        // An invalid QVariant marks the failure, which keeps it distinct from a real 0.
        return ok ? QVariant(value) : QVariant();
    }
    // Inserting also creates a key that was not there, so this does not guard against a misspelt
    // one.
    void setSetting(const QString& key, const QVariant& value) override { m_settings.insert(key, value); }
    // Judges the value already stored, not a proposed one, so it can only answer for a new value
    // after setSetting().
    QString refusedValue(const QString& key) const override
    {
        return m_refused.contains(m_settings.value(key).toString()) ? QStringLiteral("Refused.") : QString();
    }
    QVariantMap settings() const { return m_settings; }

private:
    QString m_name;
    QVariantMap m_settings;
    QStringList m_refused;
};

} // namespace

// The last "=" starts the value, and the last "/" before it separates action from key. So
// "A/b/c=d" gives action A/b and key c, "Export/Name=a=b" gives key Name=a and value b, and
// slashes in a path after the "=" stay in the value.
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
        // For an item that does not match, the other fields are left unchecked.
        if (!c.matched)
            continue;
        EXPECT_EQ(parsed.action, c.action) << c.item.toStdString();
        EXPECT_EQ(parsed.key, c.key) << c.item.toStdString();
        EXPECT_EQ(parsed.value, c.value) << c.item.toStdString();
    }
}

TEST(TemplateOverrides, AppliedToTheFirstMatchingActionWithItsType)
{
    FakeAction import(QStringLiteral("Import"), {{"Folder", QStringLiteral("/old")}, {"Count", 3}});
    // Shares its name with the first action but comes second in the list, so it must stay
    // untouched.
    FakeAction twin(QStringLiteral("Import"), {{"Folder", QStringLiteral("/twin")}});
    const QList<OverridableAction*> actions = {&import, &twin};

    QStringList failures;
    // Items are separated by single semicolons here. The empty ones, from ";;" and the closing
    // ";", count neither as changes nor as failures, which leaves 2 changes.
    const int changed = applyTemplateOverrides(QStringLiteral("Import/Folder=D:/runs/a;;Import/Count=12;"), actions, &failures);
    EXPECT_EQ(changed, 2);
    EXPECT_TRUE(failures.isEmpty()) << failures.join('\n').toStdString();
    EXPECT_EQ(import.settings().value("Folder"), QVariant(QStringLiteral("D:/runs/a")));
    // The type is checked on its own because toInt() would also turn a stored text "12" into 12.
    EXPECT_EQ(import.settings().value("Count").userType(), int(QMetaType::Int));
    EXPECT_EQ(import.settings().value("Count").toInt(), 12);
    EXPECT_EQ(twin.settings().value("Folder").toString(), QStringLiteral("/twin"));
}

// Every item the run cannot apply is one failure naming the item, and the step and the key where it
// has them; the action keeps what it had, and the items that can be applied are.
TEST(TemplateOverrides, ItemsThatCannotBeAppliedAreEachNamed)
{
    struct Case
    {
        const char* item;
        QStringList named;
    };
    // Names are matched by exact case, and one differing only in case is answered with a
    // suggestion; otherwise the message lists a name that exists. The search for these parts is
    // case-sensitive too, so the action's "No number:" and "Refused." must appear in the failure
    // with a small first letter.
    const QList<Case> cases = {
        {"junk", {"\"junk\"", "<step>/<key>=<value>"}},
        {"Nobody/Width=2", {"\"Nobody/Width=2\"", "the step \"Nobody\"", "\"Reduce\""}},
        {"reduce/Width=2", {"the step \"reduce\"", "did you mean \"Reduce\"?"}},
        {"Reduce/Missing=1", {"the setting \"Missing\"", "the step \"Reduce\"", "\"Width\""}},
        {"Reduce/width=1", {"the setting \"width\"", "did you mean \"Width\"?"}},
        {"Reduce/Width=wide", {"the step \"Reduce\"", "no number: \"wide\""}},
        {"Reduce/Mode=odd", {"the step \"Reduce\"", "refused."}},
    };
    for (const Case& c : cases) {
        FakeAction reduce(QStringLiteral("Reduce"), {{"Width", 1}, {"Mode", QStringLiteral("fast")}}, {QStringLiteral("odd")});
        const QVariantMap before = reduce.settings();
        QStringList failures;
        // A good item follows each bad one: one change and one failure together show that the run
        // goes on past the failure.
        const int changed = applyTemplateOverrides(QString::fromUtf8(c.item) + QStringLiteral(";Reduce/Width=5"),
                                                   {&reduce}, &failures);
        EXPECT_EQ(changed, 1) << c.item;
        // Must stop the test when the list is empty, because first() below needs an element.
        ASSERT_EQ(failures.size(), 1) << c.item << ": " << failures.join('\n').toStdString();
        for (const QString& part : c.named)
            EXPECT_TRUE(failures.first().contains(part)) << failures.first().toStdString() << "\n  lacks: " << part.toStdString();
        EXPECT_EQ(reduce.settings().value("Width").toInt(), 5) << c.item;
        // The refused Mode item is exempt, as refusedValue() looks at the value already stored in
        // the action; for that row the test says nothing about what Mode holds afterwards.
        if (QString::fromUtf8(c.item) != QStringLiteral("Reduce/Mode=odd")) {
            EXPECT_EQ(reduce.settings().value("Mode"), before.value("Mode")) << c.item;
        }
    }
}
