#include "datamanager/datamanager.h"
#include "editors/calculation.h"
#include "editors/calculatormodel.h"
#include "editors/calculatorwidget.h"
#include "editors/channelcalculation.h"
#include "python/ostrelpython.h"
#include "records/timeseriesdata.h"
#include "sessionmanager.h"

#include "editortesthelpers.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

Calculation row(const QString& name, const QString& expression, int type = 2)
{
    Calculation c;
    c.name = name;
    c.expression = expression;
    c.type = type;
    return c;
}

OstrelArray values(const QString& name)
{
    return *Session().data()->timeSeries(name)->data();
}

// A fresh session with five points of index time and three input channels.
class CalculatorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QSettings().setValue("PythonEnabled", true);
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        time = QSharedPointer<OstrelArray>::create(OstrelArray{0, 1, 2, 3, 4});
        Session().data()->setIndexTime(time);
        input("ChannelA", {1, 2, 3, 4, 5});
        input("206Pb", {10, 20, 30, 40, 50});
        input("Pb 206", {100, 200, 300, 400, 500});
        QDir::setCurrent(ostreltest::homeDir());
    }
    void input(const QString& name, const OstrelArray& v, TimeSeriesData::TimeSeriesType type = TimeSeriesData::tsInput)
    {
        auto c = QSharedPointer<TimeSeriesData>::create(name, type, time, QSharedPointer<OstrelArray>::create(v));
        Session().data()->registerTimeSeries(type, c, true);
    }
    QList<Calculation> run(QList<Calculation> rows)
    {
        runChannelCalculations(Session().data(), rows);
        return rows;
    }
    QSharedPointer<OstrelArray> time;
};

void expectValues(const QString& channel, const OstrelArray& expected)
{
    ASSERT_TRUE(Session().data()->timeSeriesExists(channel)) << channel.toStdString();
    const OstrelArray got = values(channel);
    ASSERT_EQ(got.n_elem, expected.n_elem) << channel.toStdString();
    for (arma::uword i = 0; i < got.n_elem; ++i)
        EXPECT_DOUBLE_EQ(got(i), expected(i)) << channel.toStdString() << " at " << i;
}

} // namespace

TEST(CalculatorNamesTest, ChannelNamesBecomePythonVariables)
{
    const QList<QPair<QString, QString>> cases = {
        {"Pb206", "Pb206"},           {"206Pb", "_206Pb"},       {"Pb 206", "Pb_206"},
        {"U238/Pb206", "U238_Pb206"}, {"Final Pb206/U238", "Final_Pb206_U238"},
        {"²⁰⁶Pb", "___Pb"},           {"x').data(); ('", "x___data______"}, {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(calculationVariableName(c.first), c.second) << c.first.toStdString();
}

TEST_F(CalculatorTest, RowsBuildOnEachOtherInTableOrder)
{
    const auto rows = run({row("A", "ChannelA * 2"), row("B", "A + 1"), row("C", "_206Pb + Pb_206", 4)});
    for (const Calculation& r : rows)
        EXPECT_EQ(r.state, 1) << r.name.toStdString() << ": " << r.message.toStdString();
    expectValues("A", {2, 4, 6, 8, 10});
    expectValues("B", {3, 5, 7, 9, 11});
    expectValues("C", {110, 220, 330, 440, 550});
    EXPECT_EQ(Session().data()->timeSeries("C")->type(), TimeSeriesData::tsOutput);
    EXPECT_EQ(Session().data()->timeSeries("A")->type(), TimeSeriesData::tsIntermediate);
    // The new channel shares the index time.
    EXPECT_EQ(Session().data()->timeSeries("A")->time(), time);

    const auto reversed = run({row("Y", "X + 1"), row("X", "ChannelA * 2")});
    EXPECT_EQ(reversed[0].state, 2);
    EXPECT_TRUE(reversed[0].message.startsWith("<class 'NameError'>: name 'X' is not defined\n"))
        << reversed[0].message.toStdString();
    EXPECT_EQ(reversed[1].state, 1);
    EXPECT_FALSE(Session().data()->timeSeriesExists("Y"));
}

TEST_F(CalculatorTest, ResultsAreShapedToTheIndexTime)
{
    struct Case
    {
        const char* expression;
        bool ok;
        const char* message; // part of the failure message
    };
    const Case cases[] = {
        {"mean(ChannelA)", true, ""}, // 3, a single number fills every point
        {"2.5", true, ""},
        {"ChannelA[:3]", false, "The result has 3 values, the index time has 5 points."},
        {"ones((2, 5))", false, "the function 'ones' cannot be used in a calculation"},
        {"1 < ChannelA <= 4", true, ""},
        {"'text'", false, "ValueError"},
        {"", false, "SyntaxError"},
        {"ChannelA; ChannelA", false, "SyntaxError"},
        {"NoSuchChannel * 2", false, "name 'NoSuchChannel' is not defined"},
        {"log(ChannelA - 1)", true, ""}, // log(0) is -inf, a value like any other
        {"abs(ChannelA - 3) + max(ChannelA) - min(ChannelA) + round(ChannelA / 2)", true, ""},
    };
    for (const Case& c : cases) {
        const auto rows = run({row("R", QString::fromUtf8(c.expression))});
        EXPECT_EQ(rows[0].state, c.ok ? 1 : 2) << c.expression << ": " << rows[0].message.toStdString();
        EXPECT_TRUE(rows[0].message.contains(QString::fromUtf8(c.message))) << rows[0].message.toStdString();
    }
    run({row("M", "mean(ChannelA)")});
    expectValues("M", {3, 3, 3, 3, 3});
    // |A - 3| + 5 - 1 + round(A / 2) for A = 1..5, worked out with numpy (halves round to even).
    run({row("N", "abs(ChannelA - 3) + max(ChannelA) - min(ChannelA) + round(ChannelA / 2)")});
    expectValues("N", {6, 6, 6, 7, 8});
}

TEST_F(CalculatorTest, NamesAndExpressionsNeverRunAsCode)
{
    const QString hostile = QStringLiteral("x').data(); open('pwned','w'); ('");
    input(hostile, {7, 7, 7, 7, 7});
    const auto rows = run({row("Q", "__import__('os').system('touch pwned')"),
                           row("R", "().__class__.__bases__[0].__subclasses__()"),
                           row("S", "linalg.norm(ChannelA).__class__"),
                           row("T", "ChannelA.tofile('pwned')"),
                           row("U", "save('pwned', ChannelA)"),
                           row("V", "(x for x in ChannelA).gi_frame"),
                           row("a'b\"c; import os", "x___data____open__pwned___w______ + ChannelA"),
                           row("W", QString(1 << 20, QLatin1Char('(')))});
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(rows[i].state, 2) << rows[i].expression.toStdString();
    EXPECT_EQ(rows[6].state, 1) << rows[6].message.toStdString();
    expectValues("a'b\"c; import os", {8, 9, 10, 11, 12});
    EXPECT_EQ(rows[7].state, 2);
    EXPECT_FALSE(QFile::exists(ostreltest::homeDir() + "/pwned"));
    EXPECT_FALSE(QFile::exists(ostreltest::homeDir() + "/pwned.npy"));
}

TEST_F(CalculatorTest, NumpyHelpersThatImportOrOpenAreNotReachable)
{
    // A module beside the data, on the module path (as a user's site-packages folder is): numpy's
    // documentation helpers import any module by name, so an expression could run it.
    const QString folder = ostreltest::homeDir() + "/modules";
    QDir().mkpath(folder);
    const QString marker = ostreltest::homeDir() + "/imported";
    QFile module(folder + "/evilmod.py");
    ASSERT_TRUE(module.open(QIODevice::WriteOnly));
    module.write(QStringLiteral("open(%1, 'w').close()\n").arg("'" + marker + "'").toUtf8());
    module.close();
    QFile secret(ostreltest::homeDir() + "/secret.bin");
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write(QByteArray(64, '\x01'));
    secret.close();
    OvPy().addSysPath(folder);
    const auto rows = run({row("A", "add_newdoc('evilmod', 'x', 'y')"), row("B", "lookfor('anything', 'evilmod')"),
                           row("C", "rec.fromfile('" + secret.fileName() + "', 'f8').f0"),
                           row("D", "fromfile('" + secret.fileName() + "')[:5]"), row("E", "9 ** 9 ** 9"),
                           row("F", "ChannelA if 1 else ChannelA"), row("G", "[ChannelA][0]"),
                           row("H", "sum(ChannelA, axis=0)"), row("I", "np.sqrt(ChannelA)")});
    for (const Calculation& r : rows) {
        EXPECT_EQ(r.state, 2) << r.expression.toStdString() << " gave a channel";
        EXPECT_FALSE(Session().data()->timeSeriesExists(r.name)) << r.expression.toStdString();
    }
    EXPECT_FALSE(QFile::exists(marker)) << "an expression imported a module";
    // What a formula needs still works: element-wise functions, comparisons, constants, chained tests.
    const auto good = run({row("S", "sqrt(ChannelA * 4) + where(ChannelA > 2, 1, 0) + (1 < ChannelA) * pi * 0")});
    ASSERT_EQ(good[0].state, 1) << good[0].message.toStdString();
    // 2*sqrt(A) + (A > 2) for A = 1..5.
    expectValues("S", {2, 2 * std::sqrt(2.0), 2 * std::sqrt(3.0) + 1, 5, 2 * std::sqrt(5.0) + 1});
}

TEST_F(CalculatorTest, CollidingVariableNamesTakeTheLaterChannel)
{
    // "Pb 206" (input) and "Pb_206" (intermediate) are both Pb_206; channels are bound in the type
    // order input, intermediate, output, so the intermediate one is seen.
    input("Pb_206", {9, 9, 9, 9, 9}, TimeSeriesData::tsIntermediate);
    // A name present under two types is bound to the earlier type's channel.
    input("ChannelA", {0, 0, 0, 0, 0}, TimeSeriesData::tsOutput);
    const auto rows = run({row("Seen", "Pb_206"), row("First", "ChannelA")});
    ASSERT_EQ(rows[0].state, 1) << rows[0].message.toStdString();
    expectValues("Seen", {9, 9, 9, 9, 9});
    ASSERT_EQ(rows[1].state, 1);
    expectValues("First", {1, 2, 3, 4, 5});
}

TEST_F(CalculatorTest, ChannelsAreReadOnlyToExpressions)
{
    const auto rows = run({row("P", "copyto(ChannelA, 0)"), row("Q", "ChannelA.fill(0)"), row("R", "ChannelA")});
    EXPECT_EQ(rows[0].state, 2);
    EXPECT_EQ(rows[1].state, 2);
    EXPECT_EQ(rows[2].state, 1);
    expectValues("ChannelA", {1, 2, 3, 4, 5});
    expectValues("R", {1, 2, 3, 4, 5});
    // The copy is a vector of its own.
    EXPECT_NE(Session().data()->timeSeries("R")->data(), Session().data()->timeSeries("ChannelA")->data());
}

TEST_F(CalculatorTest, ChannelTypesFollowTheOverwriteRules)
{
    input("Mid", {0, 0, 0, 0, 0}, TimeSeriesData::tsIntermediate);
    const int before = Session().data()->timeSeriesCount();
    const auto rows = run({row("ChannelA", "ChannelA + 1", 4), row("ChannelA", "ChannelA * 10", 2),
                           row("Mid", "ChannelA", 2), row("Other", "ChannelA", 0), row("Inp", "ChannelA", 1)});
    EXPECT_EQ(rows[0].state, 2);
    EXPECT_TRUE(rows[0].message.contains(
        "Cannot overwrite an input channel with an intermediate or output channel: ChannelA"));
    EXPECT_EQ(rows[1].state, 2);
    EXPECT_EQ(rows[2].state, 1);
    EXPECT_EQ(rows[3].state, 1);
    EXPECT_EQ(rows[4].state, 1);
    expectValues("Mid", {1, 2, 3, 4, 5});
    EXPECT_EQ(Session().data()->timeSeries("Other")->type(), TimeSeriesData::tsOutput); // any other type
    EXPECT_EQ(Session().data()->timeSeries("Inp")->type(), TimeSeriesData::tsInput);
    EXPECT_EQ(Session().data()->timeSeriesCount(), before + 2);

    // An input row named like an input channel replaces it.
    const auto replaced = run({row("ChannelA", "ChannelA * 3", 1)});
    EXPECT_EQ(replaced[0].state, 1);
    expectValues("ChannelA", {3, 6, 9, 12, 15});
}

TEST_F(CalculatorTest, PythonSwitchedOffOrNoIndexTimeFailsEveryRow)
{
    QSettings().setValue("PythonEnabled", false);
    auto rows = run({row("A", "ChannelA * 2"), row("B", "1")});
    for (const Calculation& r : rows) {
        EXPECT_EQ(r.state, 2);
        EXPECT_FALSE(r.message.isEmpty());
    }
    EXPECT_FALSE(Session().data()->timeSeriesExists("A"));

    QSettings().setValue("PythonEnabled", true);
    Session().data()->clearIndexTime();
    rows = run({row("A", "ChannelA * 2")});
    EXPECT_EQ(rows[0].state, 2);
    EXPECT_TRUE(rows[0].message.contains("[DataManager::indexTime] index time is null")) << rows[0].message.toStdString();

    // The threaded switch of the interpreter does not make the evaluation run elsewhere.
    Session().data()->setIndexTime(time);
    OvPy().setThreaded(true);
    rows = run({row("A", "ChannelA * 2")});
    OvPy().setThreaded(false);
    EXPECT_EQ(rows[0].state, 1);
    expectValues("A", {2, 4, 6, 8, 10});
}

TEST(CalculationReaderTest, MapsFollowTheReaderRules)
{
    const QVariantMap map{{"calculations",
                           QVariantList{5,
                                        QVariantMap{{"name", "n"}, {"expression", "e"}, {"type", "Output"}},
                                        QVariantMap{{"type", 3.6}},
                                        QVariantMap{{"type", QVariant()}},
                                        QVariantMap{{"type", "7"}},
                                        QVariantMap{{"type", 7}, {"extra", 1}},
                                        QVariantMap{{"name", "only"}}}}};
    const QList<Calculation> rows = calculations::fromMap(map);
    ASSERT_EQ(rows.size(), 7);
    EXPECT_EQ(rows[0].name, "");
    EXPECT_EQ(rows[0].type, 0);
    EXPECT_EQ(rows[1].name, "n");
    EXPECT_EQ(rows[1].type, 4);
    EXPECT_EQ(rows[2].type, 4);
    EXPECT_EQ(rows[2].name, "");
    EXPECT_EQ(rows[3].type, 0);
    EXPECT_EQ(rows[4].type, 0);
    EXPECT_EQ(rows[5].type, 7);
    EXPECT_EQ(rows[6].expression, "");
    EXPECT_EQ(rows[6].type, 0);
    EXPECT_TRUE(calculations::fromMap({}).isEmpty());
    EXPECT_TRUE(calculations::fromMap({{"calculations", "text"}}).isEmpty());
    const QVariantMap back = calculations::toMap({row("A", "B + 1", 4)});
    EXPECT_EQ(back, (QVariantMap{{"calculations", QVariantList{QVariantMap{{"name", "A"}, {"expression", "B + 1"},
                                                                           {"type", 4}}}}}));
}

TEST_F(CalculatorTest, ModelEditsMovesAndSignals)
{
    CalculatorWidget widget;
    QSignalSpy changed(&widget, &CalculatorWidget::configChanged);
    CalculatorModel* model = widget.model();
    widget.loadConfig(calculations::toMap({row("A", "ChannelA", 1), row("B", "A"), row("C", "B")}));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(model->rowCount(), 3);

    // Type cell of an input row: warning glyph and its note before the message.
    const QModelIndex type = model->index(0, 2);
    EXPECT_EQ(model->data(type).toString(), "Input");
    EXPECT_FALSE(model->data(type, Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_TRUE(model->data(type, Qt::ToolTipRole).toString().startsWith(
        "Calculated results are not normally classified as Input channels"));
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), "Expression");
    EXPECT_EQ(model->headerData(0, Qt::Vertical).toInt(), 1);
    EXPECT_FALSE(model->flags(model->index(0, 3)).testFlag(Qt::ItemIsEditable));

    widget.calculate();
    EXPECT_EQ(changed.count(), 3); // one per evaluated row
    EXPECT_EQ(model->calculationList()[2].state, 1);
    EXPECT_FALSE(model->data(model->index(2, 3), Qt::DecorationRole).value<QIcon>().isNull());

    changed.clear();
    EXPECT_TRUE(model->setData(model->index(2, 1), "B * 2"));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(model->calculationList()[2].state, 0);
    EXPECT_TRUE(model->data(model->index(2, 3), Qt::DecorationRole).isNull());
    EXPECT_TRUE(model->setData(model->index(2, 2), "Output"));
    EXPECT_EQ(model->calculationList()[2].type, 4);
    EXPECT_FALSE(model->setData(model->index(2, 3), "x"));
    EXPECT_FALSE(model->setData(model->index(2, 0), "x", Qt::DisplayRole));

    EXPECT_FALSE(model->moveRows(QModelIndex(), 0, 1, QModelIndex(), 3));
    const auto names = [model] {
        QStringList n;
        for (const Calculation& c : model->calculationList())
            n << c.name;
        return n;
    };
    QTableView* view = widget.form().tableView;
    changed.clear();
    view->selectRow(0);
    QTest::mouseClick(widget.form().upButton, Qt::LeftButton);
    EXPECT_EQ(names(), (QStringList{"A", "B", "C"}));
    QTest::mouseClick(widget.form().downButton, Qt::LeftButton);
    EXPECT_EQ(names(), (QStringList{"B", "A", "C"}));
    view->selectRow(2);
    QTest::mouseClick(widget.form().downButton, Qt::LeftButton);
    EXPECT_EQ(names(), (QStringList{"B", "A", "C"}));
    EXPECT_EQ(changed.count(), 1); // the one move

    view->selectRow(1);
    QTest::mouseClick(widget.form().addButton, Qt::LeftButton);
    EXPECT_EQ(names(), (QStringList{"B", "A", "Channel name", "C"}));
    view->clearSelection();
    QTest::mouseClick(widget.form().addButton, Qt::LeftButton);
    EXPECT_EQ(names().last(), "Channel name");
    view->selectRow(0);
    QTest::mouseClick(widget.form().removeButton, Qt::LeftButton);
    EXPECT_EQ(names(), (QStringList{"A", "Channel name", "C", "Channel name"}));
    EXPECT_EQ(changed.count(), 4); // two added, one removed, the move before

    // A row without a name keeps it empty but shows the placeholder.
    widget.loadConfig({{"calculations", QVariantList{QVariantMap{{"expression", "1"}}}}});
    EXPECT_EQ(model->data(model->index(0, 0)).toString(), "Channel name");
    EXPECT_EQ(model->calculationList()[0].name, "");
    EXPECT_EQ(model->data(model->index(0, 2)).toString(), "");

    // loadConfig(config()) keeps the rows and forgets their states.
    widget.loadConfig(calculations::toMap({row("Twice", "ChannelA * 2")}));
    widget.calculate();
    ASSERT_EQ(model->calculationList()[0].state, 1);
    changed.clear();
    widget.loadConfig(widget.config());
    EXPECT_EQ(model->calculationList()[0].state, 0);
    EXPECT_EQ(model->calculationList()[0].expression, "ChannelA * 2");
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(CalculatorTest, CalculationFilesRoundTripAndBadFilesChangeNothing)
{
    CalculatorWidget widget;
    widget.loadConfig(calculations::toMap({row("Ratio", "ChannelA / _206Pb", 4), row("Née ²⁰⁶Pb", "1", 1)}));
    const QString path = ostreltest::homeDir() + "/calc.json";
    ASSERT_TRUE(widget.saveCalculationTo(path));
    EXPECT_EQ(QSettings().value("Calculator/LastSavePath").toString(), path);

    // Python's own writer gives the same text: sorted keys, four-space indents, numeric types.
    QProcess python;
    python.start("/usr/bin/python3",
                 {"-c",
                  "import json,sys\n"
                  "t = open(sys.argv[1], encoding='utf-8').read()\n"
                  "d = json.loads(t)\n"
                  "assert isinstance(d['calculations'][0]['type'], int)\n"
                  "assert json.dumps(d, indent=4, sort_keys=True, ensure_ascii=False).strip() == t.strip(), t\n"
                  "print(d['calculations'][1]['name'])\n",
                  path});
    ASSERT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).trimmed(), "Née ²⁰⁶Pb")
        << python.readAllStandardError().toStdString();

    CalculatorWidget other;
    QSignalSpy changed(&other, &CalculatorWidget::configChanged);
    other.loadCalculation(path);
    EXPECT_EQ(other.config(), widget.config());
    EXPECT_EQ(changed.count(), 1);

    struct Bad
    {
        const char* name;
        QByteArray content; // empty name: no file at all
    };
    const Bad bad[] = {{"missing.json", QByteArray()}, {"empty.json", ""}, {"text.json", "not json"},
                       {"array.json", "[1, 2]"},        {"scalar.json", "5"}, {"nolist.json", "{\"calculations\": 5}"},
                       {"truncated.json", "{\"calculations\": [{\"name\": \"x\""}};
    for (const Bad& b : bad) {
        const QString file = ostreltest::homeDir() + "/" + b.name;
        if (QByteArray(b.name) != "missing.json") {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(b.content);
        }
        changed.clear();
        other.loadCalculation(file);
        EXPECT_EQ(other.config(), widget.config()) << b.name;
        EXPECT_EQ(changed.count(), 0) << b.name;
        EXPECT_TRUE(edittest::logHasError("Could not read calculation from file " + file)) << b.name;
    }
}

TEST_F(CalculatorTest, RecentFilesKeepTheOrderOfUse)
{
    QSettings().remove("Calculator/RecentPaths");
    CalculatorWidget widget;
    const QString a = ostreltest::homeDir() + "/a.json";
    const QString b = ostreltest::homeDir() + "/b.json";
    ASSERT_TRUE(widget.saveCalculationTo(a));
    ASSERT_TRUE(widget.saveCalculationTo(b));
    widget.loadCalculation(a);
    widget.loadCalculation(a);
    EXPECT_EQ(QSettings().value("Calculator/RecentPaths").toStringList(), (QStringList{a, b}));
    QMenu* menu = widget.form().loadButton->menu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), "a.json");

    const QString unwritable = ostreltest::homeDir() + "/no/such/folder/c.json";
    EXPECT_FALSE(widget.saveCalculationTo(unwritable));
    EXPECT_TRUE(edittest::logHasError("Unable to save calculations to file " + unwritable));
    EXPECT_EQ(menu->actions().size(), 3);

    // Choosing an entry loads that file.
    CalculatorWidget fresh;
    fresh.loadConfig({});
    fresh.form().loadButton->menu()->actions()[1]->trigger(); // a.json, after the unwritable one
    EXPECT_EQ(fresh.model()->rowCount(), widget.model()->rowCount());
}

TEST_F(CalculatorTest, StandaloneAndEmbeddedScreenshots)
{
    uitest::applyTheme(QStringLiteral("dark"));
    CalculatorWidget widget;
    widget.loadConfig(calculations::toMap({row("Pb206/U238", "_206Pb / ChannelA", 4), row("Raw A", "ChannelA", 1),
                                           row("Broken", "NoSuchChannel * 2"), row("Later", "ChannelA * 2")}));
    widget.calculate();
    widget.model()->setData(widget.model()->index(3, 1), "ChannelA * 3");
    widget.resize(698, 400);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    EXPECT_TRUE(widget.form().calculateButton->isVisible());
    uitest::saveScreenshot(&widget, "calculator_standalone");

    widget.setEmbedded(true);
    ostreltest::processEvents();
    EXPECT_FALSE(widget.form().calculateButton->isVisible());
    EXPECT_FALSE(widget.form().closeButton->isVisible());
    EXPECT_TRUE(widget.form().saveButton->isVisible());
    uitest::saveScreenshot(&widget, "calculator_embedded");
}
