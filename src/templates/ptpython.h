#pragma once

#include "ptglobal.h"

#include <QObject>
#include <QString>

#include <memory>

class PTAction;
class ProcessingTemplate;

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
    void run();
    // Throws std::out_of_range("Specified index is out of bounds") outside 0 <= i < actionCount().
    PTAction* action(int i) const;
    int actionCount() const;

private:
    std::unique_ptr<ProcessingTemplate> m_template;
};

// Adds the package "pt" (PTPyInterface and its steps) to the classes scripts see; the program calls
// it once at start-up.
OSTREL_PT_EXPORT void registerProcessingTemplatesWithPython();
