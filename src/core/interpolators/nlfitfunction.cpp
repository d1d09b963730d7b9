/*
 * Looks up a model's named parameters and data vectors in two hash tables. Parameter entries are
 * pointers into storage the subclass owns, so writing through the table changes what its eval
 * reads; an unknown parameter name throws, an unknown data name gives null.
 */
#include "interpolators/nlfitfunction.h"

#include <QCoreApplication>

#include <stdexcept>

namespace {
[[noreturn]] void unknownParameter(const QString& name)
{
    throw std::runtime_error(
        QCoreApplication::translate("NLFitFunction", "[NLFitFunction] no parameter named %1").arg(name).toStdString());
}
} // namespace

QString NLFitFunction::toString() const
{
    QString text = QStringLiteral("Parameters: ");
    // A QHash has no fixed order, so the text may list parameters differently from paramVector().
    for (auto it = m_params.constBegin(); it != m_params.constEnd(); ++it)
        text += QStringLiteral("%1 = %2; ").arg(it.key(), QString::number(*it.value(), 'g', 6));
    return text;
}

double NLFitFunction::param(const QString& name) const
{
    const auto it = m_params.constFind(name);
    if (it == m_params.constEnd())
        unknownParameter(name);
    return *it.value();
}

void NLFitFunction::setParam(const QString& name, double value)
{
    const auto it = m_params.constFind(name);
    if (it == m_params.constEnd())
        unknownParameter(name);
    *it.value() = value;
}

OstrelArray* NLFitFunction::data(const QString& name) const
{
    return m_data.value(name, nullptr);
}

void NLFitFunction::setData(const QString& name, OstrelArray* vector)
{
    if (vector)
        m_data.insert(name, vector);
    else
        m_data.remove(name);
}

std::vector<double> NLFitFunction::paramVector() const
{
    if (!m_paramPointer)
        return {};
    // The length comes from the number of table entries, so each storage slot needs exactly one
    // name.
    return std::vector<double>(m_paramPointer, m_paramPointer + paramCount());
}

int NLFitFunction::dof() const
{
    const OstrelArray* x = data(QStringLiteral("x"));
    // Goes negative with too few points: 3 points and 4 parameters give -1.
    return (x ? int(x->n_elem) : 0) - paramCount();
}
