#pragma once

// The models fitted to down-hole fractionation profiles (ratio against beam seconds) and the bell
// curve fitted to histograms of fit residuals. Shared by the U-Pb schemes.

#include "interpolators/nlfitfunction.h"
#include "ostreltypes.h"

#include <QString>

#include <array>
#include <cstddef>
#include <initializer_list>

// A model with a fixed number of parameters held one after another in the object itself, each
// registered under its name. Not copyable: the base's table points into this object's storage.
template <std::size_t N>
class FixedParameterFitFunction : public NLFitFunction
{
public:
    FixedParameterFitFunction(const FixedParameterFitFunction&) = delete;
    FixedParameterFitFunction& operator=(const FixedParameterFitFunction&) = delete;

protected:
    FixedParameterFitFunction(const std::array<const char*, N>& names, const std::array<double, N>& values)
        : m_p(values)
    {
        for (std::size_t i = 0; i < N; ++i) m_params.insert(QString::fromLatin1(names[i]), &m_p[i]);
        m_paramPointer = m_p.data();
    }

    // The format with its placeholders filled, in order, by the parameters in default formatting.
    QString formatted(const char* format) const
    {
        QString text = QString::fromLatin1(format);
        for (double p : m_p) text = text.arg(p);
        return text;
    }

    std::array<double, N> m_p;
};

// f(x) = m·x + b
class LinearFitFunction : public FixedParameterFitFunction<2>
{
public:
    LinearFitFunction(double m = 1.0, double b = 1.0);
    OstrelArray eval(const OstrelArray& x) const override;
    double eval(double x) const override;
    QString typeAsString() const override;
    QString toString() const override;
};

// f(x) = c0 + c1·exp(−c2·x)
class ExponentialFitFunction : public FixedParameterFitFunction<3>
{
public:
    ExponentialFitFunction(double c0 = 1.0, double c1 = -1.0, double c2 = 1.0);
    OstrelArray eval(const OstrelArray& x) const override;
    double eval(double x) const override;
    QString typeAsString() const override;
    QString toString() const override;
};

// f(x) = c0 + c1·x + c2·exp(−c3·x)
class ExponentialWithLinearFitFunction : public FixedParameterFitFunction<4>
{
public:
    ExponentialWithLinearFitFunction(double c0 = 1.0, double c1 = 1.0, double c2 = -1.0, double c3 = 1.0);
    OstrelArray eval(const OstrelArray& x) const override;
    double eval(double x) const override;
    QString typeAsString() const override;
    QString toString() const override;
};

// f(x) = c0 + c1·exp(−c2·x) + c3·exp(−c4·x)
class DoubleExponentialFitFunction : public FixedParameterFitFunction<5>
{
public:
    DoubleExponentialFitFunction(double c0 = 1.0, double c1 = 1.0, double c2 = 1.0, double c3 = 1.0, double c4 = 1.0);
    OstrelArray eval(const OstrelArray& x) const override;
    double eval(double x) const override;
    QString typeAsString() const override;
    QString toString() const override;
};

// f(x) = y0 + A·exp(−((x − x0)/width)²)
class GaussianFitFunction : public FixedParameterFitFunction<4>
{
public:
    GaussianFitFunction(double y0, double A, double x0, double width);
    OstrelArray eval(const OstrelArray& x) const override;
    double eval(double x) const override;
    QString typeAsString() const override;
    QString toString() const override;
};
