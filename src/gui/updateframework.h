#pragma once

#include <QString>

// The update framework's six calls in their order: feed address, application details, shutdown
// request callback, public key, start, and clean-up after the event loop. The feed address is a
// build setting, empty by default; without it every call does nothing. Nothing is ever downloaded
// or run by the program itself.
class UpdateFramework
{
public:
    // Calls one to five.
    void setUp();
    // Call six.
    void cleanUp();
    bool active() const { return m_active; }
    // The calls made, in order (for the record of a run).
    QString callLog() const { return m_calls; }

private:
    bool m_active = false;
    QString m_calls;
};
