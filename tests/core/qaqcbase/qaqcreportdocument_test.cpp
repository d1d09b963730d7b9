#include "qaqc/qaqcreportdocument.h"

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

QString checked(const QString& document)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(kChecker)});
    python.waitForStarted();
    python.write(document.toUtf8());
    python.closeWriteChannel();
    python.waitForFinished(30000);
    return QString::fromUtf8(python.readAllStandardOutput()).trimmed() + QString::fromUtf8(python.readAllStandardError());
}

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

} // namespace
