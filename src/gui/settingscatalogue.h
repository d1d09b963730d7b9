#pragma once

// Writes every preference of the catalogue back to its default.
void resetSettings();
