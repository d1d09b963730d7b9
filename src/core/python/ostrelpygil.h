#pragma once

#include "ostrelcore_global.h"

// Holds the Python interpreter lock for the lifetime of the object, on any thread; re-entrant, so a
// thread that already holds the lock may take it again. Starts the interpreter on first use.
class OSTREL_CORE_EXPORT OstrelPyGil
{
public:
    OstrelPyGil();
    ~OstrelPyGil();
    OstrelPyGil(const OstrelPyGil&) = delete;
    OstrelPyGil& operator=(const OstrelPyGil&) = delete;

private:
    int m_state;
};

// Gives the interpreter lock up for the lifetime of the object, so that other threads can run Python
// while this one waits (for pool work, for instance). The calling thread must hold the lock.
class OSTREL_CORE_EXPORT OstrelPyGilRelease
{
public:
    OstrelPyGilRelease();
    ~OstrelPyGilRelease();
    OstrelPyGilRelease(const OstrelPyGilRelease&) = delete;
    OstrelPyGilRelease& operator=(const OstrelPyGilRelease&) = delete;

private:
    void* m_state;
};
