/*
 * Keeps a reference material as a property map and a list of named results, filled from
 * tab-separated text by the path constructor or from JSON by read(), and written back as JSON. The
 * object owns the Result pointers in its list, so a pointer from result() ends with the
 * replacement of that result or the clearing of the list. Beside the list, m_asRead holds the JSON
 * that results were loaded from; read() fills it, while addResult() and clearResults() drop
 * entries that would describe replaced or deleted results.
 */
#include "referencematerialmanager/referencematerial.h"

#include "io/delimitedtextreader.h"

#include <QFile>
#include <QJsonArray>
#include <QMetaEnum>
#include <QRegularExpression>

#include <cmath>
#include <stdexcept>

namespace {

const QString kFilePath = QStringLiteral("File Path");

// Equal figures, where "not available" equals "not available".
bool sameFigure(double a, double b)
{
    // NaN is unequal even to itself, so without the second test two results lacking an uncertainty
    // would differ. Other figures must match exactly, with no tolerance.
    return a == b || (std::isnan(a) && std::isnan(b));
}

} // namespace

ReferenceMaterial::ReferenceMaterial() = default;

// A file that can't be opened leaves the material empty, with no exception, so the caller can't
// tell this from an empty file.
ReferenceMaterial::ReferenceMaterial(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QString text = QString::fromUtf8(file.readAll());
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\n\r|\r|\n"));
    const QStringList lines = text.split(lineEnd, Qt::SkipEmptyParts);

    static const std::pair<const char*, const char*> headers[] = {
        {"Standard Name", "Name"}, {"Data source", "Data Source"},        {"Matrix", "Matrix"},
        {"Brief description", "Description"}, {"Notes", "Notes"}, {"URL", "URL"}};
    for (const QString& line : lines) {
        const QStringList fields = DelimitedTextReader::splitText(line, QLatin1Char('\t'));
        if (fields.size() < 2)
            continue;
        bool header = false;
        for (const auto& h : headers) {
            // The first matching prefix wins, and a header that appears again overwrites the
            // earlier property.
            if (line.startsWith(QLatin1String(h.first))) {
                m_properties.insert(QLatin1String(h.second), fields.at(1).simplified());
                header = true;
                break;
            }
        }
        if (header || line.startsWith(QLatin1String("Parameter")))
            continue;
        // Result rows hold name, units, value and an optional uncertainty, in that order. Three
        // fields are the minimum because the value is at index 2.
        if (fields.size() < 3 || fields.at(0).trimmed().isEmpty())
            continue;

        auto* r = new Result();
        r->setValue(fields.at(2).toDouble());
        r->setName(fields.at(0).simplified());
        r->setMeasurementCounts(1, 0, 1);
        if (fields.size() > 3)
            r->setUncertainty(fields.at(3).toDouble());
        const QString units = fields.at(1).simplified();
        if (units.isEmpty()) {
            r->setUnits(Result::ratio);
        } else {
            bool ok = false;
            // The text must equal an enum key, including case; any other non-empty text becomes
            // unknown, whereas an empty field means ratio.
            const int u = QMetaEnum::fromType<Result::Units>().keyToValue(units.toLatin1().constData(), &ok);
            r->setUnits(ok ? Result::Units(u) : Result::unknown);
        }
        m_results.append(r);
    }
}

ReferenceMaterial::~ReferenceMaterial()
{
    clearResults();
}

void ReferenceMaterial::clearResults()
{
    // qDeleteAll() frees the objects but leaves their pointers in the list, hence the clear()
    // after it.
    qDeleteAll(m_results);
    m_results.clear();
    m_asRead.clear();
}

// Must always throw: result() has no return after calling it, and resultCopy() would go on to
// dereference null.
void ReferenceMaterial::throwNoResult(const QString& name) const
{
    throw std::runtime_error(
        tr("There is no result named \"%1\" for reference material %2.").arg(name, this->name()).toStdString());
}

Result* ReferenceMaterial::result(QString name)
{
    for (Result* r : m_results)
        if (r->name() == name)
            return r;
    throwNoResult(name);
}

Result ReferenceMaterial::resultCopy(QString name) const
{
    const Result* found = nullptr;
    // The scan runs to the end, so with duplicate names the last one is copied, while result()
    // gives the first.
    for (const Result* r : m_results)
        if (r->name() == name)
            found = r;
    if (!found)
        throwNoResult(name);
    return *found;
}

bool ReferenceMaterial::hasResult(const QString& name) const
{
    for (const Result* r : m_results)
        if (r->name() == name)
            return true;
    return false;
}

void ReferenceMaterial::addResult(const QString& name, double value, double uncert, Result::Units units, bool replace)
{
    if (hasResult(name)) {
        if (!replace)
            throw std::runtime_error(tr("Tried to add %1 to reference material %2, but it already exists.")
                                         .arg(name, this->name())
                                         .toStdString());
        Result* old = result(name);
        // Taken out of the list before deletion, so the list never holds a dangling pointer. The
        // new result goes to the end, not to the old position.
        m_results.removeAll(old);
        delete old;
    }
    m_asRead.remove(name);
    auto* r = new Result(value, uncert);
    r->setName(name);
    r->setUnits(units);
    m_results.append(r);
}

QString ReferenceMaterial::name() const
{
    return m_properties.value(QStringLiteral("Name")).toString();
}

void ReferenceMaterial::setProperties(QVariantMap p)
{
    m_properties = std::move(p);
    emit propertiesChanged();
}

void ReferenceMaterial::appendProperties(QVariantMap p)
{
    for (auto it = p.constBegin(); it != p.constEnd(); ++it)
        m_properties.insert(it.key(), it.value());
    emit propertiesChanged();
}

void ReferenceMaterial::setProperty(QString propertyName, QVariant propertyValue)
{
    // Read before the insert so that the signal can carry the old value, which is an invalid
    // QVariant if the property was not set.
    const QVariant previous = m_properties.value(propertyName);
    m_properties.insert(propertyName, propertyValue);
    emit propertyChanged(propertyName, previous, propertyValue);
}

void ReferenceMaterial::read(const QJsonObject& json)
{
    // Checked before anything changes, so a rejected object leaves the present properties and
    // results intact.
    if (!json.contains(QStringLiteral("Properties")))
        throw std::runtime_error(tr("Invalid reference material file.").toStdString());
    m_properties = json.value(QStringLiteral("Properties")).toObject().toVariantMap();
    clearResults();
    for (const QJsonValue& v : json.value(QStringLiteral("Results")).toArray()) {
        auto* r = new Result();
        r->read(v.toObject());
        r->setMeasurementCounts(1, 0, 1);
        m_results.append(r);
        // With duplicate names the JSON of the first is kept, the one result() finds.
        if (!m_asRead.contains(r->name())) m_asRead.insert(r->name(), v.toObject());
    }
}

void ReferenceMaterial::write(QJsonObject& json) const
{
    json[QStringLiteral("Properties")] = QJsonObject::fromVariantMap(m_properties);
    QJsonArray results;
    for (const Result* r : m_results) {
        QJsonObject o;
        r->write(o);
        results.append(o);
    }
    json[QStringLiteral("Results")] = results;
}

// Gives an empty object for names that did not come from read(). Edits made through a pointer from
// result() don't show here.
QJsonObject ReferenceMaterial::resultAsRead(const QString& name) const
{
    return m_asRead.value(name);
}

QStringList ReferenceMaterial::resultNames() const
{
    QStringList names;
    for (const Result* r : m_results)
        names.append(r->name());
    names.sort(Qt::CaseSensitive);
    return names;
}

bool ReferenceMaterial::equals(const ReferenceMaterial& other) const
{
    QVariantMap mine = m_properties;
    QVariantMap theirs = other.m_properties;
    // The path is left out so that the same material loaded from two places compares equal.
    mine.remove(kFilePath);
    theirs.remove(kFilePath);
    if (mine != theirs)
        return false;
    // The names are sorted, so lists ordered B, A and A, B match. Equal names also ensure that
    // resultCopy() below finds each one and doesn't throw.
    if (resultNames() != other.resultNames())
        return false;
    for (const Result* r : m_results) {
        const Result o = other.resultCopy(r->name());
        if (!sameFigure(r->value(), o.value()) || !sameFigure(r->uncertainty(), o.uncertainty()) ||
            r->units() != o.units())
            return false;
    }
    return true;
}
