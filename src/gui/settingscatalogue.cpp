#include "settingscatalogue.h"

void resetSettings() {}
