#pragma once

#include "ostrelcore_global.h"

#include <QString>
#include <QStringView>

#include <optional>

// Evaluates a text as plain arithmetic with the grammar and precedence of a Python expression:
// numbers in the C locale ("12", "0.5", ".5", "1.", "2e-3"), the binary operators + - * / **,
// unary signs and parentheses. "**" binds tighter than a unary sign on its left and is
// right-associative ("-2**2" is -4, "2**3**2" is 512, "2**-1" is 0.5). Anything else (names,
// calls, other operators, a division by zero, a result that is not finite) gives no value, as the
// failure of Python's own evaluation would; nothing is ever run.
class OSTREL_CORE_EXPORT ArithmeticExpression
{
public:
    static std::optional<double> evaluate(QStringView text);
};

// The replacement of a mean below its detection limit: the mask text with every "[value]" and
// "[LOD]" replaced by the numbers (general format, six significant digits). When the replaced text
// is arithmetic with a finite result the cell holds that number, otherwise the replaced text.
class OSTREL_CORE_EXPORT DetectionLimitMask
{
public:
    explicit DetectionLimitMask(QString mask) : m_mask(std::move(mask)) {}

    QString replacedText(double value, double limit) const;

    struct Cell
    {
        bool isNumber = false;
        double number = 0.0;
        QString text;
    };
    Cell apply(double value, double limit) const;

private:
    QString m_mask;
};
