#pragma once

#include "ostrelcore_global.h"
#include "results/result.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

// A sample of known composition: a map of descriptive properties ("Name", "Matrix", "Description",
// "Data Source", "Notes", "URL", "File Path", ...) and a list of accepted values, each a Result,
// which the material owns.
class OSTREL_CORE_EXPORT ReferenceMaterial : public QObject
{
    Q_OBJECT
public:
    ReferenceMaterial();
    // Reads the tab-separated text form of the previous product generation; a file that cannot
    // be opened gives an empty material.
    explicit ReferenceMaterial(const QString& path);
    ~ReferenceMaterial() override;

    // The first value of that name; throws std::runtime_error when there is none.
    Q_INVOKABLE Result* result(QString name);
    // A copy of the last value of that name; throws std::runtime_error when there is none.
    Q_INVOKABLE Result resultCopy(QString name) const;
    Q_INVOKABLE QList<Result*>* results() { return &m_results; }
    Q_INVOKABLE bool hasResult(const QString& name) const;
    Q_INVOKABLE void addResult(const QString& name, double value, double uncert, Result::Units units = Result::ppm,
                               bool replace = true);
    Q_INVOKABLE QString name() const;
    Q_INVOKABLE void setProperties(QVariantMap p);
    Q_INVOKABLE void appendProperties(QVariantMap p);
    Q_INVOKABLE void setProperty(QString propertyName, QVariant propertyValue);
    Q_INVOKABLE QVariantMap properties() const { return m_properties; }
    Q_INVOKABLE QVariant property(QString propertyName) const { return m_properties.value(propertyName); }
    // Replaces properties and values; throws std::runtime_error when the object is not a material.
    Q_INVOKABLE void read(const QJsonObject& json);
    Q_INVOKABLE void write(QJsonObject& json) const;

    QStringList resultNames() const;
    // The first value of that name as the material's file wrote it ("Value", "Units", ...), for a
    // reader that must say what a value it cannot use holds (a unit or a text the results cannot
    // keep); empty when the material was not read from a file or the value was added since.
    QJsonObject resultAsRead(const QString& name) const;
    // Same properties (apart from "File Path") and the same values, uncertainties and units.
    bool equals(const ReferenceMaterial& other) const;

signals:
    void propertyChanged(const QString& pName, QVariant previousValue, QVariant newValue);
    void propertiesChanged();

private:
    void clearResults();
    [[noreturn]] void throwNoResult(const QString& name) const;

    QVariantMap m_properties;
    QList<Result*> m_results;
    QHash<QString, QJsonObject> m_asRead;
};
