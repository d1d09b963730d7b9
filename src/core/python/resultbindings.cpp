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
    // The keys come from the enumeration's meta-object, so the enumeration must be declared to Qt
    // (Q_ENUM), and a key added there is accepted here and listed in the message without a change
    // to this code.
    const QMetaEnum e = QMetaEnum::fromType<Enum>();
    bool ok = false;
    // ok separates a failed lookup from a key whose value really is -1. The match is
    // case-sensitive, so a key written with other capitals is refused.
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

// The way back from enumValue. A value without a key gives a null pointer from valueToKey, which
// becomes an empty text here, not an error.
template <typename Enum>
QString enumKey(int value)
{
    return QString::fromLatin1(QMetaEnum::fromType<Enum>().valueToKey(value));
}

// QString::number keeps six significant digits by default, so 1234567.8 shows as 1.23457e+06. The
// text is for reading; scripts that need the full number call value().
QString resultText(const Result& r)
{
    return QStringLiteral("Result(%1, %2)").arg(QString::number(r.value()), QString::number(r.uncertainty()));
}

// Shared by the constructors that take units. An unknown units text throws from enumValue before
// the Result is returned, so a script never holds a half-made one.
Result withUnits(double value, double uncertainty, const QString& units, const QString& name)
{
    Result r(value, uncertainty);
    r.setUnits(enumValue<Result::Units>(units, "units"));
    r.setName(name);
    return r;
}

void bindResult(py::module_ types)
{
    py::class_<Result> cls(types, "Result", "A value with its uncertainty, units and name, as the program reports results.");
    // The constructors differ in what they fill in: the form taking a Result carries over its
    // value and uncertainty alone, the three-argument form leaves the name empty, and the
    // two-argument form also sets ppm, so Result(5, 0.1) has units "ppm" and no name.
    cls.def(py::init<>())
        .def(py::init([](const Result& other) { return Result(other.value(), other.uncertainty()); }), py::arg("res"))
        .def(py::init(&withUnits), py::arg("value"), py::arg("uncertainty"), py::arg("units"), py::arg("name"))
        .def(py::init([](double v, double u, const QString& units) { return withUnits(v, u, units, QString()); }),
             py::arg("value"), py::arg("uncertainty"), py::arg("units"))
        .def(py::init([](double v, double u) { return withUnits(v, u, QStringLiteral("ppm"), QString()); }),
             py::arg("value"), py::arg("uncertainty"))
        .def("value", &Result::value, "value() -> float: the value.")
        .def("valueInPPM", [](const Result& r) { return r.valueInUnits(Result::ppm); }, "valueInPPM() -> float: the value converted to ppm.")
        .def("valueInUnits", [](const Result& r, const QString& units) {
            return r.valueInUnits(enumValue<Result::Units>(units, "units"));
        }, py::arg("units"), "valueInUnits(units) -> float: the value converted to the given units.")
        .def("setValue", &Result::setValue, py::arg("v"), "setValue(v): sets the value.")
        .def("uncertainty", py::overload_cast<>(&Result::uncertainty, py::const_), "uncertainty() or uncertainty(uncertComb, uncertType) -> float: the uncertainty, or that of the named combination and kind.")
        .def("uncertainty", [](const Result& r, const QString& comb, const QString& type) {
            // The combination is looked up first, so when both texts are wrong the error names the
            // combination. The number of arguments tells this overload from the plain
            // uncertainty().
            const auto combination = enumValue<Result::UncertaintyCombination>(comb, "uncertainty combination");
            return r.uncertainty(combination, enumValue<Result::UncertaintyType>(type, "uncertainty type"));
        }, py::arg("uncertComb"), py::arg("uncertType"))
        .def("setUncertainty", &Result::setUncertainty, py::arg("u"), "setUncertainty(u): sets the uncertainty.")
        .def("setName", &Result::setName, py::arg("name"), "setName(name): renames the result.")
        .def("uncertaintyAs2SE", &Result::uncertaintyAs2SE, "uncertaintyAs2SE() -> float: the uncertainty as two standard errors.")
        .def("propagatedUncertainty", &Result::propagatedUncertainty, "propagatedUncertainty() -> float: the uncertainty with the reference material's propagated in.")
        .def("longerichLOD", &Result::LOD_Longerich, "longerichLOD() -> float: the limit of detection by Longerich's method.")
        .def("howellLOD", &Result::LOD_Howell, "howellLOD() -> float: the limit of detection by Howell's method.")
        .def("pettkeLOD", &Result::LOD_Pettke, "pettkeLOD() -> float: the limit of detection by Pettke's method.")
        .def("numFinite", &Result::numFinitePoints, "numFinite() -> int: the number of finite measurements.")
        .def("numOutliers", &Result::noOfOutliers, "numOutliers() -> int: the number of measurements rejected as outliers.")
        .def("numMeasurements", &Result::noOfPoints, "numMeasurements() -> int: the number of measurements.")
        .def("sum", &Result::sum, "sum() -> float: the sum of the measurements.")
        .def("tidy", [](const Result& r) { return r.tidyResultString(Result::Basic); }, "tidy() -> str: value and uncertainty as text, rounded to the uncertainty's significant figures.")
        .def("__str__", &resultText)
        .def("__repr__", &resultText)
        .def("setUnits", [](Result& r, const QString& units) { r.setUnits(enumValue<Result::Units>(units, "units")); },
             py::arg("units"), "setUnits(units): sets the units text.")
        .def("units", [](const Result& r) { return enumKey<Result::Units>(r.units()); }, "units() -> str: the units of the value.")
        .def("name", &Result::name, "name() -> str: the result's name.");

    // Pointers to results (a material's accepted values) reach scripts as copies.
    registerToPythonConverter(qMetaTypeId<Result*>(), [](const QVariant& v) -> PyObject* {
        // Casting an lvalue copies it, so what a script changes stays in its own copy and Python
        // does not delete the original. release() hands the new reference to the caller; a null
        // pointer becomes None.
        const Result* r = v.value<Result*>();
        return r ? py::cast(*r).release().ptr() : py::none().release().ptr();
    });
    registerToPythonConverter(qMetaTypeId<Result>(), [](const QVariant& v) {
        return py::cast(v.value<Result>()).release().ptr();
    });
    // The test with isinstance comes first because the cast would throw for another type.
    // Returning false leaves out untouched and tells the caller that the object is no Result.
    registerFromPythonConverter([](PyObject* object, QVariant& out) {
        py::handle h(object);
        if (!py::isinstance<Result>(h))
            return false;
        // The variant holds a copy, so later changes to the Python object do not reach it.
        out = QVariant::fromValue(h.cast<Result>());
        return true;
    });
}

void bindSystem(py::module_ ostrel)
{
    // No constructor is bound, so calling System() in a script raises a TypeError; the static
    // function is reached through the class itself.
    py::class_<SystemInfo> cls(ostrel, "System", "The machine the program runs on: System.hardware() describes it.");
    cls.def_static("hardware", [] { return hardwareSummary(); },
                   "hardware() -> str: a summary of the machine's processor, memory and system.");
    // Scripts call System.hardware() by that name alone, as they use data and OvLog: every module the
    // program runs code in (the workspace, the console, plug-ins, template steps) finds it.
    py::module_::import("builtins").attr("System") = cls;
}

} // namespace

void installValueBindings()
{
    // Registering the names lets Qt find both types by text, as it does for signal and slot
    // parameters. The value and the pointer are separate meta-types, so each needs its own
    // registration and its own converter.
    qRegisterMetaType<Result>("Result");
    qRegisterMetaType<Result*>("Result*");
    // Borrowing adds a reference of its own, so the one behind the pointer from pythonPackage
    // stays as it was.
    bindResult(py::reinterpret_borrow<py::module_>(pythonPackage(QStringLiteral("types"))));
    bindSystem(py::module_::import("ostrel"));
}

} // namespace ostrelpy

// Nothing is registered until the returned function is called with a package, which needs the
// interpreter lock. It must run once per interpreter: pybind11 refuses to register the same type
// twice. Scripts can read an isotope but not construct one, as no constructor is bound.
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

// Deferred in the same way as isotopeBinder. Since QObject is named as the base class, it must
// already be known to pybind11 when the returned function runs, or the registration throws.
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
