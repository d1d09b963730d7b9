#pragma once

#include "ptglobal.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

#include <stdexcept>

class PTAction;
class ProcessingTemplate;

// A template run from a script stopped at a failed step: its name and the reason it gave.
class OSTREL_PT_EXPORT PTStepFailure : public std::runtime_error
{
public:
    PTStepFailure(const QString& step, const QString& reason);
    QString step() const { return m_step; }
    QString reason() const { return m_reason; }

private:
    QString m_step;
    QString m_reason;
};

// A template run from a script that a batch run's interruption (a signal) met: how far it got, as a
// batch run says it.
class OSTREL_PT_EXPORT PTRunInterrupted : public std::runtime_error
{
public:
    explicit PTRunInterrupted(const QString& what);
};

// A processing template as a script sees it (ostrel.pt.PTPyInterface(path)): the template is read
// from the file on the session's data and runs on the script's thread, without prompts, task or pool.
class OSTREL_PT_EXPORT PTPyInterface : public QObject
{
    Q_OBJECT
public:
    // Throws the template's read error when the file cannot be read.
    explicit PTPyInterface(const QString& filePath);
    ~PTPyInterface() override;

    ProcessingTemplate* processingTemplate() const { return m_template.get(); }

public slots:
    // Runs from the current start to the end or the next Pause step; throws PTStepFailure when a
    // step failed (the run stops there). Returns one line per step that ended with warnings, as a
    // batch run reports them ("The step "…" ended with warnings: …"); empty when none did. A batch
    // run's interruption stops it at the step under way as it stops a --template run, and it then
    // throws PTRunInterrupted saying how far it got; one that came during its last step, which ran to
    // its end, is reported as having come too late for the template (ptrunner::reportLateInterruption),
    // and PTRunInterrupted, saying so, still stops the script.
    QStringList run();
    // Throws std::out_of_range("Specified index is out of bounds") outside 0 <= i < actionCount().
    PTAction* action(int i) const;
    int actionCount() const;

private:
    std::unique_ptr<ProcessingTemplate> m_template;
    QString m_file;
};

// Adds the package "pt" (PTPyInterface and its steps) to the classes scripts see; the program calls
// it at start-up; a second call adds nothing.
OSTREL_PT_EXPORT void registerProcessingTemplatesWithPython();
