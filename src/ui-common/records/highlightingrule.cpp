/*
 * Keeps a rule's pattern as text and builds its expression from that text.
 */
#include "records/highlightingrule.h"

HighlightingRule::HighlightingRule(const QString& pattern, int nth, const QTextCharFormat& format)
    : pattern(pattern), expression(pattern, Qt::CaseSensitive, QRegExp::RegExp), nth(nth), format(format)
{
}
