#pragma once

#include "ostrelui_global.h"

#include <QAction>
#include <QIcon>
#include <QString>

// An action that keeps the untranslated English title its text was made from, so that the text can
// be translated again when the language changes while the program runs.
class OSTREL_UI_COMMON_EXPORT OstrelAction : public QAction
{
    Q_OBJECT
public:
    OstrelAction(const QIcon& icon, const QString& text, QObject* parent, const QString& englishTitle = QString());
    OstrelAction(const QString& text, QObject* parent, const QString& englishTitle = QString());
    explicit OstrelAction(QObject* parent, const QString& englishTitle = QString());
    ~OstrelAction() override;

    QString englishTitle() const { return m_englishTitle; }
    void setEnglishTitle(const QString& title) { m_englishTitle = title; }

private:
    QString m_englishTitle;
};
