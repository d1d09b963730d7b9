#include "pythontestutil.h"

#include "datamanager/datamanager.h"
#include "python/numpyexchange.h"
#include "python/ostrelpygil.h"
#include "python/pythonconversions.h"
#include "python/pythonheaders.h"

#pragma push_macro("slots")
#undef slots
#include <pybind11/stl.h>
#pragma pop_macro("slots")
#include "records/timeseriesdata.h"
#include "sessionmanager.h"

#include <cmath>
#include <stdexcept>

namespace py = pybind11;

namespace {

// The value of a Python expression (numpy imported as np), with the lock held by the caller.
py::object pyValue(const char* expression)
{
    py::dict ns;
    ns["np"] = py::module_::import("numpy");
    return py::eval(expression, ns);
}

class NumpyExchange : public PythonTest
{
protected:
    void SetUp() override
    {
        PythonTest::SetUp();
        OvPy();
    }
};

struct ToVectorCase
{
    const char* expression;
    std::vector<double> values; // expected vector
    const char* error;          // or the expected failure
};

} // namespace

TEST_F(NumpyExchange, PythonObjectsToVectorsFollowTheTypeRules)
{
    const ToVectorCase cases[] = {
        {"2.5", {2.5}, ""},
        {"3", {3.0}, ""},
        {"np.float64(2.5)", {}, "Couldn't cast object to PyArrayObject"},
        {"True", {}, "Couldn't cast object to PyArrayObject"},
        {"np.array(7)", {7.0}, ""},
        {"np.array(7, dtype=np.int16)", {7.0}, ""},
        {"[1, 2, 3]", {1.0, 2.0, 3.0}, ""},
        {"(1.5, 2)", {1.5, 2.0}, ""},
        {"np.array([1, 2, 3], dtype=np.int32)", {1.0, 2.0, 3.0}, ""},
        {"np.zeros((2, 3))", {}, "Expected a 1d array"},
        {"[[1, 2], [3, 4]]", {}, "Couldn't cast object to PyArrayObject"},
        {"np.arange(5.0)[::-1]", {4.0, 3.0, 2.0, 1.0, 0.0}, ""},
        {"np.arange(6.0)[::2]", {0.0, 2.0, 4.0}, ""},
        {"[]", {}, ""},
        {"None", {}, "Couldn't cast object to PyArrayObject"},
        {"'text'", {}, "Couldn't cast object to PyArrayObject"},
        {"[float('nan'), float('inf')]", {NAN, INFINITY}, ""},
        // Layouts that must not be copied byte for byte: swapped byte order, unaligned storage,
        // strided big-endian views, single precision and big-endian integers all read 1, 2, 3.
        {"np.array([1.0, 2.0, 3.0], dtype='>f8')", {1.0, 2.0, 3.0}, ""},
        {"np.frombuffer(b'\\0' + np.array([1.0, 2.0, 3.0]).tobytes(), dtype='<f8', offset=1)", {1.0, 2.0, 3.0}, ""},
        {"np.array([1.0, 9.0, 2.0, 9.0, 3.0], dtype='>f8')[::2]", {1.0, 2.0, 3.0}, ""},
        {"np.array([1, 2, 3], dtype='f4')", {1.0, 2.0, 3.0}, ""},
        {"np.array([1, 2, 3], dtype='>i4')", {1.0, 2.0, 3.0}, ""},
    };
    OstrelPyGil gil;
    for (const ToVectorCase& c : cases) {
        py::object obj = pyValue(c.expression);
        if (*c.error) {
            try {
                numpyToOstrelArray(obj.ptr());
                ADD_FAILURE() << c.expression << " was accepted";
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), c.error) << c.expression;
            }
            EXPECT_FALSE(PyErr_Occurred()) << c.expression;
            continue;
        }
        const auto v = numpyToOstrelArray(obj.ptr());
        ASSERT_EQ(v->n_elem, c.values.size()) << c.expression;
        for (size_t i = 0; i < c.values.size(); ++i) {
            if (std::isnan(c.values[i]))
                EXPECT_TRUE(std::isnan((*v)[i])) << c.expression;
            else
                EXPECT_EQ((*v)[i], c.values[i]) << c.expression << " [" << i << "]";
        }
    }
    EXPECT_THROW(
        {
            try {
                numpyToOstrelArray(nullptr);
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "Object is null");
                throw;
            }
        },
        std::runtime_error);
}

TEST_F(NumpyExchange, ViewsShareAndCopiesOwn)
{
    auto v = QSharedPointer<OstrelArray>::create(OstrelArray{1.0, 2.0, 3.0});
    OstrelPyGil gil;
    py::object view = py::reinterpret_steal<py::object>(ostrelArrayToNumpy(v, true));
    py::object copy = py::reinterpret_steal<py::object>(ostrelArrayToNumpy(v, false));
    ASSERT_TRUE(view && copy);
    EXPECT_EQ(py::str(view.attr("dtype")).cast<std::string>(), "float64");
    EXPECT_TRUE(view.attr("flags").attr("writeable").cast<bool>());
    view[py::int_(0)] = 10.0;
    copy[py::int_(1)] = 20.0;
    EXPECT_EQ((*v)[0], 10.0);
    EXPECT_EQ((*v)[1], 2.0);
    EXPECT_EQ(copy[py::int_(0)].cast<double>(), 1.0);
}

TEST_F(NumpyExchange, ViewKeepsItsVectorAliveAfterEveryOtherHolderLetGo)
{
    OstrelPyGil gil;
    auto v = QSharedPointer<OstrelArray>::create(arma::uword(1000), arma::fill::value(4.0));
    QWeakPointer<OstrelArray> weak = v;
    py::object view = py::reinterpret_steal<py::object>(ostrelArrayToNumpy(v, true));
    v.reset();
    EXPECT_FALSE(weak.isNull());
    EXPECT_EQ(view.attr("sum")().cast<double>(), 4000.0);
    view = py::object();
    EXPECT_TRUE(weak.isNull());
}

TEST_F(NumpyExchange, MatricesAreTransposedAndIndexVectorsCopied)
{
    auto m = QSharedPointer<arma::mat>::create(2, 3);
    for (arma::uword i = 0; i < 2; ++i)
        for (arma::uword j = 0; j < 3; ++j)
            (*m)(i, j) = double(10 * i + j);
    auto fm = QSharedPointer<arma::fmat>::create(arma::conv_to<arma::fmat>::from(*m));
    OstrelPyGil gil;
    py::object a = py::reinterpret_steal<py::object>(matToNumpy(m, false));
    EXPECT_EQ(a.attr("shape")[py::int_(0)].cast<int>(), 3);
    EXPECT_EQ(a.attr("shape")[py::int_(1)].cast<int>(), 2);
    EXPECT_EQ(a[py::make_tuple(2, 1)].cast<double>(), (*m)(1, 2));
    py::object f = py::reinterpret_steal<py::object>(fmatToNumpy(fm, true));
    EXPECT_EQ(py::str(f.attr("dtype")).cast<std::string>(), "float32");
    f[py::make_tuple(1, 0)] = 99.0f;
    EXPECT_EQ((*fm)(0, 1), 99.0f);

    arma::Col<arma::u64> idx{5, 6, 7};
    py::object u = py::reinterpret_steal<py::object>(uvecToNumpy(idx));
    EXPECT_EQ(py::str(u.attr("dtype")).cast<std::string>(), "uint64");
    u[py::int_(0)] = 1;
    EXPECT_EQ(idx[0], 5u);
    const auto back = numpyToUvec(pyValue("np.array([3, 2, 1], dtype=np.int32)").ptr());
    EXPECT_EQ(std::vector<arma::u64>(back->begin(), back->end()), (std::vector<arma::u64>{3, 2, 1}));
}

TEST_F(NumpyExchange, PythonDateTimesBecomeLocalDateTimes)
{
    OstrelPyGil gil;
    py::object t = pyValue("__import__('datetime').datetime(2020, 5, 1, 12, 30, 15, 999999)");
    EXPECT_EQ(pyDateTimeToQDateTime(t.ptr()), QDateTime(QDate(2020, 5, 1), QTime(12, 30, 15, 999), Qt::LocalTime));
}

// Views handed to scripts stay usable when the channel lets its vector go.
TEST_F(NumpyExchange, ChannelViewSurvivesSetDataAndRemoval)
{
    auto channel = QSharedPointer<TimeSeriesData>::create(QStringLiteral("numpy_view_channel"), TimeSeriesData::tsInput,
                                                          QSharedPointer<OstrelArray>::create(OstrelArray{0.0, 1.0, 2.0}),
                                                          QSharedPointer<OstrelArray>::create(OstrelArray{5.0, 6.0, 7.0}));
    OstrelPyGil gil;
    py::object view = py::reinterpret_steal<py::object>(ostrelArrayToNumpy(channel->data(), true));
    view[py::int_(2)] = 70.0;
    EXPECT_EQ(channel->data(2), 70.0);
    channel->setData(QSharedPointer<OstrelArray>::create(OstrelArray(100000, arma::fill::zeros)));
    channel.reset();
    // The old storage lives on in the view.
    EXPECT_EQ(view.attr("tolist")().cast<std::vector<double>>(), (std::vector<double>{5.0, 6.0, 70.0}));
}

TEST_F(NumpyExchange, IndexTimeViewSurvivesClearIndexTime)
{
    Session().data()->setIndexTime(QSharedPointer<OstrelArray>::create(OstrelArray{1.0, 2.0, 3.0}));
    OstrelPyGil gil;
    py::object view = py::reinterpret_steal<py::object>(ostrelArrayToNumpy(Session().data()->indexTime(), true));
    Session().data()->clearIndexTime();
    EXPECT_EQ(Session().data()->indexTime()->n_elem, 0u);
    EXPECT_EQ(view.attr("sum")().cast<double>(), 6.0);
}
