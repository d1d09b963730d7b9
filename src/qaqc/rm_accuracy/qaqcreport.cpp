#include "qaqcreport.h"

#include "qaqc/qaqcmodule.h"

#include <QGuiApplication>
#include <QPalette>

namespace QAQCReport {

QString colourText(const QColor& colour)
{
    return QStringLiteral("rgb(%1,%2,%3)").arg(colour.red()).arg(colour.green()).arg(colour.blue());
}

QString headerColour()
{
    return colourText(QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight));
}

QString textColour()
{
    return colourText(QGuiApplication::palette().color(QPalette::Active, QPalette::WindowText));
}

QString reportHead()
{
    QString head = QStringLiteral(
        "<head>    <style>    "
        "#data {  border-collapse: collapse;  border-style: solid;  border-color: #ddd;  border-width: 1px;"
        "  padding: 8px;  width: 100%;}    "
        "#data td {  border-width: 1px;  padding: 8px;}    "
        "#data th {  padding-top: 12px;  padding-bottom: 12px;  padding-left: 12px;  padding-right: 12px;"
        "  text-align: left;  background-color: *headerbkcolor*;  color: *textcolor*;}    "
        "</style>    </head>    <body>");
    head.replace(QStringLiteral("*headerbkcolor*"), headerColour());
    head.replace(QStringLiteral("*textcolor*"), textColour());
    return head;
}

void pushCell(QAQCModule* module, const QString& text, const QString& colour)
{
    module->pushHtml(QStringLiteral("<td style=\"color:%1\">%2</td>")
                         .arg(colour.isEmpty() ? textColour() : colour, text.toHtmlEscaped()));
}

} // namespace QAQCReport
