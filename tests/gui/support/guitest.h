#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QProcess;

namespace guitest {

struct ProgramRun
{
    int exitCode = -1000;
    bool crashed = false;
    bool finished = false;
    QByteArray out;
    QByteArray err;
};

// A private home for a child process: HOME and the XDG folders in a fresh folder under `root`.
QProcessEnvironment privateEnvironment(const QString& home);

// Runs ostrel4 with the arguments in the environment; killed after `timeoutMs`.
ProgramRun runProgram(const QStringList& arguments, const QProcessEnvironment& environment, int timeoutMs = 60000);

// Saves the widget's picture as <name>.png in the run's screenshot folder (ostreltest::screenshotDir); returns the path.
QString screenshot(QWidget* widget, const QString& name);

// Runs `action` on the next modal widget that opens (polled), e.g. to take its picture and close it.
void onNextModal(std::function<void(QWidget*)> action, int timeoutMs = 5000);

// Why the user "nobody" cannot run `program` here, for a test that runs the program as a user
// without the super-user's rights; empty when it can. It can where this process is the super-user,
// setpriv and the user are there, and `program --version` run so ends with 0: a program below a
// folder only its owner may enter (a checkout in a private folder) cannot be run by anyone else.
QString whyNobodyCannotRun(const QString& program);
// Starts `program` with the arguments as the user "nobody", for a test that whyNobodyCannotRun let
// run.
void startAsNobody(QProcess& process, const QString& program, const QStringList& arguments);

// Whether this process may give a child a mount namespace of its own (`unshare -m`), in which the
// child mounts file systems for itself alone; a user without the super-user's rights may not.
bool canUnshareMounts();

// The folder of the real instrument exports.
QString outsideData();

// The real day's Agilent export STD-1.csv, and the --settings a batch run needs to read its time stamps.
QString std1();
QString agilentSettings();

// The file's bytes; empty when it cannot be read.
QByteArray readAll(const QString& path);
// Writes the bytes as the whole file, its folder made first; whether every byte went in.
bool writeFile(const QString& path, const QByteArray& bytes);

} // namespace guitest
