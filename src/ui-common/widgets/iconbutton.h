#pragma once

#include <QString>
#include <Qt>

class QToolButton;
class QWidget;

// A tool button named for the pages' tests and style sheets, showing the icon font's glyph in the
// given arrangement of icon and text.
QToolButton* iconButton(QWidget* parent, const QString& name, int glyph, Qt::ToolButtonStyle style);
