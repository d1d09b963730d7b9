#pragma once

#include "ostrelcore_global.h"

#include <QString>
#include <QVariant>

class QSettings;

// The application settings an import reads (date formats, time-stamp options, the machine name). Opening
// the settings looks at every settings file on disk (several stat calls each time), which at five
// openings per file was a quarter of a many-file import. While a Scope is open on a thread, the reads on
// that thread go through one settings object opened with the scope; outside a scope every read opens
// the settings anew, as before. Writes made in this process through any settings object are seen inside
// a scope (the settings objects of a process share the file contents they have read); a change made to
// the files by another process is seen from the next scope on.
class OSTREL_CORE_EXPORT ImportSettings
{
public:
    static QVariant value(const QString& key, const QVariant& defaultValue = QVariant());

    // Scopes nest: the outermost one opens and closes the shared object. One scope serves one thread.
    class OSTREL_CORE_EXPORT Scope
    {
    public:
        Scope();
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };
};
