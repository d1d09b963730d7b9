// Result (package "types") and System (in "ostrel" itself), the value classes scripts construct.

#include "elements/periodictabledb.h"
#include "python/optionalbindings.h"
#include "python/pybindqt.h"
#include "python/pythonbindings.h"
#include "python/pythonruntime.h"
#include "referencematerialmanager/referencematerial.h"
#include "results/result.h"
#include "system/hardwaresummary.h"

#include <QMetaEnum>
#include <QStringList>

namespace py = pybind11;

namespace ostrelpy {

namespace {

// Information about the machine; a class without instances.
struct SystemInfo
{
};

// The enumeration value of a key text; an unknown text is refused with the valid keys rather than
// passed on as -1, which later code would take for an index.
template <typename Enum>
Enum enumValue(const QString& text, const char* what)
{
    const QMetaEnum e = QMetaEnum::fromType<Enum>();
    bool ok = false;
    const int value = e.keyToValue(text.toLocal8Bit().constData(), &ok);
    if (ok)
        return Enum(value);
    QStringList keys;
    for (int i = 0; i < e.keyCount(); ++i)
        keys << QString::fromLatin1(e.key(i));
    throw py::value_error(QStringLiteral("Unknown %1 '%2'. Valid values: %3")
                              .arg(QLatin1String(what), text, keys.join(QStringLiteral(", ")))
                              .toStdString());
}

template <typename Enum>
QString enumKey(int value)
{
    return QString::fromLatin1(QMetaEnum::fromType<Enum>().valueToKey(value));
}

QString resultText(const Result& r)
{
    return QStringLiteral("Result(%1, %2)").arg(QString::number(r.value()), QString::number(r.uncertainty()));
}

Result withUnits(double value, double uncertainty, const QString& units, const QString& name)
{
    Result r(value, uncertainty);
    r.setUnits(enumValue<Result::Units>(units, "units"));
    r.setName(name);
    return r;
}

void bindResult(py::module_ types)
{
    py::class_<Result> cls(types, "Result");
    cls.def(py::init<>())
        .def(py::init([](const Result& other) { return Result(other.value(), other.uncertainty()); }), py::arg("res"))
        .def(py::init(&withUnits), py::arg("value"), py::arg("uncertainty"), py::arg("units"), py::arg("name"))
        .def(py::init([](double v, double u, const QString& units) { return withUnits(v, u, units, QString()); }),
             py::arg("value"), py::arg("uncertainty"), py::arg("units"))
        .def(py::init([](double v, double u) { return withUnits(v, u, QStringLiteral("ppm"), QString()); }),
             py::arg("value"), py::arg("uncertainty"))
        .def("value", &Result::value)
        .def("valueInPPM", [](const Result& r) { return r.valueInUnits(Result::ppm); })
        .def("valueInUnits", [](const Result& r, const QString& units) {
            return r.valueInUnits(enumValue<Result::Units>(units, "units"));
        }, py::arg("units"))
        .def("setValue", &Result::setValue, py::arg("v"))
        .def("uncertainty", py::overload_cast<>(&Result::uncertainty, py::const_))
        .def("uncertainty", [](const Result& r, const QString& comb, const QString& type) {
            const auto combination = enumValue<Result::UncertaintyCombination>(comb, "uncertainty combination");
            return r.uncertainty(combination, enumValue<Result::UncertaintyType>(type, "uncertainty type"));
        }, py::arg("uncertComb"), py::arg("uncertType"))
        .def("setUncertainty", &Result::setUncertainty, py::arg("u"))
        .def("setName", &Result::setName, py::arg("name"))
        .def("uncertaintyAs2SE", &Result::uncertaintyAs2SE)
        .def("propagatedUncertainty", &Result::propagatedUncertainty)
        .def("longerichLOD", &Result::LOD_Longerich)
        .def("howellLOD", &Result::LOD_Howell)
        .def("pettkeLOD", &Result::LOD_Pettke)
        .def("numFinite", &Result::numFinitePoints)
        .def("numOutliers", &Result::noOfOutliers)
        .def("numMeasurements", &Result::noOfPoints)
        .def("sum", &Result::sum)
        .def("tidy", [](const Result& r) { return r.tidyResultString(Result::Basic); })
        .def("__str__", &resultText)
        .def("__repr__", &resultText)
        .def("setUnits", [](Result& r, const QString& units) { r.setUnits(enumValue<Result::Units>(units, "units")); },
             py::arg("units"))
        .def("units", [](const Result& r) { return enumKey<Result::Units>(r.units()); })
        .def("name", &Result::name);

    // Pointers to results (a material's accepted values) reach scripts as copies.
    registerToPythonConverter(qMetaTypeId<Result*>(), [](const QVariant& v) -> PyObject* {
        const Result* r = v.value<Result*>();
        return r ? py::cast(*r).release().ptr() : py::none().release().ptr();
    });
    registerToPythonConverter(qMetaTypeId<Result>(), [](const QVariant& v) {
        return py::cast(v.value<Result>()).release().ptr();
    });
    registerFromPythonConverter([](PyObject* object, QVariant& out) {
        py::handle h(object);
        if (!py::isinstance<Result>(h))
            return false;
        out = QVariant::fromValue(h.cast<Result>());
        return true;
    });
}

void bindSystem(py::module_ ostrel)
{
    py::class_<SystemInfo>(ostrel, "System").def_static("hardware", [] { return hardwareSummary(); });
}

} // namespace

void installValueBindings()
{
    qRegisterMetaType<Result>("Result");
    qRegisterMetaType<Result*>("Result*");
    bindResult(py::reinterpret_borrow<py::module_>(pythonPackage(QStringLiteral("types"))));
    bindSystem(py::module_::import("ostrel"));
}

} // namespace ostrelpy

OstrelPythonBinder isotopeBinder()
{
    return [](PyObject* package) {
        py::class_<Isotope>(py::reinterpret_borrow<py::module_>(package), "Isotope")
            .def("mass", [](const Isotope& i) { return i.mass; })
            .def("abundance", [](const Isotope& i) { return i.abundance; })
            .def("massNumber", [](const Isotope& i) { return i.massNumber; })
            .def("__str__", &Isotope::toString);
    };
}

OstrelPythonBinder referenceMaterialBinder()
{
    return [](PyObject* package) {
        py::class_<ReferenceMaterial, QObject>(py::reinterpret_borrow<py::module_>(package), "ReferenceMaterial")
            .def(py::init<>())
            .def("name", &ReferenceMaterial::name)
            .def("properties", &ReferenceMaterial::properties)
            .def("property", &ReferenceMaterial::property, py::arg("propertyName"))
            .def("setProperty", &ReferenceMaterial::setProperty, py::arg("propertyName"), py::arg("propertyValue"));
    };
}
