/*
 * Lets tests run Python in the program's shared interpreter and watch what it announces. The
 * fixture brings the interpreter to a known state before a test; run then executes statements and
 * fails on an error, while eval returns an expression's value. Where an error is expected, a test
 * makes a PythonSignals object before the code starts, since earlier signals are lost, and calls
 * the interpreter itself.
 */
#pragma once

#include "python/ostrelpython.h"
#include "testenv.h"

#include <QMetaObject>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

// Records what the interpreter announces while it lives.
struct PythonSignals
{
    QString out;
    QString err;
    QStringList errorTypes;
    QStringList errorValues;
    QStringList errorTracebacks;
    int about = 0;
    int done = 0;
    QList<QMetaObject::Connection> connections;

    // The slots capture this and have no receiver object that would end them, so the connections
    // are kept for the destructor to cut.
    PythonSignals()
    {
        OstrelPython& py = OvPy();
        connections << QObject::connect(&py, &OstrelPython::pythonStdOut, [this](const QString& t) { out += t; });
        connections << QObject::connect(&py, &OstrelPython::pythonStdErr, [this](const QString& t) { err += t; });
        // The three lists grow together, so one index describes one error.
        connections << QObject::connect(&py, &OstrelPython::pythonError,
                                        [this](const QString& type, const QString& value, const QString& tb) {
                                            errorTypes << type;
                                            errorValues << value;
                                            errorTracebacks << tb;
                                        });
        connections << QObject::connect(&py, &OstrelPython::aboutToEvaluate, [this] { ++about; });
        connections << QObject::connect(&py, &OstrelPython::doneEvaluating, [this] { ++done; });
    }
    ~PythonSignals()
    {
        for (const auto& c : connections)
            QObject::disconnect(c);
    }
};

// Python switched on, evaluations inline, the error flag clear.
class PythonTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QSettings().setValue(QStringLiteral("PythonEnabled"), true);
        OvPy().setThreaded(false);
        OvPy().clearError();
    }
    void TearDown() override
    {
        // If a test switched threading on, its evaluation gets up to 5000 ms to end before the
        // mode changes back.
        ostreltest::waitFor([] { return !OvPy().isEvaluating(); }, 5000);
        OvPy().setThreaded(false);
    }

    // Runs statements in the main module and fails the test on a Python error.
    void run(const QString& code)
    {
        PythonSignals s;
        OvPy().evalString(code, OstrelPyObject(), 257);
        // Ends run only, not the calling test, which goes on with its next line.
        ASSERT_FALSE(OvPy().hasError()) << code.toStdString() << "\n" << s.err.toStdString();
    }
    // The value of an expression in the main module.
    QVariant eval(const QString& expression) { return OvPy().mainModule().evalScript(expression, 258); }
};
