/*
 * Drives the browser's import of GeoReM reference values against saved pages on disk. A Python
 * script writes those pages once for the suite, every case gets its own copy, and the setting
 * GeoReM/PagesFolder points the browser at that copy. A case arms an answer for the coming modal
 * dialog, triggers an entry of the Add menu and then reads the JSON file the import wrote. The
 * option lists and their dates live in QSettings, which outlasts a single case, so the set-up
 * clears them. One case skips the dialogs and feeds values straight to addGeoReMValues().
 */
#include "rmfixture.h"
#include "modalanswers.h"

#include "log/log.h"
#include "python/ostrelpython.h"
#include "widgets/databrowser/referencematerialbrowser.h"

#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QJsonArray>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QToolButton>

#include <cmath>

namespace {

// Writes the saved GeoReM pages the script reads: the two query pages listing NIST610 and NIST612,
// the preferred-values page of NIST610 made from its rows of the reference-material table (pandas
// to_html; "ug/g" written "µg/g" as GeoReM shows it), and a published-values page of NIST610 with
// detail pages for four items.
const char* const pageWriter = R"PY(
import os, sys, urllib.parse
import pandas
csv, out = sys.argv[1], sys.argv[2]
q = lambda s: urllib.parse.quote(s, safe="")
os.makedirs(os.path.join(out, "preferred"), exist_ok=True)
os.makedirs(os.path.join(out, "published"), exist_ok=True)
os.makedirs(os.path.join(out, "detail", "610"), exist_ok=True)
form = ('<form id="refselect" method="post"><select name="refnames">'
        '<option value="NIST612">NIST 612</option><option value="NIST610">NIST 610</option>'
        '</select></form>')
for page in ("preferred", "published"):
    open(os.path.join(out, page + ".html"), "w").write("<html><body>" + form + "</body></html>")
rows = pandas.read_csv(csv)
rows = rows[rows["SRM"] == "NIST610"]
def cell(v):
    return "" if pandas.isna(v) else str(v)
table = [["Preferred values of NIST610", "", "", "", ""], ["Item", "Value", "Uncertainty", "Uncertainty Type", "Unit"]]
for _, r in rows.iterrows():
    table.append([r["Item"], repr(float(r["Value"])), cell(r["Uncertainty"]), cell(r["Uncertainty_Type"]),
                  str(r["Unit"]).replace("ug/g", "\u00b5g/g")])
info = pandas.DataFrame([["Material", "NIST610"], ["Type", "synthetic glass"]]).to_html(header=False, index=False)
values = pandas.DataFrame(table).to_html(header=False, index=False)
open(os.path.join(out, "preferred", q("NIST610") + ".html"), "w", encoding="utf-8").write(
    "<html><body>" + info + values + "</body></html>")
items = pandas.DataFrame([["Item", "Count"], ["Si", "3"], ["Pb", "6"], ["Empty", "0"], ["Gone", "1"]])
open(os.path.join(out, "published", q("NIST610") + ".html"), "w", encoding="utf-8").write(
    '<html><body><input type="hidden" name="chk_singlevalues" value="610">' + items.to_html(header=False, index=False) +
    "</body></html>")
def detail(item, values, units):
    frame = pandas.DataFrame({"Value": values, "Uncertainty": [0.1] * len(values),
                              "Uncertainty Type": ["2SD"] * len(values), "Unit": units})
    open(os.path.join(out, "detail", "610", q(item) + ".html"), "w", encoding="utf-8").write(
        "<html><body>" + frame.to_html(index=False) + "</body></html>")
detail("Si", [10.0, 10.0, 10.0], ["%m/m"] * 3)
detail("Pb", [1.0, 2.0, 3.0, 4.0, 5.0, 100.0], ["\u00b5g/g"] * 5 + ["ng/g"])
detail("Empty", [], [])
)PY";

// QFile::copy() does not replace a file that exists, so a page already at the target keeps its
// content. Whoever wants a fresh copy has to empty the target first, as the broken-pages case
// does.
void copyTree(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    // Without NoDotAndDotDot the recursion would enter "." and "..", that is, the same folder
    // again and its parent.
    for (const QFileInfo& entry : QDir(from).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (entry.isDir())
            copyTree(entry.filePath(), to + QLatin1Char('/') + entry.fileName());
        else
            QFile::copy(entry.filePath(), to + QLatin1Char('/') + entry.fileName());
    }
}

// Fixture with two lifetimes: the written pages and the writer's error text belong to the suite,
// the copied pages and the browser to one case. A case may therefore damage its pages without
// touching those of the next.
class GeoReM : public RMFixture
{
public:
    // The pages are written once; each case works on its own copy.
    static void SetUpTestSuite()
    {
        // Held by pointer so that the folder can be removed in TearDownTestSuite() and not only
        // when static objects are destroyed.
        written = new QTemporaryDir;
        const QString csv = ostreltest::sourceDir() +
                            QStringLiteral("/../shared/testdata/outside/reference-materials/SRM_GeoRem_Preferred_170622.csv");
        QProcess python;
        // With -c the script text itself takes the place of argv[0], so the table path arrives as
        // sys.argv[1] and the target folder as sys.argv[2].
        python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"), QString::fromUtf8(pageWriter), csv, written->path()});
        python.waitForFinished(60000);
        // An empty text stands for success. The error is kept here and asserted in SetUp(), so
        // each case fails with the script's own message.
        writerError = python.exitCode() == 0 ? QString() : QString::fromUtf8(python.readAllStandardError());
    }
    static void TearDownTestSuite()
    {
        delete written;
        written = nullptr;
    }

    void SetUp() override
    {
        // The base set-up comes first because the browser created at the end is built on the
        // session and on rms.
        RMFixture::SetUp();
        // A fatal failure in SetUp() makes GoogleTest skip the body of the case, so no case runs
        // on pages that were not written.
        ASSERT_TRUE(writerError.isEmpty()) << writerError.toStdString();
        ASSERT_TRUE(pages.isValid());
        copyTree(written->path(), pages.path());
        QSettings().setValue(QStringLiteral("PythonEnabled"), true);
        QSettings().setValue(QStringLiteral("GeoReM/PagesFolder"), pages.path());
        // A cached option list would be offered for up to thirty days in place of the page.
        // Removing both lists and both dates makes the first run of a case read its own pages.
        QSettings().remove(QStringLiteral("GeoReM/PreferredOptions"));
        QSettings().remove(QStringLiteral("GeoReM/PreferredCacheDate"));
        QSettings().remove(QStringLiteral("GeoReM/PublishedOptions"));
        QSettings().remove(QStringLiteral("GeoReM/PublishedCacheDate"));
        browser = std::make_unique<ReferenceMaterialBrowser>(Session().data(), rms);
    }
    void TearDown() override
    {
        // The browser was given the session and rms, so it has to go before the base class takes
        // its part down.
        browser.reset();
        RMFixture::TearDown();
    }

    // Runs an Add menu entry (1 preferred, 2 published); the dialog is answered by the action.
    void run(int entry, std::function<void(QDialog*)> answer)
    {
        // The answer is armed before the trigger because trigger() returns only after the modal
        // dialog has closed; the polling timer fires inside the dialog's own event loop. The limit
        // is generous since the option page is read before the dialog opens.
        modalanswers::answerNext<QDialog>([answer](QDialog* d) {
            // A message box is a QDialog too and would match here. Rejecting it lets trigger()
            // return, and the answer is not run on a box that lacks the expected fields.
            if (qobject_cast<QMessageBox*>(d)) {
                d->reject();
                return;
            }
            answer(d);
        }, 20000);
        browser->newButton()->menu()->actions().at(entry)->trigger();
        ostreltest::processEvents();
    }

    // Finds the fields by object name and uses them unchecked, so it may be called only on the two
    // import dialogs. An empty matrix is allowed and ends up as "Unspecified" in the file.
    static void fill(QDialog* d, const QString& name, const QString& matrix)
    {
        d->findChild<QLineEdit*>(QStringLiteral("nameLineEdit"))->setText(name);
        d->findChild<QLineEdit*>(QStringLiteral("matrixLineEdit"))->setText(matrix);
    }

    // name -> (value, uncertainty, units) of the written file.
    QMap<QString, std::tuple<double, double, QString>> fileValues(const QString& file) const
    {
        // The map sorts by name, which gives comparisons of its keys a fixed order. Should a name
        // occur twice in the file, the later entry wins.
        QMap<QString, std::tuple<double, double, QString>> out;
        for (const QJsonValue& v : readJson(folder.filePath(file)).value("Results").toArray()) {
            Result r;
            // The entry goes through Result::read(), so units are compared as the program reads
            // them back and not as raw JSON.
            r.read(v.toObject());
            out.insert(r.name(), {r.value(), r.uncertainty(), r.unitsAsString()});
        }
        return out;
    }

    static inline QTemporaryDir* written = nullptr;
    static inline QString writerError;
    // GoogleTest builds a new fixture object for each case, which gives every case a new folder.
    // Being declared before the browser, the folder is also destroyed after it.
    QTemporaryDir pages;
    std::unique_ptr<ReferenceMaterialBrowser> browser;
};

// Follows one import from the dialog to the file and checks the three kinds of change on the way:
// the default matrix, the unit spelling and the conversion of oxides to elements.
TEST_F(GeoReM, PreferredValuesBecomeAReferenceMaterialFile)
{
    run(1, [](QDialog* d) {
        auto* combo = d->findChild<QComboBox*>(QStringLiteral("georemNameComboBox"));
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(combo->count(), 2);
        // The page lists NIST612 before NIST610, so finding NIST610 first shows that the options
        // are sorted.
        EXPECT_EQ(combo->itemText(0), QStringLiteral("NIST610"));
        combo->setCurrentText(QStringLiteral("NIST610"));
        fill(d, QStringLiteral("NIST610_GeoReM"), QString());
        uitest::saveScreenshot(d, QStringLiteral("georem_preferred_dialog"));
        d->accept();
    });
    const auto values = fileValues(QStringLiteral("NIST610_GeoReM.json"));
    ASSERT_FALSE(values.isEmpty());
    const QJsonObject properties = readJson(folder.filePath("NIST610_GeoReM.json")).value("Properties").toObject();
    EXPECT_EQ(properties.value("Matrix").toString(), QStringLiteral("Unspecified"));
    // The typed name serves as file name and as the Name property; the material's name on the page
    // is not used for either.
    EXPECT_EQ(properties.value("Name").toString(), QStringLiteral("NIST610_GeoReM"));
    // Values in µg/g are kept as ppm: Li 468 ± 24 in the table.
    ASSERT_TRUE(values.contains("Li"));
    EXPECT_DOUBLE_EQ(std::get<0>(values["Li"]), 468.0);
    EXPECT_DOUBLE_EQ(std::get<1>(values["Li"]), 24.0);
    EXPECT_EQ(std::get<2>(values["Li"]), QStringLiteral("ppm"));
    // SiO2 69.7 ± 0.5 %m/m becomes Si: divided by the mass of SiO2 per mass of Si, 2.1393352 by
    // python3-periodictable (formula('SiO2').mass / Si.mass): 32.580 ± 0.2337 wt%.
    ASSERT_TRUE(values.contains("Si"));
    EXPECT_NEAR(std::get<0>(values["Si"]), 69.7 / 2.1393352441651388, 1e-3);
    EXPECT_NEAR(std::get<1>(values["Si"]), 0.5 / 2.1393352441651388, 1e-4);
    EXPECT_EQ(std::get<2>(values["Si"]), QStringLiteral("wtpc"));
    // The converted value replaces the oxide, it does not stand beside it.
    EXPECT_FALSE(values.contains("SiO2"));
    // Na2O 13.4 %m/m: 13.4 / (61.97894 / (2 * 22.98977)) = 9.941 (periodictable masses).
    EXPECT_NEAR(std::get<0>(values["Na"]), 13.4 * 2 * 22.98976928 / 61.97894, 2e-3);
}

// Plants a name that no page contains, so the offered list tells by itself whether it came from
// the cache or from the page.
TEST_F(GeoReM, TheOptionCacheHoldsThirtyDays)
{
    struct Case {
        int daysAgo;
        bool refetched;
    };
    const Case cases[] = {{30, false}, {31, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.daysAgo);
        QSettings().setValue(QStringLiteral("GeoReM/PreferredOptions"), QStringList{"CACHED-ONLY"});
        // By the time the browser looks, the first date is slightly more than thirty days old and
        // still has to count as thirty. The limit thus works on whole days: 30 is kept, 31 is
        // fetched again.
        QSettings().setValue(QStringLiteral("GeoReM/PreferredCacheDate"), QDateTime::currentDateTime().addDays(-c.daysAgo));
        QStringList offered;
        run(1, [&offered](QDialog* d) {
            auto* combo = d->findChild<QComboBox*>(QStringLiteral("georemNameComboBox"));
            for (int i = 0; i < combo->count(); ++i) offered << combo->itemText(i);
            // Rejecting ends the run before any values are fetched, since only the names matter
            // here.
            d->reject();
        });
        EXPECT_EQ(offered, c.refetched ? (QStringList{"NIST610", "NIST612"}) : QStringList{"CACHED-ONLY"});
        // After a refetch the settings must hold the new list; with a valid cache they must still
        // hold the planted one.
        EXPECT_EQ(QSettings().value(QStringLiteral("GeoReM/PreferredOptions")).toStringList(), offered);
    }
}

// Covers the published values, where each item has a detail page with several rows that are
// reduced to one value and one uncertainty.
TEST_F(GeoReM, PublishedValuesAreSummarisedFromTheDetailPages)
{
    run(2, [](QDialog* d) {
        auto* list = d->findChild<QListWidget*>(QStringLiteral("georemNameList"));
        auto* search = d->findChild<QLineEdit*>(QStringLiteral("georemSearchLineEdit"));
        ASSERT_NE(list, nullptr);
        // The search ignores case.
        search->setText(QStringLiteral("610"));
        // QLineEdit emits textEdited only for input by the user and not for setText(), so the
        // signal is sent by hand. Either text fits the first row, NIST610, and not the second,
        // NIST612.
        emit search->textEdited(QStringLiteral("nist610"));
        EXPECT_FALSE(list->item(0)->isHidden());
        EXPECT_TRUE(list->item(1)->isHidden());
        list->setCurrentRow(0);
        fill(d, QStringLiteral("NIST610_published"), QStringLiteral("Glass"));
        uitest::saveScreenshot(d, QStringLiteral("georem_published_dialog"));
        d->accept();
    });
    const auto values = fileValues(QStringLiteral("NIST610_published.json"));
    // Three equal rows: no spread, all kept: 10 wt% with SD 0 (Si is an element, not an oxide).
    ASSERT_TRUE(values.contains("Si"));
    EXPECT_DOUBLE_EQ(std::get<0>(values["Si"]), 10.0);
    // Every row of the detail page carries an uncertainty of 0.1, yet 0 is expected: the
    // uncertainty comes from the spread of the values and not from that column.
    EXPECT_DOUBLE_EQ(std::get<1>(values["Si"]), 0.0);
    EXPECT_EQ(std::get<2>(values["Si"]), QStringLiteral("wtpc"));
    // 1..5 and 100: mean 19.1667, population SD 36.22, z(100) = 2.23 is left out; the rest give
    // mean 3 and sample SD sqrt(2.5) = 1.5811; the unit is the most frequent one (µg/g, ppm).
    ASSERT_TRUE(values.contains("Pb"));
    // The first mean is (15 + 100) / 6 = 19.1667, so 100 enters as a bare number although its unit
    // is ng/g. Without it the squared deviations are 4 + 1 + 0 + 1 + 4 = 10, and 10 / 4 gives the
    // 2.5 under the root.
    EXPECT_NEAR(std::get<0>(values["Pb"]), 3.0, 1e-12);
    EXPECT_NEAR(std::get<1>(values["Pb"]), std::sqrt(2.5), 1e-12);
    EXPECT_EQ(std::get<2>(values["Pb"]), QStringLiteral("ppm"));
    // An item without rows and one whose page is missing are left out; the items are the rows of the
    // last table after its first (heading) row.
    EXPECT_FALSE(values.contains("Empty"));
    EXPECT_FALSE(values.contains("Gone"));
    // Comparing the whole key list also proves that the heading row did not turn into a value
    // called "Item".
    EXPECT_EQ(values.keys(), (QList<QString>{"Pb", "Si"}));
    EXPECT_EQ(readJson(folder.filePath("NIST610_published.json")).value("Properties").toObject().value("Matrix").toString(),
              QStringLiteral("Glass"));
}

// Damages one page per case and expects one particular warning and an unchanged folder. The
// failures fall into two groups: those met while reading the options, before a dialog can open,
// and those met after the dialog was accepted.
TEST_F(GeoReM, BrokenPagesGiveTheWarningsAndNoFile)
{
    struct Case {
        const char* label;
        const char* page;
        // Empty content means that the page is deleted, which plays the part of a failed fetch.
        QByteArray content;
        int entry;
        QString warning;
    };
    const QString optionsWarning =
        QStringLiteral("Unable to get preferred options from GeoReM. Please check your connection and try again.");
    const Case cases[] = {
        {"no form", "preferred.html", "<html><body><p>maintenance</p></body></html>", 1, optionsWarning},
        {"empty select", "preferred.html", "<form id=\"refselect\"><select name=\"refnames\"></select></form>", 1,
         optionsWarning},
        {"fetch error", "preferred.html", QByteArray(), 1, optionsWarning},
        {"no tables", "preferred/NIST610.html", "<html><body>nothing here</body></html>", 1,
         QStringLiteral("Failed to get preferred data for NIST610. Check your connection and try again.")},
        {"text values", "preferred/NIST610.html",
         "<table><tr><td>t</td></tr><tr><td>Item</td><td>Value</td><td>Unit</td></tr><tr><td>Li</td><td>n.d.</td><td>x</td></tr></table>"
         "<table><tr><td>t</td></tr><tr><td>Item</td><td>Value</td><td>Unit</td></tr><tr><td>Li</td><td>n.d.</td><td>x</td></tr></table>",
         1, QStringLiteral("Failed to get preferred data for NIST610. Check your connection and try again.")},
        {"published without identifier", "published/NIST610.html", "<table><tr><td>a</td></tr></table>", 2,
         QStringLiteral("Failed to get published data for NIST610. Check your connection and try again.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The fixture is set up by hand for each entry: this clears the cached options, so the
        // option page is read again, and creates a new browser. TearDown() at the end of the loop
        // is its counterpart.
        SetUp();
        // The page damaged by the previous entry must go first, because copyTree() leaves existing
        // files as they are.
        QDir(pages.path()).removeRecursively();
        copyTree(written->path(), pages.path());
        const QString page = pages.filePath(QLatin1String(c.page));
        if (c.content.isEmpty()) {
            QFile::remove(page);
        } else {
            QFile f(page);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.content);
        }
        QString warning;
        // One handler serves both groups. If the options fail, the first modal widget is already
        // the warning; otherwise it is the import dialog, and the warning follows.
        modalanswers::answerNext<QDialog>([&warning](QDialog* d) {
            if (auto* box = qobject_cast<QMessageBox*>(d)) {
                warning = box->text();
                box->accept();
                return;
            }
            // Only the published dialog has this list. In the preferred dialog the combo box stays
            // at its first entry, NIST610, the name the warnings quote.
            if (auto* list = d->findChild<QListWidget*>(QStringLiteral("georemNameList"))) list->setCurrentRow(0);
            // A usable name is needed, since an empty one is refused before the values are
            // fetched.
            fill(d, QStringLiteral("Broken"), QString());
            d->accept();
            // This can be armed after accept() because the fetch and its warning start only once
            // this callback has returned to the dialog's loop.
            modalanswers::answerNext<QMessageBox>([&warning](QMessageBox* box) {
                warning = box->text();
                box->accept();
            }, 20000);
        }, 20000);
        const QStringList before = QDir(folder.path()).entryList(QDir::Files);
        browser->newButton()->menu()->actions().at(c.entry)->trigger();
        ostreltest::processEvents();
        EXPECT_EQ(warning, c.warning);
        // A failed import must not leave a file behind, not even an empty Broken.json.
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), before);
        TearDown();
    }
}

// Tests the naming rule alone, without Python or a dialog. An item in %m/m is turned into its
// element only if it really is an oxide, so LOI, Os and O have to keep their names despite the
// letter O.
TEST_F(GeoReM, UnitsRuleNamesOxidesOnlyForElements)
{
    auto item = [](double value, const QString& units) {
        return QVariantMap{{"value", value}, {"uncert", value / 10}, {"uncert_type", "2SD"}, {"units", units}};
    };
    // Built from the code point, so the test does not depend on the encoding of the source file.
    const QString micro = QString(QChar(0x00B5)) + QStringLiteral("g/g");
    ReferenceMaterial rm;
    // TiO2 in µg/g keeps its name and value, as the conversion applies to mass percent only. The
    // isotope ratio without a unit becomes "ratio", and permil has no counterpart and becomes
    // "unknown".
    ReferenceMaterialBrowser::addGeoReMValues(
        rm, {{"LOI", item(1.5, "%m/m")},
             {"Os", item(2, "%m/m")},
             {"O", item(40, "%m/m")},
             {"Fe2O3", item(10, "%m/m")},
             {"FeO", item(5, "%m/m")},
             {"TiO2", item(300, micro)},
             {"87Sr/86Sr", item(0.7, "")},
             {"delta18O", item(5.5, "permil")}});
    QMap<QString, QString> got;
    for (Result* r : *rm.results())
        got.insert(r->name(), QStringLiteral("%1 %2").arg(r->value(), 0, 'g', 6).arg(r->unitsAsString()));
    // FeO after Fe2O3 in item order replaces it: 5 / (FeO mass / Fe mass) = 3.88652 by
    // python3-periodictable.
    ASSERT_TRUE(rm.hasResult("Fe"));
    // Had Fe2O3 won, the value would be near 10 / 1.4297 = 6.99, and a sum of both would be near
    // 10.88, so the number tells the three outcomes apart.
    EXPECT_NEAR(rm.resultCopy("Fe").value(), 3.88652421065525, 1e-3);
    EXPECT_TRUE(got.value("Fe").endsWith(" wtpc"));
    EXPECT_EQ(got.value("LOI"), QStringLiteral("1.5 wtpc"));
    EXPECT_EQ(got.value("Os"), QStringLiteral("2 wtpc"));
    EXPECT_EQ(got.value("O"), QStringLiteral("40 wtpc"));
    EXPECT_EQ(got.value("TiO2"), QStringLiteral("300 ppm"));
    EXPECT_EQ(got.value("87Sr/86Sr"), QStringLiteral("0.7 ratio"));
    EXPECT_EQ(got.value("delta18O"), QStringLiteral("5.5 unknown"));
    EXPECT_FALSE(got.contains("Fe2O3"));
    // "L" would appear if LOI were taken for an oxide and cut at its O.
    EXPECT_FALSE(got.contains("L"));
}

} // namespace

namespace {

TEST_F(GeoReM, PythonSwitchedOffGivesTheOptionsWarning)
{
    // The browser exists already, so the switch has to be read when the menu entry runs and not
    // when the browser is built.
    QSettings().setValue(QStringLiteral("PythonEnabled"), false);
    QString warning;
    modalanswers::answerNext<QMessageBox>([&warning](QMessageBox* box) {
        warning = box->text();
        box->accept();
    });
    browser->newButton()->menu()->actions().at(2)->trigger();
    EXPECT_EQ(warning, QStringLiteral("Unable to get published options from GeoReM. Please check your connection and try "
                                      "again."));
    // The empty answer is cached with its date, and the next run asks again.
    EXPECT_TRUE(QSettings().value(QStringLiteral("GeoReM/PublishedOptions")).toStringList().isEmpty());
    // The date is fresh although the list is empty. Age alone therefore cannot decide about the
    // cache: an empty list has to be fetched again whatever its date.
    EXPECT_TRUE(QSettings().contains(QStringLiteral("GeoReM/PublishedCacheDate")));
    QSettings().setValue(QStringLiteral("PythonEnabled"), true);
    QStringList offered;
    // Should the warning appear again, it matches as a QDialog as well; it has no list, so the
    // names stay empty and the comparison below fails without blocking the run.
    modalanswers::answerNext<QDialog>([&offered](QDialog* d) {
        if (auto* list = d->findChild<QListWidget*>(QStringLiteral("georemNameList")))
            for (int i = 0; i < list->count(); ++i) offered << list->item(i)->text();
        d->reject();
    }, 20000);
    browser->newButton()->menu()->actions().at(2)->trigger();
    EXPECT_EQ(offered, (QStringList{"NIST610", "NIST612"}));
}

} // namespace

namespace {

// The pages are intact here, so the only reason for a refusal is the missing name.
TEST_F(GeoReM, AnEmptyNameIsRefusedBeforeAnythingIsFetched)
{
    QString refusal;
    run(1, [&refusal](QDialog* d) {
        fill(d, QString(), QString());
        d->accept();
        modalanswers::answerNext<QMessageBox>([&refusal](QMessageBox* box) {
            refusal = box->text();
            box->accept();
        });
    });
    EXPECT_TRUE(refusal.contains(QStringLiteral("cannot name a reference-material file")));
    // An empty name joined with the suffix would give a file called just ".json".
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral(".json"))));
}

} // namespace
