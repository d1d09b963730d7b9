#include "qaqc/qaqcreportdocument.h"

#include <QRegularExpression>

namespace {

// The text between the opening tag of `element` (with any attributes) and its closing tag, or empty;
// `found` tells whether the element was there.
QString inner(const QString& html, const QString& element, bool* found)
{
    const QRegularExpression open(QStringLiteral("<%1(\\s[^>]*)?>").arg(element), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch start = open.match(html);
    *found = start.hasMatch();
    if (!*found)
        return QString();
    const int from = start.capturedEnd();
    const int to = html.indexOf(QStringLiteral("</%1>").arg(element), from, Qt::CaseInsensitive);
    return html.mid(from, to < 0 ? -1 : to - from);
}

} // namespace

QString qaqcPrintableHtml(const QString& html)
{
    static const QRegularExpression coloured(QStringLiteral("<td style=\"color:rgb\\(\\d+,\\d+,\\d+\\)\">"));
    QString out = html;
    out.replace(coloured, QStringLiteral("<td style=\"color:black\">"));
    return out;
}

QString qaqcVerdict(int status, bool judges)
{
    if (!judges) {
        switch (status) {
        case QAQCModule::Success: return QAQCModule::tr("This QA/QC module does not judge the values it shows.");
        case QAQCModule::SuccessWithWarnings:
        case QAQCModule::SuccessWithAlerts:
            return QAQCModule::tr("This QA/QC module does not judge the values it shows, and has a warning.");
        case QAQCModule::Error: return QAQCModule::tr("This QA/QC module could not show its values.");
        default: break;
        }
    }
    switch (status) {
    case QAQCModule::NotRun: return QAQCModule::tr("This QA/QC module has not specified a status.");
    case QAQCModule::Success: return QAQCModule::tr("This QA/QC module has passed.");
    case QAQCModule::SuccessWithWarnings: return QAQCModule::tr("This QA/QC module has passed with a warning.");
    case QAQCModule::SuccessWithAlerts: return QAQCModule::tr("This QA/QC module has passed with an alert.");
    case QAQCModule::Error: return QAQCModule::tr("This QA/QC module has NOT passed.");
    default: return QString();
    }
}

QString qaqcVerdict(const QAQCModule& module)
{
    return qaqcVerdict(int(module.status()), module.judges());
}

bool qaqcCouldNotCheck(const QAQCModule& module, QStringList* reasons)
{
    if (module.status() != QAQCModule::Error) return false;
    QStringList errors;
    bool findings = false;
    bool measured = false;
    for (const QAQCModule::QAQCMessage& m : module.messages()) {
        if (m.level == QAQCModule::ErrorMessage && !errors.contains(m.text)) errors << m.text;
        if (m.level == QAQCModule::InformationMessage)
            measured = true;
        else
            findings = true;
    }
    if (reasons) *reasons = errors;
    if (!findings) return true;
    // Errors after what the run measured are the comparisons it failed; errors alone say why it
    // could not measure.
    return !errors.isEmpty() && !measured;
}

QStringList qaqcFindings(const QList<QAQCModule::QAQCMessage>& messages)
{
    QStringList findings;
    for (const QAQCModule::QAQCMessage& m : messages) {
        const QString text = m.text.trimmed();
        if (m.level == QAQCModule::InformationMessage || text.isEmpty() || findings.contains(text)) continue;
        findings << text;
    }
    return findings;
}

QString qaqcReportDocument(QAQCModule& module)
{
    return qaqcReportDocument(module.name(), module.html(), qaqcVerdict(module), qaqcFindings(module.messages()));
}

QString qaqcReportDocument(const QString& title, const QString& html, const QString& verdict,
                           const QStringList& findings)
{
    static const QRegularExpression imageWithoutText(QStringLiteral("<img(?![^>]*\\salt=)"),
                                                     QRegularExpression::CaseInsensitiveOption);
    // A fragment that is already a document gives its parts; the module's own doctype, charset and
    // title make way for the document's.
    static const QRegularExpression ownHead(QStringLiteral("<meta\\s+charset[^>]*>|<title>.*?</title>"),
                                            QRegularExpression::CaseInsensitiveOption |
                                                QRegularExpression::DotMatchesEverythingOption);

    bool hasHead = false;
    bool hasBody = false;
    QString head = inner(html, QStringLiteral("head"), &hasHead);
    QString body = inner(html, QStringLiteral("body"), &hasBody);
    if (!hasBody) {
        body = html;
        if (hasHead) {
            const int end = html.indexOf(QStringLiteral("</head>"), 0, Qt::CaseInsensitive);
            body = end < 0 ? QString() : html.mid(end + 7);
        }
        static const QRegularExpression wrapper(QStringLiteral("<!DOCTYPE[^>]*>|</?html(\\s[^>]*)?>"),
                                                QRegularExpression::CaseInsensitiveOption);
        body.remove(wrapper);
    }
    head.remove(ownHead);
    body = qaqcPrintableHtml(body);
    body.replace(imageWithoutText, QStringLiteral("<img alt=\"QA/QC figure\""));

    // The outcome first: a reader of the file sees what the page's banner and summary said.
    if (!verdict.isEmpty()) {
        QString outcome = QStringLiteral("<div id=\"verdict\">\n<p><b>%1</b></p>\n").arg(verdict.toHtmlEscaped());
        if (!findings.isEmpty()) {
            outcome += QStringLiteral("<ul>\n");
            for (const QString& finding : findings)
                outcome += QStringLiteral("<li>%1</li>\n").arg(finding.toHtmlEscaped());
            outcome += QStringLiteral("</ul>\n");
        }
        // The module's report in a block of its own: a figure or text it begins with never joins the
        // last finding's line (where a printed page would set the bullet a figure's height above it).
        body = outcome + QStringLiteral("</div>\n<div id=\"report\">\n") + body.trimmed() + QStringLiteral("\n</div>\n");
    }

    QString text = title.isEmpty() ? QStringLiteral("QA/QC report") : title;
    text = text.toHtmlEscaped();
    return QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>%1</title>\n%2\n"
                          "</head>\n<body>\n%3\n</body>\n</html>\n")
        .arg(text, head.trimmed(), body.trimmed());
}
