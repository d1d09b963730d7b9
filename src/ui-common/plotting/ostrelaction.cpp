/*
 * The constructors pass icon, text and parent on to QAction and store the English title beside
 * them; neither the text nor the title is derived from the other.
 */
#include "plotting/ostrelaction.h"

OstrelAction::OstrelAction(const QIcon& icon, const QString& text, QObject* parent, const QString& englishTitle)
    : QAction(icon, text, parent), m_englishTitle(englishTitle)
{
}

OstrelAction::OstrelAction(const QString& text, QObject* parent, const QString& englishTitle)
    : QAction(text, parent), m_englishTitle(englishTitle)
{
}

OstrelAction::OstrelAction(QObject* parent, const QString& englishTitle)
    : QAction(parent), m_englishTitle(englishTitle)
{
}

OstrelAction::~OstrelAction() = default;
