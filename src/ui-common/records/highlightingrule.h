#pragma once

#include "ostrelui_global.h"

#include <QRegExp>
#include <QString>
#include <QTextCharFormat>

// One rule of a syntax highlighter: the text matching a pattern (or one capture of it) gets a format.
struct OSTREL_UI_COMMON_EXPORT HighlightingRule
{
    HighlightingRule(const QString& pattern, int nth, const QTextCharFormat& format);

    QString pattern;
    // The pattern compiled case-sensitively as a regular expression.
    QRegExp expression;
    // Which capture of a match receives the format; 0 is the whole match.
    int nth = 0;
    QTextCharFormat format;
};
