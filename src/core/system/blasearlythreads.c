/* OpenBLAS starts its worker threads in its own initialiser while the program is loaded, one per core
 * unless OPENBLAS_NUM_THREADS says otherwise, and they spin until the core's request for one thread
 * (system/blasthreads.cpp) arrives after the libraries loaded between them have been initialised: in
 * every program of the core that cost 0.3 to 0.5 s of processor time at each start, on a loaded
 * machine wall time as well. This library is linked with "-z initfirst", so its initialiser runs
 * before any other, OpenBLAS's included (the libraries are mapped and relocated by then, the C
 * library is not yet initialised: nothing here calls it). It sets OpenBLAS's thread counts, which its
 * initialiser takes as given when they are set, to the one thread the core asks for anyway, so no
 * worker is started. The references are weak: with another BLAS, or an OpenBLAS without these
 * variables, nothing is done. A thread count the user gives in OPENBLAS_NUM_THREADS is left to
 * OpenBLAS. A C file, so that the core's source glob leaves it to its own library. */

extern int blas_num_threads __attribute__((weak));
extern int blas_cpu_number __attribute__((weak));

static int s_applied = 0;

static int startsWith(const char* text, const char* prefix)
{
    while (*prefix)
        if (*text++ != *prefix++)
            return 0;
    return 1;
}

__attribute__((constructor)) static void ostrelBlasOneThreadFromTheStart(int argc, char** argv, char** envp)
{
    (void)argc;
    (void)argv;
    for (char** e = envp; e && *e; ++e)
        if (startsWith(*e, "OPENBLAS_NUM_THREADS="))
            return;
    if (&blas_num_threads && &blas_cpu_number && blas_cpu_number == 0 && blas_num_threads == 0) {
        blas_num_threads = 1;
        blas_cpu_number = 1;
        s_applied = 1;
    }
}

/* Whether OpenBLAS was started on one thread here. */
__attribute__((visibility("default"))) int ostrelBlasStartedOnOneThread(void)
{
    return s_applied;
}
