#include "libs/libsfilev2.h"

int LIBS::LIBSFileV2::version() const
{
    return 2;
}
