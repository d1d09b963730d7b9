/*
 * Makes a tool button that belongs to the given parent, with its icon drawn from the shared CUI()
 * object.
 */
#include "widgets/iconbutton.h"

#include "commonui/commonui.h"

#include <QToolButton>

QToolButton* iconButton(QWidget* parent, const QString& name, int glyph, Qt::ToolButtonStyle style)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(CUI().icon(glyph));
    button->setToolButtonStyle(style);
    return button;
}
