#pragma once

#include "ostrelui_global.h"
#include "records/highlightingrule.h"

#include <QColor>
#include <QHash>
#include <QMap>
#include <QPair>
#include <QRegExp>
#include <QString>
#include <QStringList>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

class QTextDocument;

// One role of a colour scheme: the colour name ("#rrggbb") and its style ("normal", "bold", "italic").
using ColorSchemeRole = QPair<QString, QString>;
// A colour scheme: role name ("background", "keyword", …, "default") to its colour and style.
using ColorScheme = QMap<QString, ColorSchemeRole>;

// The eleven colour schemes of the Python editors, by name, built when the library is loaded and never
// written afterwards.
OSTREL_UI_COMMON_EXPORT extern const QMap<QString, ColorScheme> colorSchemes;

// Colours Python source line by line with the scheme named by the setting "PythonEditor/ColorScheme"
// (read once, at construction); triple-quoted strings are followed across lines through the block
// state: 0 outside, 1 inside ''' … ''', 2 inside """ … """.
class OSTREL_UI_COMMON_EXPORT PythonSyntaxHighlighter : public QSyntaxHighlighter
{
    Q_OBJECT
public:
    explicit PythonSyntaxHighlighter(QTextDocument* document = nullptr);
    ~PythonSyntaxHighlighter() override;

    int ruleCount() const { return int(rules.size()); }

protected:
    void highlightBlock(const QString& text) override;

private:
    void initializeRules();
    QTextCharFormat getTextCharFormat(const QColor& colour, const QString& style = QString()) const;
    QTextCharFormat getTextCharFormat(const QString& colourName, const QString& style = QString()) const;
    bool matchMultiline(const QString& text, QRegExp& delimiter, int inState, const QTextCharFormat& style);

    QStringList keywords;
    QStringList operators;
    QStringList braces;
    QHash<QString, QTextCharFormat> styles;
    QList<HighlightingRule> rules;
    QRegExp tripleSingleQuote;
    QRegExp tripleDoubleQuote;
    QColor backgroundColor;
    QTextCharFormat defaultFormat;
};
