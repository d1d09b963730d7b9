#include "plugins/plugininterface.h"

// Out of line so that the interface's type information lives once, in the core.
OstrelPlugin::PluginInterface::~PluginInterface() = default;
