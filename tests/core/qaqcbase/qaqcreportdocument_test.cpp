#include "qaqc/qaqcreportdocument.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// An independent reading of the document with Python's own HTML parser: the doctype, <html> with a
// language, a head with a UTF-8 charset and a title, a body, every picture with a text alternative, and
// every element closed in order (but those whose end tag HTML lets a document leave out). Prints "OK"
// or what is wrong.
const char* const kChecker = R"(
import sys
from html.parser import HTMLParser
VOID = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source", "track", "wbr"}
OPTIONAL_END = {"p", "li", "td", "th", "tr", "thead", "tbody", "tfoot", "option", "dt", "dd"}
class Check(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.doctype = None; self.stack = []; self.seen = []; self.problems = []
        self.charset = False; self.title = ""; self.in_title = False; self.lang = None
    def handle_decl(self, decl):
        self.doctype = decl
    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if not self.seen and tag != "html": self.problems.append("first element is %s" % tag)
        self.seen.append(tag)
        if tag == "html": self.lang = a.get("lang")
        if tag == "meta" and a.get("charset", "").lower() == "utf-8": self.charset = True
        if tag == "img" and not a.get("alt"): self.problems.append("img without alt")
        if tag == "title": self.in_title = True
        if tag not in VOID: self.stack.append(tag)
    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)
        if tag not in VOID: self.stack.pop()
    def handle_endtag(self, tag):
        if tag == "title": self.in_title = False
        while self.stack and self.stack[-1] != tag and self.stack[-1] in OPTIONAL_END: self.stack.pop()
        if not self.stack or self.stack[-1] != tag:
            self.problems.append("</%s> does not close %s" % (tag, self.stack[-1] if self.stack else "anything"))
        else:
            self.stack.pop()
    def handle_data(self, data):
        if self.in_title: self.title += data
c = Check(); c.feed(sys.stdin.read()); c.close()
if c.doctype is None or c.doctype.lower() != "doctype html": c.problems.append("doctype %r" % c.doctype)
if not c.lang: c.problems.append("no lang")
if not c.charset: c.problems.append("no utf-8 charset")
if c.seen.count("head") != 1 or c.seen.count("body") != 1 or c.seen.count("title") != 1: c.problems.append("head/body/title %s" % c.seen[:6])
if c.stack: c.problems.append("left open: %s" % c.stack)
print("OK " + c.title if not c.problems else "; ".join(c.problems))
)";

// What a reader of the document sees first in its body: the verdict paragraph and the findings listed
// under it, read by Python's HTML parser; and the text of the body's first heading.
const char* const kVerdictReader = R"(
import json, sys
from html.parser import HTMLParser
class Read(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.path = []; self.verdict = ""; self.findings = []; self.first = None; self.heading = ""
    def handle_starttag(self, tag, attrs):
        if self.path and self.path[-1] == "body" and self.first is None:
            self.first = dict(attrs).get("id", tag)
        self.path.append(tag)
        if tag == "li": self.findings.append("")
    def handle_endtag(self, tag):
        while self.path and self.path.pop() != tag: pass
    def handle_data(self, data):
        if "li" in self.path: self.findings[-1] += data
        elif "p" in self.path and "div" in self.path: self.verdict += data
        elif "h1" in self.path: self.heading += data
r = Read(); r.feed(sys.stdin.read()); r.close()
print(json.dumps({"verdict": r.verdict, "findings": r.findings, "first": r.first, "heading": r.heading}))
)";

QString runPython(const char* script, const QString& document)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script)});
    python.waitForStarted();
    python.write(document.toUtf8());
    python.closeWriteChannel();
    python.waitForFinished(30000);
    return QString::fromUtf8(python.readAllStandardOutput()).trimmed() + QString::fromUtf8(python.readAllStandardError());
}

QString checked(const QString& document)
{
    return runPython(kChecker, document);
}

QJsonObject verdictOf(const QString& document)
{
    return QJsonDocument::fromJson(runPython(kVerdictReader, document).toUtf8()).object();
}

// A module that has run: its status and messages as a test sets them, its report a heading.
class FinishedCheck : public QAQCModule
{
public:
    QWidget* settingsWidget() override { return nullptr; }
    QString name() override { return QStringLiteral("Finished <check>"); }
    void updateReport() override { pushHtml(QStringLiteral("<h1>Report</h1>")); }
    void run() override {}

    void finish(Status status, const QList<std::pair<MessageLevel, QString>>& messages)
    {
        m_status = status;
        m_messages.clear();
        for (const auto& [level, text] : messages) {
            QAQCMessage m;
            m.level = level;
            m.text = text;
            m_messages.append(m);
        }
        clearReport();
        updateReport();
    }
};

TEST(QAQCReportDocument, EveryFormOfReportBecomesAWellFormedDocument)
{
    // The shape the modules write: a head of styles, then a body of headings, figures and tables.
    const QString moduleReport = QStringLiteral(
        "<head>    <style>    #data {  border-collapse: collapse;}    </style>    </head>    <body><h1>NIST612</h1>"
        "<p><img src=\"data:image/png;base64,iVBORw0KGgo=\"></p><table id=\"data\"><tr><th>Element</th></tr>"
        "<tr><td style=\"color:rgb(12,34,56)\">Sr88</td><td style=\"color:orange\">ok</td></tr><tr></tr></table>");
    struct Case {
        const char* what;
        QString title;
        QString html;
        QString expectedTitle;
    };
    const Case cases[] = {
        {"a module's head and body", "Secondary Check", moduleReport, "Secondary Check"},
        {"a body alone", "Z Score", "<h2>Scores</h2><p>None <img src=\"a.png\" alt=\"given\">", "Z Score"},
        {"a document of its own", "Element Check",
         "<!DOCTYPE html><html><head><meta charset=\"latin1\"><title>old</title></head><body><p>x</p></body></html>",
         "Element Check"},
        {"nothing", "", "", "QA/QC report"},
        {"a title that is markup", "<b>A & B</b>", "<p>x</p>", "<b>A & B</b>"},
    };
    for (const Case& c : cases) {
        const QString document = qaqcReportDocument(c.title, c.html);
        EXPECT_EQ(checked(document), "OK " + c.expectedTitle) << c.what << "\n" << document.toStdString();
    }
    const QString document = qaqcReportDocument("Secondary Check", moduleReport);
    EXPECT_TRUE(document.startsWith("<!DOCTYPE html>\n<html lang=\"en\">"));
    EXPECT_TRUE(document.contains("<td style=\"color:black\">Sr88</td>"));
    EXPECT_TRUE(document.contains("<td style=\"color:orange\">ok</td>"));
    EXPECT_TRUE(document.contains("#data {  border-collapse: collapse;}"));
    EXPECT_TRUE(document.contains("<img alt=\"QA/QC figure\" src=\"data:image/png;base64,iVBORw0KGgo=\">"));
    EXPECT_TRUE(qaqcReportDocument("x", "<img src=\"a.png\" alt=\"given\">").contains("<img src=\"a.png\" alt=\"given\">"));
}

// The file says what the page says: the verdict of the banner, then every warning, alert and error in
// the module's words (text, not markup), each once, before the module's own report.
TEST(QAQCReportDocument, TheVerdictAndEveryFindingOpenTheBody)
{
    FinishedCheck module;
    module.finish(QAQCModule::SuccessWithAlerts,
                  {{QAQCModule::AlertMessage, "Mg24_ppm of NIST612_1 had a z-score of -1.08, beyond the alarm tolerance of 0."},
                   {QAQCModule::InformationMessage, "Test"},
                   {QAQCModule::WarningMessage, "Sr88 <b>& co</b> is high."},
                   {QAQCModule::AlertMessage, "Mg24_ppm of NIST612_1 had a z-score of -1.08, beyond the alarm tolerance of 0."},
                   {QAQCModule::ErrorMessage, "  "},
                   {QAQCModule::ErrorMessage, "No age."}});
    const QString document = qaqcReportDocument(module);
    EXPECT_EQ(checked(document), "OK Finished <check>") << document.toStdString();
    const QJsonObject read = verdictOf(document);
    EXPECT_EQ(read["first"].toString(), "verdict");
    EXPECT_EQ(read["verdict"].toString(), "This QA/QC module has passed with an alert.");
    const QJsonArray findings = read["findings"].toArray();
    ASSERT_EQ(findings.size(), 3) << document.toStdString();
    EXPECT_EQ(findings[0].toString(), "Mg24_ppm of NIST612_1 had a z-score of -1.08, beyond the alarm tolerance of 0.");
    EXPECT_EQ(findings[1].toString(), "Sr88 <b>& co</b> is high.");
    EXPECT_EQ(findings[2].toString(), "No age.");
    EXPECT_EQ(read["heading"].toString(), "Report");
}

// Each status has the words of its banner; a pass lists nothing, and a value that is no status gives
// a document without a verdict.
TEST(QAQCReportDocument, EachStatusGivesItsBannersWords)
{
    struct Case
    {
        int status;
        const char* verdict;
    };
    const Case cases[] = {
        {QAQCModule::NotRun, "This QA/QC module has not specified a status."},
        {QAQCModule::Success, "This QA/QC module has passed."},
        {QAQCModule::SuccessWithWarnings, "This QA/QC module has passed with a warning."},
        {QAQCModule::SuccessWithAlerts, "This QA/QC module has passed with an alert."},
        {QAQCModule::Error, "This QA/QC module has NOT passed."},
        {7, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(qaqcVerdict(c.status), QString::fromUtf8(c.verdict));
        FinishedCheck module;
        module.finish(QAQCModule::Status(c.status), {});
        const QJsonObject read = verdictOf(qaqcReportDocument(module));
        EXPECT_EQ(read["verdict"].toString(), QString::fromUtf8(c.verdict));
        EXPECT_TRUE(read["findings"].toArray().isEmpty());
        EXPECT_EQ(read["first"].toString(), *c.verdict ? "verdict" : "h1");
    }
}

} // namespace

// A module that only shows values says so instead of saying that it passed; its failure is that it
// could not show them.
TEST(QAQCReportDocument, AModuleThatDoesNotJudgeSaysSo)
{
    struct Case
    {
        int status;
        const char* verdict;
    };
    const Case cases[] = {
        {QAQCModule::NotRun, "This QA/QC module has not specified a status."},
        {QAQCModule::Success, "This QA/QC module does not judge the values it shows."},
        {QAQCModule::SuccessWithWarnings, "This QA/QC module does not judge the values it shows, and has a warning."},
        {QAQCModule::SuccessWithAlerts, "This QA/QC module does not judge the values it shows, and has a warning."},
        {QAQCModule::Error, "This QA/QC module could not show its values."},
        {7, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(qaqcVerdict(c.status, false), QString::fromUtf8(c.verdict));
    }
}

// A check that ended with an error could not check when it said so in an error message without
// first saying what it measured (or said nothing at all); one that measured and then failed on its
// findings, errors among them, or whose findings are warnings and alerts only, ran and failed on them.
TEST(QAQCReportDocument, ACheckThatFailedOnItsFindingsRanAndOneThatSaidWhyItCouldNotDidNot)
{
    using M = QAQCModule;
    struct Case
    {
        const char* what;
        M::Status status;
        QList<std::pair<M::MessageLevel, QString>> messages;
        bool couldNotCheck;
        QStringList reasons;
    };
    const Case cases[] = {
        {"a pass", M::Success, {}, false, {}},
        {"warnings", M::SuccessWithWarnings, {{M::WarningMessage, "w"}}, false, {}},
        {"failed on an alert", M::Error, {{M::InformationMessage, "1000 ± 5"}, {M::AlertMessage, "too far"}}, false, {}},
        {"failed on an error after measuring", M::Error,
         {{M::InformationMessage, "1000 ± 5"}, {M::ErrorMessage, "too far"}}, false, {"too far"}},
        {"failed on alerts alone", M::Error, {{M::AlertMessage, "far"}}, false, {}},
        {"no reason", M::Error, {{M::InformationMessage, "1000 ± 5"}}, true, {}},
        {"said why", M::Error, {{M::ErrorMessage, "no group"}, {M::AlertMessage, "far"}, {M::ErrorMessage, "no group"}},
         true, {"no group"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FinishedCheck module;
        module.finish(c.status, c.messages);
        QStringList reasons{"stale"};
        EXPECT_EQ(qaqcCouldNotCheck(module, &reasons), c.couldNotCheck);
        if (c.status == M::Error) {
            EXPECT_EQ(reasons, c.reasons);
        }
    }
}
