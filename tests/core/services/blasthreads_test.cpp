#include <gtest/gtest.h>

#include <dlfcn.h>

TEST(BlasThreads, OpenBlasRunsOnOneThreadInEveryProgramOfTheCore)
{
    // The core asks OpenBLAS for one thread when it is loaded; its worker threads would otherwise spin
    // beside every run.
    using GetThreads = int (*)();
    const auto get = reinterpret_cast<GetThreads>(dlsym(RTLD_DEFAULT, "openblas_get_num_threads"));
    if (!get)
        GTEST_SKIP() << "the BLAS library is not OpenBLAS";
    EXPECT_EQ(get(), 1);
}
