#pragma once

// The packed experiment the importer's tests write.

#include "pxpwriter.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

// Seconds from 1904-01-01 to 1970-01-01: 66 years, 17 of them leap years (1904 … 1968), in days of
// 86,400 s: (66 × 365 + 17) × 86400 = 2,082,844,800.
constexpr double E = 2082844800.0;
// 2023-11-14 22:13:20 on the recording machine's clock, in the experiment's 1904 base.
constexpr double T = E + 1700000000.0;

// The experiment of the tests: two channels (TotalBeam first), a baseline group and a sample group, a
// laser log of two samples, one sample record, and a scheme with one intermediate and one output channel.
pxp::Folder experiment()
{
    pxp::Folder root;
    pxp::Folder& ostrel = root.folder("Packages").folder("ostrel");
    pxp::Folder& input = ostrel.folder("input");
    input.strings = {{"GlobalListOfInputChannels", "TotalBeam;U238;;Pb206;"}};
    input.waves = {
        pxp::numeric("TotalBeam", {1, 2, 3}),    pxp::numeric("TotalBeam_time", {T, T + 1, T + 2}),
        pxp::numeric("U238", {10, 11, 12}),      pxp::numeric("U238_time", {T, std::nan(""), T + 2}),
        pxp::numeric("Pb206", {20, 21, 22}),     pxp::numeric("Pb206_time", {T, T + 1, std::nan("")}),
        pxp::numeric("Dwellspans", {10, 20, 30})};
    pxp::Folder& integration = ostrel.folder("integration");
    // Rows 0 (never imported) and 1, one column, two layers: (i, 0, 0) mid time, (i, 0, 1) half width.
    integration.waves = {
        pxp::numeric("m_Baseline_1", {0, T + 200, 0, 10}, {2, 1, 2, 0}),
        pxp::texts("t_Baseline_1", {"", "", "", "bl one"}, {2, 1, 2, 0}),
        pxp::numeric("m_Zircons", {0, T + 50, T + 80, 0, 5, 2}, {3, 1, 2, 0}),
        pxp::texts("t_Zircons", {"", "", "", "", "z1", "z2"}, {3, 1, 2, 0}),
    };
    pxp::Folder& ll = ostrel.folder("LaserLogs");
    ll.numbers = {{"SpotIsSlit", 0}};
    ll.waves = {pxp::texts("SampleNames_Extract", {"spot a", "spot b"}),
                pxp::numeric("LaserOn_Times", {T + 10, T + 40}),
                pxp::numeric("LaserOff_Times", {T + 20, T + 50}),
                pxp::numeric("LL_TimeSquare", {T + 10, T + 15, T + 20, T + 40, T + 50}),
                pxp::numeric("LaserState_OnOff", {1, 1, 0, 1, 0}),
                pxp::numeric("SpotSize_um", {25, 30, std::nan(""), 40, 35}),
                pxp::numeric("X_um", {1, 2, 3, 4, 5})};
    pxp::Folder& md = ostrel.folder("metadata");
    std::vector<std::string> z(28);
    z[1 + 14] = std::to_string(long(T + 5));  // (1, 0, 1) start
    z[1 + 20] = std::to_string(long(T + 25)); // (1, 3, 1) end
    z[1 + 26] = "sample one";                 // (1, 6, 1) name
    md.waves = {pxp::texts("MetadataWave_3D", z, {2, 7, 2, 0})};
    pxp::Folder& output = ostrel.folder("output");
    output.strings = {
        {"S_currentDRS", "UPb"}, {"ListOfIntermediateChannels", "A;"}, {"ListOfOutputChannels", "B;Missing"}};
    pxp::Folder& scheme = output.folder("UPb");
    scheme.waves = {pxp::numeric("Index_Time", {T, T + 1}), pxp::numeric("A", {1, 2}),
                    pxp::numeric("B", {3, 4})};
    pxp::Folder& globals = output.folder("UPb_globals");
    globals.numbers = {{"A", 1}, {"ListOfThings", 5}};
    globals.strings = {{"B", "x"}};
    return root;
}

} // namespace
