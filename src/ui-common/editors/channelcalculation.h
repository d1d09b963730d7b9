#pragma once

#include "editors/calculation.h"
#include "ostrelui_global.h"

#include "ostreltypes.h"

#include <QList>
#include <QPair>
#include <QSharedPointer>
#include <QString>

class DataManager;

// Evaluates the calculator's rows in order against the channels of the data manager and registers
// one channel per row that succeeds. The rows' state and message are set (1 and empty, or 2 and the
// error as "type: value\ntraceback entry"); a failed row does not stop the others, and a channel made
// by one row is seen by the rows below under its variable name. Expressions and names are handed to
// Python as data, never spliced into code: each expression is parsed and only numbers, channel names,
// arithmetic, comparisons and a fixed list of math functions are admitted. Runs on the calling thread whatever
// the interpreter's threaded switch says. Returns the messages of the failed rows, one per line
// prefixed with the row's name (empty when every row succeeded).
OSTREL_UI_COMMON_EXPORT QString runChannelCalculations(DataManager* data, QList<Calculation>& rows);

// The variable under which a channel is seen in expressions: every character other than an ASCII
// letter, digit or underscore becomes "_", and a leading digit gets "_" in front (206Pb -> _206Pb).
OSTREL_UI_COMMON_EXPORT QString calculationVariableName(const QString& channelName);

// Evaluates one expression as the calculator does (the admitted forms only; "np.f" may spell a listed
// function f), with each given array bound, as a read-only copy, under its
// name. The result must be numbers: a single number fills `points` values, a vector must hold
// exactly `points`. Returns null and sets the error text ("type: value\ntraceback entry") otherwise,
// also when Python is switched off. Runs on the calling thread; nothing is kept after the call.
OSTREL_UI_COMMON_EXPORT QSharedPointer<OstrelArray>
evaluateValuesExpression(const QString& expression, const QList<QPair<QString, QSharedPointer<OstrelArray>>>& variables,
                         qsizetype points, QString* error);
