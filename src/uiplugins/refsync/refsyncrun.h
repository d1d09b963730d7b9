#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

class QCheckBox;
class QLineEdit;

// The question when the JSON file of a converted material already exists: a new name or "Replace?",
// "Skip" this file, or Abort the run.
class RefsyncConflictDialog : public QDialog
{
    Q_OBJECT
public:
    enum Outcome { Ok, Skip, Abort };

    explicit RefsyncConflictDialog(const QString& derivedName);
    Outcome outcome() const { return m_outcome; }
    QString newName() const;
    bool replace() const;
    QLineEdit* nameEdit() const { return m_nameEdit; }
    QCheckBox* replaceBox() const { return m_replaceBox; }

private:
    QLineEdit* m_nameEdit = nullptr;
    QCheckBox* m_replaceBox = nullptr;
    Outcome m_outcome = Abort;
};

// Converts reference-material text files of the previous generation into JSON files of the
// reference-material folder through the session's reference-material manager: the folder is made when
// missing, each destination name comes from its source's name (".txt" at the end becomes ".json"),
// name conflicts are settled with the user, sources that hold no material and writes that fail are
// reported, and a summary ends the run.
class RefsyncRun
{
public:
    struct Summary
    {
        QStringList converted;  // destination file names
        QStringList skipped;    // sources the user skipped
        QStringList empty;      // sources without any material data (unreadable or not of the format)
        QStringList failed;     // destinations that could not be written
        QStringList untouched;  // sources left when the user aborted
        QString folderError;    // the folder could not be made
        QString text() const;
    };

    // The JSON name of a source file name: its ".txt" ending (exactly) becomes ".json"; any other name
    // gets ".json" appended.
    static QString derivedName(const QString& sourceFileName);
    // Whether a typed name is a plain file name (no folder parts, not "." or "..").
    static bool isPlainFileName(const QString& name);
    // The conflict question, replaceable by tests (the dialog is shown modally by default).
    using Ask = std::function<void(RefsyncConflictDialog* dialog)>;
    static void setAsk(Ask ask);

    static Summary convert(const QStringList& sources, const QString& folder);
};
