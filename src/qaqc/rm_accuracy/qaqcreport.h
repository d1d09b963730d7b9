#pragma once

#include <QColor>
#include <QString>

class QAQCModule;

// The HTML frame every QA/QC report shares: a head with the table style in the colours of the current
// palette, and table cells whose text comes from the data (and is therefore escaped).
namespace QAQCReport {

// "rgb(r,g,b)" of a colour, components 0-255 without padding.
QString colourText(const QColor& colour);
// The active palette's Highlight (header background) and WindowText (default text) colours.
QString headerColour();
QString textColour();
// The opening of a report: head, style rules and body tag.
QString reportHead();
// One table cell. The text is data (names of channels, selections, materials, numbers) and is escaped;
// an empty colour writes the default text colour.
void pushCell(QAQCModule* module, const QString& text, const QString& colour = QString());

} // namespace QAQCReport
