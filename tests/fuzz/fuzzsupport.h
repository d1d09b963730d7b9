#pragma once

// What every fuzz target shares: a process set up like a test run (a temporary home, settings store
// and user folders, offscreen, a QCoreApplication) and the input written to a file of its own, since
// the readers under test read files by name.

#include <QString>

#include <cstddef>
#include <cstdint>

namespace ostrelfuzz {

// Once per process, from LLVMFuzzerInitialize.
void setUp(int* argc, char*** argv);
// The input as the file "input<suffix>" in the process's temporary folder, written over each time.
QString writeInput(const uint8_t* data, size_t size, const QString& suffix);
// The process's temporary folder, for targets that write inputs of several files.
QString folderPath();
// After each input of a target that imports: the session log forgets its entries and its file copy
// is emptied, so that millions of inputs keep the memory and the folder as they were.
void endInput();

} // namespace ostrelfuzz
