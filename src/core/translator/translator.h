#pragma once

#include "ostrelcore_global.h"

#include <QMap>
#include <QString>

class QTranslator;

// The interface languages compiled into the resources (":/translations/ostrel4_<code>.qm") and the one
// the user chose. Installing the translator into the application is the caller's job.
class OSTREL_CORE_EXPORT Translator
{
public:
    Translator();

    void setTranslator(const QString& name);
    QString currentTranslationName() const { return m_currentName; }
    QTranslator* currentTranslator() const { return m_current; }
    QMap<QString, QTranslator*> translationsMap() const { return m_translations; }

private:
    QMap<QString, QTranslator*> m_translations;
    QString m_currentName;
    QTranslator* m_current = nullptr;
};

OSTREL_CORE_EXPORT Translator& OvTranslator();
