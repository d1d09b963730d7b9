#include "resourceupdate.h"

void deployShippedResources(const QString& folder)
{
    Q_UNUSED(folder);
}

void checkResourceUpdates(bool interactive)
{
    Q_UNUSED(interactive);
}
