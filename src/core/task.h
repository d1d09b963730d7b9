#pragma once

#include "ostrelcore_global.h"

#include <QDateTime>
#include <QMetaType>
#include <QObject>
#include <QString>

// The session's record of one running operation (an import, export, scheme run, session load or
// save, a scripted progress indicator): what the progress display shows for it.
struct OSTREL_CORE_EXPORT Task
{
    QObject* object = nullptr; // also the registry's key
    QString title;             // the object's "task_title" property when it registered
    QString message;           // the latest message
    double progress = 0.0;     // the latest progress, in percent
    QDateTime started;         // local time of registration
    int index = 0;             // number of tasks registered just before this one
};

Q_DECLARE_METATYPE(Task)
