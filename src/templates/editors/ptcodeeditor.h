#pragma once

class PythonEdit;

// Gives a step editor's code field the Python colouring and completion from the interpreter's
// main module.
void attachPythonTools(PythonEdit* edit);
