#pragma once

// The numerical helpers of the core, all in the namespace OstrelHelpers.
#include "helpers/csaps.h"
#include "helpers/downhole.h"
#include "helpers/imagematrices.h"
#include "helpers/namematching.h"
#include "helpers/numerichelpers.h"
#include "helpers/textdiff.h"
#include "helpers/timeoffset.h"
#include "python/ages.h"
