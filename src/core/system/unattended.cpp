#include "system/unattended.h"

#include <atomic>

namespace {
std::atomic<bool> g_unattended{false};
std::atomic<bool> g_templateCode{false};
std::atomic<bool> g_verbose{false};
} // namespace

bool unattended::isUnattended()
{
    return g_unattended.load();
}

void unattended::setUnattended(bool on)
{
    g_unattended = on;
}

bool unattended::templateCodeAllowed()
{
    return g_templateCode.load();
}

void unattended::setTemplateCodeAllowed(bool allowed)
{
    g_templateCode = allowed;
}

bool unattended::verbose()
{
    return g_verbose.load();
}

void unattended::setVerbose(bool on)
{
    g_verbose = on;
}
