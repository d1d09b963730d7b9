#pragma once

#include "ostrelcore_global.h"
#include "ostreltypes.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <vector>

// A model with named parameters for the non-linear least-squares fit. A subclass keeps its parameter
// values in contiguous storage (paramPointer points at its start, in parameter order), registers one
// m_params entry per parameter pointing into it, and evaluates itself from the current values. The
// fit reaches its data through the data table ("x", "y" and, while a fit runs, "w").
class OSTREL_CORE_EXPORT NLFitFunction
{
    Q_GADGET
public:
    enum FitFunctionType { Linear = 0, Exponential = 1, ExponentialWithLinear = 2, DoubleExponential = 3, Gaussian = 4, Poly = 5 };
    Q_ENUM(FitFunctionType)

    NLFitFunction() = default;
    NLFitFunction(const NLFitFunction&) = default;
    NLFitFunction& operator=(const NLFitFunction&) = default;
    virtual ~NLFitFunction() = default;

    virtual OstrelArray eval(const OstrelArray& x) const = 0;
    virtual double eval(double x) const = 0;
    Q_INVOKABLE virtual QString typeAsString() const = 0;
    // "Parameters: " followed by "name = value; " for every parameter.
    virtual QString toString() const;

    // Throw std::runtime_error for a name that is not registered.
    double param(const QString& name) const;
    void setParam(const QString& name, double value);

    // The named vector, or null when none is registered under that name.
    OstrelArray* data(const QString& name) const;
    // Registers (or, with a null vector, removes) a named vector; the function does not own it.
    void setData(const QString& name, OstrelArray* vector);

    int paramCount() const { return m_params.size(); }
    double* paramPointer() const { return m_paramPointer; }
    // The first paramCount values of the storage, in storage order.
    std::vector<double> paramVector() const;
    // Degrees of freedom: the length of data "x" minus the number of parameters.
    int dof() const;

protected:
    QHash<QString, double*> m_params;
    QHash<QString, OstrelArray*> m_data;
    double* m_paramPointer = nullptr;
};
