// The Agebridge tool: the page it writes (compared with a golden file and read back by Python's own
// HTML and JSON readers), the accepted server addresses, template faults, the whole send on a
// hand-made session with the browser replaced, and the settings dialog.
//
// Fixture: channels constant over each selection, so each result is the constant with 2SE 0; the
// three selections of "Zircons" hold 206/238 = 0.1, 0.2, 0.3; 207/235 = 1, 2, 3; 207/206 = 0.07,
// 0.08, 0.09, and the two error correlations are registered as 0.5 and -0.25 for every selection.
// The correlation sent as rYZ is that of the columns Y and Z over each selection's points: with
// constant points it has no value (null).

#include "agebridgepage.h"
#include "agebridgetool.h"
#include "uitooltest.h"

#include "plugins/pluginmanager.h"
#include "plugins/uiplugin.h"
#include "results/result.h"
#include "resultsmanager/resultsmanager.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>

#include <cmath>
#include <limits>

using namespace uitooltest;

namespace {

// Marks points without a value. JSON has no NaN, so on the page it turns into null.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

QString testDir()
{
    return QStringLiteral(AGEBRIDGE_TEST_DIR);
}

// A file that cannot be opened gives an empty array, so a missing golden file or page shows up as
// a failed comparison, not as an error of its own.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A template with white space, quotes, markup, a line break and non-ASCII text inside its strings,
// keys out of alphabetical order and members of "data"/"U-Pb"/"data" that must be replaced.
const QByteArray kTemplate = R"({"zeta": "first  key", "alpha": [1, 2.5, null, true],
  "text": "He said \"hi\" <script>alert('x')</script> & left\nnext line ÅÆØ",
  "data": {"U-Pb": {"ierr": 2, "data": {"X=07/35": [9, 9], "keep": "me"}}},
  "optionschanged": false})";

// Python reads the page: the form's action and the input's value (HTML entities undone by the
// parser), then the JSON with its key order kept. Prints action, the top-level keys and the eleven
// members, one per line.
const char* const kReadPage = R"PY(
import json, sys
from html.parser import HTMLParser
class P(HTMLParser):
    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "form": self.action = a["action"]
        if tag == "input" and a.get("name") == "data": self.value = a["value"]
p = P()
p.feed(open(sys.argv[1], encoding="utf-8").read())
doc = json.loads(p.value, object_pairs_hook=lambda pairs: pairs)
top = [k for k, v in doc]
print(p.action)
print(" ".join(top))
d = dict(dict(dict(doc)["data"])["U-Pb"])
inner = d["data"]
print(" ".join(k for k, v in inner))
for k, v in inner:
    print(k, json.dumps(v))
print(json.dumps(dict(doc).get("text")))
print(json.dumps(dict(doc).get("zeta")))
)PY";

// Replaces what a send touches outside the tool: settings, session and browser. The browser is a
// lambda that notes each URL in opened and answers with openResult.
class AgebridgeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Settings outlive a case; without this a mirror or usePropErr stored by one would steer
        // the next.
        QSettings().clear();
        freshSession();
        Session().data()->setNormalStatsMethod(TimeSeriesData::smMeanNoOutlierRejection);
        opened.clear();
        // The lambda keeps this, and reads openResult when it is called, so a case can change the
        // answer after SetUp.
        agebridge::setUrlOpener([this](const QUrl& url) {
            opened << url;
            return openResult;
        });
    }
    void TearDown() override
    {
        // The opener is global and still points at this fixture, which is destroyed after
        // TearDown; a lambda without captures takes its place and reports that nothing was opened.
        agebridge::setUrlOpener([](const QUrl&) { return false; });
    }

    // Three selections of ten points with a gap of five.
    QSharedPointer<SelectionGroup> makeSession(bool withZ = true)
    {
        const int n = 50;
        OstrelArray y(n), x(n), z(n);
        y.fill(kNaN);
        x.fill(kNaN);
        z.fill(kNaN);
        // Selection j fills indices 5 + 15j to 14 + 15j, so 5-14, 20-29 and 35-44 of the 50. The
        // rest stays NaN, and the selections made below have the same limits.
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 10; ++i) {
                const double ys[] = {0.1, 0.2, 0.3}, zs[] = {0.07, 0.08, 0.09};
                y(5 + 15 * j + i) = ys[j];
                x(5 + 15 * j + i) = 1.0 * (j + 1);
                z(5 + 15 * j + i) = zs[j];
            }
        addChannel("Final Pb206/U238", TimeSeriesData::tsOutput, y);
        addChannel("Final Pb207/U235", TimeSeriesData::tsOutput, x);
        if (withZ) addChannel("Final Pb207/Pb206", TimeSeriesData::tsOutput, z);
        Session().results()->registerAssociatedResult("rho 206Pb/238U v 207Pb/235U",
                                                      [](QSharedPointer<Selection>) { return Result(0.5, 0.0); });
        Session().results()->registerAssociatedResult("rho 207Pb/206Pb v 238U/206Pb",
                                                      [](QSharedPointer<Selection>) { return Result(-0.25, 0.0); });
        auto group = Session().data()->createSelectionGroup("Zircons", SelectionGroup::sgSample);
        for (int j = 0; j < 3; ++j)
            addSelection(group, 5 + 15 * j, 14 + 15 * j, QStringLiteral("Z%1").arg(j + 1));
        return group;
    }

    QList<QUrl> opened;
    bool openResult = true;
};

} // namespace

TEST(AgebridgePage, GoldenPageEscapesEverythingAndKeepsTheTemplate)
{
    QFile page(":/redirect.html");
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    // A row holds X, Y and Z, each followed by its error, then rXY and rYZ. The second row has no
    // error for X, which must come out as null and not shorten the array.
    const QVector<agebridge::Row> rows = {{1.0, 0.01, 0.1, 0.001, 0.07, 0.0007, 0.5, -0.25},
                                          {2.5, kNaN, 0.2, 0.002, 0.08, 0.0008, 0.4, -0.2}};
    const QByteArray json = agebridge::fillTemplate(kTemplate, rows);
    QString error;
    // The & and the ' are legal in the address but have a meaning in HTML, so the page must escape
    // them and the parser must give them back unchanged.
    const QString address = agebridge::postAddress("https://mirror.example/x&y'z/", &error);
    const QByteArray html = agebridge::buildPage(page.readAll(), json, address);

    const QString golden = testDir() + QStringLiteral("/golden_page.html");
    // With the variable set, the page just built becomes the golden file and the comparison below
    // passes by definition. The file closes at the end of the block, so it is complete before it
    // is read.
    if (qEnvironmentVariableIsSet("AGEBRIDGE_WRITE_GOLDEN")) {
        QFile out(golden);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(html);
    }
    EXPECT_EQ(html, readFile(golden));
    EXPECT_FALSE(html.contains("<script>"));
    EXPECT_FALSE(html.contains("alert('x')"));

    QTemporaryDir dir;
    const QString path = dir.filePath("page.html");
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(html);
    // Python opens the file while out is still in scope, so buffered text has to be written out
    // first.
    out.close();
    const QStringList lines = runPython(QString::fromUtf8(kReadPage), {path}).split('\n');
    ASSERT_GE(lines.size(), 15);
    EXPECT_EQ(lines[0], "https://mirror.example/x&y'z/init");
    EXPECT_EQ(lines[1], "zeta alpha text data optionschanged");
    // Members already there keep their place, X=07/35 with its [9, 9] replaced and "keep"
    // untouched; the other ten are added behind them.
    EXPECT_EQ(lines[2], "X=07/35 keep err[X] Y=06/38 err[Y] Z=07/06 err[Z] (rXY) (rYZ) (C) (omit) (comment)");
    // Entries 3 to 14 print these members in that order, one each. "keep" takes entry 4, so err[X]
    // is entry 5 and (rXY) entry 10.
    EXPECT_EQ(lines[3], "X=07/35 [1.0, 2.5]");
    EXPECT_EQ(lines[5], "err[X] [0.01, null]");
    EXPECT_EQ(lines[10], "(rXY) [0.5, 0.4]");
    EXPECT_EQ(lines[12], "(C) []");
    EXPECT_EQ(lines[15], R"("He said \"hi\" <script>alert('x')</script> & left\nnext line \u00c5\u00c6\u00d8")");
    EXPECT_EQ(lines[16], R"("first  key")");
}

TEST(AgebridgePage, OnlyHttpAndHttpsServersAreAccepted)
{
    struct Case
    {
        QString mirror, address;
    };
    const QList<Case> cases = {
        {"https://london.example.org", "https://london.example.org/init"},
        {"https://london.example.org/", "https://london.example.org/init"},
        {"http://host.example/app/init", "http://host.example/app/init"},
        {"http://host.example/app/init/", "http://host.example/app/init"},
        {"HTTPS://HOST.EXAMPLE", "HTTPS://HOST.EXAMPLE/init"},
        {"javascript:alert(1)", ""},
        {"JavaScript://host.example/%0Aalert(1)", ""},
        {"file:///etc/passwd", ""},
        {"data:text/html,<b>x</b>", ""},
        {"ftp://host.example", ""},
        {"https://", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        QString error;
        EXPECT_EQ(agebridge::postAddress(c.mirror, &error), c.address) << c.mirror.toStdString();
        if (c.address.isEmpty()) {
            EXPECT_TRUE(error.contains("not an http or https address")) << c.mirror.toStdString();
        }
    }
}

TEST(AgebridgePage, TemplateFaultsNameTheirReason)
{
    // The templates fail at ever deeper levels: the parse, the outer object, "data", then the
    // innermost "data". The expected text is only a part of the message, so the wording around it
    // may change.
    const QList<QPair<QByteArray, QString>> cases = {{"{not json", "not valid JSON"},
                                                     {"[1, 2]", "not a JSON object"},
                                                     {R"({"data": 3})", "\"data\" is not an object"},
                                                     {R"({"data": {"U-Pb": {"data": []}}})", "\"data\"/\"U-Pb\"/\"data\" is not"}};
    for (const auto& c : cases) {
        try {
            agebridge::fillTemplate(c.first, {});
            ADD_FAILURE() << c.first.constData();
        } catch (const std::runtime_error& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(c.second)) << e.what();
        }
    }
    // A missing path is made; an empty group gives eleven empty arrays.
    const QByteArray json = agebridge::fillTemplate("{}", {});
    // The J delimiter is needed because keys such as "(rXY)" contain )", which would end a plain
    // raw string. The comparison is byte for byte, so the output has no white space.
    EXPECT_EQ(json, R"J({"data":{"U-Pb":{"data":{"X=07/35":[],"err[X]":[],"Y=06/38":[],"err[Y]":[],"Z=07/06":[],)J"
                    R"J("err[Z]":[],"(rXY)":[],"(rYZ)":[],"(C)":[],"(omit)":[],"(comment)":[]}}}})J");
}

TEST(AgebridgePage, PageFileIsPrivateAndNew)
{
    QString error;
    const QString first = agebridge::writePrivatePage("<html>1</html>", &error);
    const QString second = agebridge::writePrivatePage("<html>2</html>", &error);
    ASSERT_FALSE(first.isEmpty()) << error.toStdString();
    EXPECT_NE(first, second);
    const QFileInfo info(first);
    EXPECT_EQ(info.absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    EXPECT_TRUE(info.fileName().startsWith("agebridge-"));
    // Keeps the read and write bits of group and others, which must all be off; the owner's bits
    // are not compared.
    EXPECT_EQ(info.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                                    QFileDevice::WriteOther),
              QFileDevice::Permissions());
    EXPECT_EQ(readFile(first), "<html>1</html>");
    QFile::remove(first);
    QFile::remove(second);
}

TEST_F(AgebridgeTest, SendWritesThePageOfTheChosenGroupAndOpensIt)
{
    makeSession();
    // Queued before the send, because the group prompt is modal and sendData() does not return
    // until it is answered.
    answerNextPrompt("Zircons");
    AgebridgeTool tool;
    tool.sendData();
    ASSERT_EQ(opened.size(), 1);
    const QString path = opened.first().toLocalFile();
    EXPECT_EQ(path, AgebridgeTool::lastPageFile());
    const QStringList lines = runPython(QString::fromUtf8(kReadPage), {path}).split('\n');
    ASSERT_GE(lines.size(), 14);
    EXPECT_EQ(lines[0], "https://london.agebridge.example/init");
    EXPECT_EQ(lines[1], "constants settings data languages data4server optionschanged");
    // Without the extra "keep", the members after X sit one entry earlier than in the golden page:
    // err[X] is entry 4 and (rXY) entry 9.
    EXPECT_EQ(lines[3], "X=07/35 [1.0, 2.0, 3.0]");
    EXPECT_EQ(lines[4], "err[X] [0.0, 0.0, 0.0]");
    EXPECT_EQ(lines[5], "Y=06/38 [0.1, 0.2, 0.3]");
    EXPECT_EQ(lines[7], "Z=07/06 [0.07, 0.08, 0.09]");
    EXPECT_EQ(lines[9], "(rXY) [0.5, 0.5, 0.5]");
    EXPECT_EQ(lines[10], "(rYZ) [null, null, null]");
    EXPECT_EQ(lines[13], "(comment) []");

    // A second send replaces the page file and removes the first.
    answerNextPrompt("Zircons");
    tool.sendData();
    ASSERT_EQ(opened.size(), 2);
    EXPECT_NE(opened.at(1), opened.at(0));
    EXPECT_FALSE(QFile::exists(path));
    QFile::remove(opened.at(1).toLocalFile());
}

// rYZ is the correlation of the columns sent, Y = 206Pb/238U and Z = 207Pb/206Pb, not the scheme's
// Tera-Wasserburg correlation of 207Pb/206Pb against 238U/206Pb (registered here as +0.7, the sign
// that pair has). Over eight points y = 0.1 (1 + 0.01 u) and z = 0.07 (1 - 0.01 u + 0.01 v), with
// u = (1, -1, ...) and v = (1, 1, -1, -1, ...) orthogonal and summing to 0, so by hand
// corr(y, z) = -(u.u) / (|u| |v - u|) = -8 / (sqrt(8) sqrt(16)) = -1/sqrt(2).
TEST_F(AgebridgeTest, SendsTheCorrelationOfTheColumnsItSends)
{
    const int n = 12;
    OstrelArray y(n, arma::fill::value(kNaN)), x(n, arma::fill::value(kNaN)), z(n, arma::fill::value(kNaN));
    // Fills indices 2 to 9, the limits of the selection below. u runs +, -, +, - and v runs +, +,
    // -, -, so over eight points each sums to 0 and so does their product.
    for (int i = 0; i < 8; ++i) {
        const double u = i % 2 == 0 ? 1 : -1;
        const double v = i % 4 < 2 ? 1 : -1;
        y(2 + i) = 0.1 * (1 + 0.01 * u);
        z(2 + i) = 0.07 * (1 - 0.01 * u + 0.01 * v);
        x(2 + i) = y(2 + i) * z(2 + i) * 137.818;
    }
    addChannel("Final Pb206/U238", TimeSeriesData::tsOutput, y);
    addChannel("Final Pb207/U235", TimeSeriesData::tsOutput, x);
    addChannel("Final Pb207/Pb206", TimeSeriesData::tsOutput, z);
    Session().results()->registerAssociatedResult("rho 206Pb/238U v 207Pb/235U",
                                                  [](QSharedPointer<Selection>) { return Result(0.5, 0.0); });
    Session().results()->registerAssociatedResult("rho 207Pb/206Pb v 238U/206Pb",
                                                  [](QSharedPointer<Selection>) { return Result(0.7, 0.0); });
    auto group = Session().data()->createSelectionGroup("Zircons", SelectionGroup::sgSample);
    addSelection(group, 2, 9, QStringLiteral("Z1"));
    answerNextPrompt("Zircons");
    // The tool is a temporary and gone after this statement; the page file has to outlast it,
    // since it is read afterwards.
    AgebridgeTool().sendData();
    ASSERT_EQ(opened.size(), 1);
    const QStringList lines = runPython(QString::fromUtf8(kReadPage), {opened.first().toLocalFile()}).split('\n');
    ASSERT_GE(lines.size(), 11);
    ASSERT_TRUE(lines[10].startsWith("(rYZ) [")) << lines[10].toStdString();
    // "(rYZ) [" is 7 characters, and the last one of the text is the closing bracket. With one
    // selection a single number is left; null or a list would convert to 0 and fail the next
    // check.
    const double sent = lines[10].mid(7).chopped(1).toDouble();
    // About -0.707. The registered 0.7 has nearly the same size, so it is the sign that tells the
    // two apart.
    EXPECT_NEAR(sent, -1.0 / std::sqrt(2.0), 1e-12);
    QFile::remove(opened.first().toLocalFile());
}

TEST_F(AgebridgeTest, PropagatedUncertaintiesWhenAskedFor)
{
    auto group = makeSession();
    QSettings().setValue("Agebridge/usePropErr", true);
    const auto y = Session().data()->timeSeries("Final Pb206/U238");
    for (const auto& s : group->selections()) {
        Session().results()->result(s, y);
        Session().results()->setPropagatedUncertainty(s, y->name(), 0.004);
    }
    answerNextPrompt("Zircons");
    AgebridgeTool().sendData();
    ASSERT_EQ(opened.size(), 1);
    const QStringList lines = runPython(QString::fromUtf8(kReadPage), {opened.first().toLocalFile()}).split('\n');
    ASSERT_GE(lines.size(), 7);
    // Constant points have an error of 0, so 0.004 can only be the propagated value set above.
    EXPECT_EQ(lines[6], "err[Y] [0.004, 0.004, 0.004]");
    QFile::remove(opened.first().toLocalFile());
}

TEST_F(AgebridgeTest, UnsafeMirrorFromThePreferencesWritesNoPage)
{
    makeSession();
    QSettings().setValue("Agebridge/mirror", "javascript:alert(1)");
    QString message;
    // Answers for both dialogs, the group prompt and the message box, have to be ready before the
    // send. The box's handler runs inside sendData(), which is why it can write to a local, and it
    // must accept the box or the send would not return.
    answerNextPrompt("Zircons");
    onNextModal<QMessageBox>([&message](QMessageBox* box) {
        message = box->text();
        box->accept();
    });
    AgebridgeTool().sendData();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(message, "The Agebridge server address \"javascript:alert(1)\" is not an http or https address.");
}

TEST_F(AgebridgeTest, MissingChannelNamesAllThreeAndNoGroupsIsReported)
{
    makeSession(false);
    QString message;
    readNextMessage(&message);
    AgebridgeTool().sendData();
    EXPECT_EQ(message, "This plugin requires the following channels to be present: Final Pb206/U238, "
                       "Final Pb207/U235, Final Pb207/Pb206");
    freshSession();
    // One point is enough to pass the channel check, so the send gets as far as looking for
    // groups. No prompt answer is queued: it has to stop before asking.
    addChannel("Final Pb206/U238", TimeSeriesData::tsOutput, OstrelArray{1.0});
    addChannel("Final Pb207/U235", TimeSeriesData::tsOutput, OstrelArray{1.0});
    addChannel("Final Pb207/Pb206", TimeSeriesData::tsOutput, OstrelArray{1.0});
    readNextMessage(&message);
    AgebridgeTool().sendData();
    EXPECT_EQ(message, "There are no groups available to send to Agebridge.");
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(AgebridgeTest, FailedOpenNamesThePageFile)
{
    makeSession();
    // The page is still written and the opener still called once; only its answer is no.
    openResult = false;
    QString message;
    answerNextPrompt("Zircons");
    onNextModal<QMessageBox>([&message](QMessageBox* box) {
        message = box->text();
        box->accept();
    });
    AgebridgeTool().sendData();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(message, "The browser could not open the Agebridge page " + opened.first().toLocalFile());
    QFile::remove(opened.first().toLocalFile());
}

TEST_F(AgebridgeTest, SettingsDialogLocksKnownServersAndStoresOnOk)
{
    // An address that is not in the list of servers, so the dialog shows it as "Custom" and leaves
    // the field open for editing.
    QSettings().setValue("Agebridge/mirror", "https://own.example/");
    onNextModal<QDialog>([](QDialog* d) {
        auto* box = d->findChild<QComboBox*>("mirror");
        auto* url = d->findChild<QLineEdit*>("url");
        EXPECT_EQ(box->currentText(), "Custom");
        EXPECT_TRUE(url->isEnabled());
        EXPECT_EQ(url->text(), "https://own.example/");
        d->resize(420, d->sizeHint().height());
        saveScreenshot(d, "agebridge_settings_custom");
        const int london = box->findText("London");
        box->setCurrentIndex(london);
        // setCurrentIndex() does not emit activated, which Qt sends for a user's choice only; the
        // dialog fills and locks the field on this signal.
        emit box->activated(london);
        EXPECT_FALSE(url->isEnabled());
        EXPECT_EQ(url->text(), AgebridgeTool::defaultMirror());
        d->findChild<QCheckBox*>("usePropErr")->setChecked(true);
        saveScreenshot(d, "agebridge_settings_london");
        d->accept();
    });
    AgebridgeTool().showSettings();
    EXPECT_EQ(QSettings().value("Agebridge/mirror").toString(), AgebridgeTool::defaultMirror());
    EXPECT_TRUE(QSettings().value("Agebridge/usePropErr").toBool());
    // Read without a fallback value, so "default" really was stored, though nobody typed it.
    EXPECT_EQ(QSettings().value("Agebridge/template").toString(), "default");

    onNextModal<QDialog>([](QDialog* d) {
        d->findChild<QLineEdit*>("template")->setText("/elsewhere.json");
        d->reject();
    });
    AgebridgeTool().showSettings();
    EXPECT_EQ(QSettings().value("Agebridge/template").toString(), "default");
}

TEST_F(AgebridgeTest, ShippedPluginOffersSendAndSettings)
{
    Plugins().enablePluginTypes({"UI"});
    Plugins().findPlugins();
    ASSERT_TRUE(Plugins().uiMetaData().contains("Agebridge"));
    EXPECT_EQ(Plugins().uiMetaData().value("Agebridge").description, "Sends data to an Agebridge instance.");
    UIPlugin* plugin = Plugins().uiPluginInstances().value("Agebridge");
    ASSERT_NE(plugin, nullptr);
    const UIElements elements = plugin->createUIElements();
    ASSERT_NE(elements.action, nullptr);
    EXPECT_EQ(elements.menuPath, QStringList{"Visualization"});
    QStringList texts;
    for (QAction* a : elements.action->menu()->actions())
        texts << a->text();
    EXPECT_EQ(texts, (QStringList{"Send data", "Settings"}));
    // Plugins() is shared by the process, so the hooks are taken out again before the case ends.
    plugin->uninstallUIHooks();
}
