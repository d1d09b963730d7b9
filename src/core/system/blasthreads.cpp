// The BLAS library behind the vector library (OpenBLAS on Debian) starts one worker thread per core,
// which spin while waiting for work. Nothing here hands BLAS matrices large enough to gain from them
// (the project's own parallel code, row parsing and baseline subtraction, has threads of its own), and
// measured runs spent five to ten times their wall time in that spinning; so every program that loads
// the core (the application, the tools, every test and benchmark) runs BLAS on one thread. The library
// is asked by name at run time, so another BLAS without that call is left as it is.

#include <dlfcn.h>

// Whether OpenBLAS was started on one thread before its own initialiser ran (system/blasearlythreads.c);
// called here so that the library stays among the core's dependencies.
extern "C" int ostrelBlasStartedOnOneThread(void);

namespace {

struct SingleThreadedBlas {
    SingleThreadedBlas()
    {
        using SetThreads = void (*)(int);
        const auto set = reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "openblas_set_num_threads"));
        if (!set)
            return;
        // Already on one thread unless the user's OPENBLAS_NUM_THREADS asked otherwise; the call
        // holds in both cases.
        (void)ostrelBlasStartedOnOneThread();
        set(1);
    }
};

// Runs when the core library is loaded, after the libraries it depends on, BLAS among them.
const SingleThreadedBlas singleThreadedBlas;

} // namespace
