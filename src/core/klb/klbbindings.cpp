// KLBFile as scripts see it: "from ostrel.KLB import KLBFile".

#include "klb/klbbindings.h"

#include "klb/klbdecorator.h"
#include "klb/klbfile.h"
#include "python/pybindqt.h"
#include "python/pythonbindings.h"
#include "python/pythonconversions.h"

namespace py = pybind11;

namespace ostrelpy {

namespace {

// Converts a QVariant to a Python object. A null result is taken to mean that a Python error is
// set, and is thrown on so that the script sees that exception. The reference from
// qVariantToPython() is taken over, not counted a second time.
py::object variantObject(const QVariant& value)
{
    PyObject* object = qVariantToPython(value);
    if (!object)
        throw py::error_already_set();
    return py::reinterpret_steal<py::object>(object);
}

// The one decorator the interpreter holds.
KLBDecorator& decorator()
{
    // Created on the first call and never deleted, so no destructor runs for it at program exit.
    static KLBDecorator* d = new KLBDecorator;
    return *d;
}

} // namespace

void installKlbBindings()
{
    decorator();
    py::module_ package = py::reinterpret_borrow<py::module_>(pythonPackage(QStringLiteral("KLB")));
    // pybind11 must already know QObject when this line runs, as it refuses a class whose base is
    // not registered.
    py::class_<KLBFile, QObject> cls(package, "KLBFile", "A laser-log archive (.klb): its entries, patterns and their settings.");
    cls.def(py::init([](const QString& filePath) { return decorator().new_KLBFile(filePath); }), py::arg("filePath"))
        .def("readFile", &KLBFile::readFile, py::arg("filePath"), py::arg("binary") = false, "readFile(filePath, binary=False) -> bytes: an entry of the archive.")
        .def("allNames", &KLBFile::allNames, "allNames() -> list of str: the names of every entry of the archive.")
        .def("patternID", &KLBFile::patternID, py::arg("patternName"), "patternID(patternName) -> str: the identifier of the pattern of that name.")
        .def("patternName", &KLBFile::patternName, py::arg("patternID"), "patternName(patternID) -> str: the name of the pattern with that identifier.")
        .def("patternMetadata", [](const KLBFile& f) {
            QVariantMap metadata;
            // Held in a variable so that cbegin() and cend() belong to the same container.
            const auto patterns = f.patternMetadata();
            // Each pattern's settings are wrapped as a QVariantMap of their own, which makes the
            // result a map of maps, keyed by pattern.
            for (auto it = patterns.cbegin(); it != patterns.cend(); ++it)
                metadata.insert(it.key(), QVariant(QVariantMap(it.value())));
            return metadata;
        }, "patternMetadata() -> dict: the patterns' settings by name.")
        .def("imageNames", &KLBFile::imageNames, "imageNames() -> list of str: the names of the archive's images.")
        .def("sampleMapNames", &KLBFile::sampleMapNames, "sampleMapNames() -> list of str: the names of the archive's sample maps.")
        .def("imageForPatternName", [](const KLBFile& f, const QString& name, const QString& imageName) {
            return variantObject(f.imageForPatternName(name, imageName));
        }, py::arg("name"), py::arg("imageName"), "imageForPatternName(name, imageName) -> object: the named image of a pattern.")
        .def("imageByPath", [](const KLBFile& f, const QString& path) { return variantObject(f.imageByPath(path)); },
             py::arg("path"), "imageByPath(path) -> object: the image stored at that path of the archive.")
        .def("getImage", [](KLBFile& f, const QString& name, int quality) {
            // The quality goes on to the decorator unchanged, the default -1 included.
            return decorator().getImage(&f, name, quality);
        }, py::arg("name"), py::arg("quality") = -1, "getImage(name, quality=-1) -> dict: the named image with its placement (quality -1: as stored).");
    // Lets a KLBFile that C++ holds as a QObject reach scripts as this class. The static_cast
    // checks nothing, so the caster may only be given objects that really are a KLBFile.
    addPythonObjectCaster(&KLBFile::staticMetaObject, [](QObject* object) -> PyObject* {
        // With the reference policy Python does not own the object: dropping the wrapper leaves it
        // alive, and C++ must keep it alive as long as scripts use it. release() passes the
        // wrapper's reference to the caller.
        return py::cast(static_cast<KLBFile*>(object), py::return_value_policy::reference).release().ptr();
    });
}

} // namespace ostrelpy
