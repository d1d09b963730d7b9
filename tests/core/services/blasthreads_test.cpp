#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <unistd.h>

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

namespace {

// utime + stime (clock ticks) from a /proc stat line: fields 14 and 15, counted after the command
// name's closing parenthesis.
long long statTicks(const char* path)
{
    std::FILE* f = std::fopen(path, "r");
    if (!f)
        return -1;
    char line[4096] = {};
    const size_t n = std::fread(line, 1, sizeof line - 1, f);
    std::fclose(f);
    line[n] = 0;
    const char* p = std::strrchr(line, ')');
    if (!p)
        return -1;
    long long utime = 0;
    long long stime = 0;
    // After ")": state ppid pgrp session tty_nr tpgid flags minflt cminflt majflt cmajflt utime stime
    if (std::sscanf(p + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lld %lld", &utime, &stime) != 2)
        return -1;
    return utime + stime;
}

} // namespace

TEST(BlasThreads, NoWorkerSpinsWhileTheProgramStarts)
{
    // OpenBLAS used to start one worker per core while the libraries were loaded, which spun until
    // the core asked for one thread: 0.3 s and more of processor time before main. The process's
    // time counts its ended threads; take away the main thread's own and nothing is left.
    if (std::getenv("OPENBLAS_NUM_THREADS"))
        GTEST_SKIP() << "OPENBLAS_NUM_THREADS is set: OpenBLAS starts the threads it asks for";
    const long long process = statTicks("/proc/self/stat");
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/task/%ld/stat", long(getpid()));
    const long long mainThread = statTicks(self);
    ASSERT_GE(process, 0);
    ASSERT_GE(mainThread, 0);
    // At 100 ticks a second; fourteen spinning workers came to 30 to 50.
    EXPECT_LE(process - mainThread, 3);
}
