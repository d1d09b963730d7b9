// Numerical helpers of the core as functions of the module "ostrel".

#include "python/helperbindings.h"

#include "helpers/commonlead.h"
#include "python/pythonheaders.h"

#pragma push_macro("slots")
#undef slots
#include <pybind11/numpy.h>
#pragma pop_macro("slots")

#include <vector>

namespace py = pybind11;

namespace ostrelpy {

namespace {

using Doubles = py::array_t<double, py::array::c_style | py::array::forcecast>;

// The three model ratios of every age of the array, as three arrays of its shape; a plain number
// gives three numbers.
py::tuple staceyKramersOf(const Doubles& ages, double l238, double l235, double l232, double u238u235)
{
    const OstrelHelpers::UPbDecayConstants constants{l238, l235, l232, u238u235};
    std::vector<py::ssize_t> shape(ages.shape(), ages.shape() + ages.ndim());
    Doubles c64(shape), c74(shape), c84(shape);
    const double* a = ages.data();
    double* p64 = c64.mutable_data();
    double* p74 = c74.mutable_data();
    double* p84 = c84.mutable_data();
    for (py::ssize_t i = 0; i < ages.size(); ++i) {
        const OstrelHelpers::LeadComposition lead = OstrelHelpers::staceyKramers(a[i], constants);
        p64[i] = lead.pb206_204;
        p74[i] = lead.pb207_204;
        p84[i] = lead.pb208_204;
    }
    if (ages.ndim() == 0)
        return py::make_tuple(p64[0], p74[0], p84[0]);
    return py::make_tuple(c64, c74, c84);
}

} // namespace

void installHelperBindings()
{
    py::module_ ostrel = py::module_::import("ostrel");
    const OstrelHelpers::UPbDecayConstants defaults;
    ostrel.def("staceyKramers", &staceyKramersOf, py::arg("age"), py::arg("l238") = defaults.l238,
               py::arg("l235") = defaults.l235, py::arg("l232") = defaults.l232,
               py::arg("u238u235") = defaults.u238u235,
               "staceyKramers(age, l238, l235, l232, u238u235) -> (206Pb/204Pb, 207Pb/204Pb, 208Pb/204Pb): the "
               "common lead of the Stacey & Kramers (1975) two-stage model at ages in Ma (a number or an array; "
               "NaN beyond 5000 Ma), with decay constants per year and the present-day 238U/235U.");
    // The stages let a search for the age whose model lead gives that age back look at each stage on
    // its own: the model steps where the second stage starts.
    ostrel.def(
        "staceyKramersStages",
        [] {
            using namespace OstrelHelpers;
            return py::make_tuple(py::make_tuple(kStaceyKramersFirstStageMa, kStaceyKramersStageBoundaryMa),
                                  py::make_tuple(kStaceyKramersStageBoundaryMa, 0.0));
        },
        "staceyKramersStages() -> ((start, end), (start, end)): the ages in Ma where the first and the second "
        "stage of the Stacey & Kramers (1975) model start and end, oldest first; the age where they meet "
        "belongs to the second.");
}

} // namespace ostrelpy
