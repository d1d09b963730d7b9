#pragma once

// The type a value is stored in, as far as readers of the program's files tell types apart. Numbers
// count only in the machine's own byte order; anything else is Other.
enum class H5StoredType {
    Other,
    VariableUtf8Text, // a variable-length string whose character set is UTF-8
    OtherText,        // any other string form (fixed length, ASCII)
    Int8,
    Int16,
    Int32,
    Int64,
    UInt8,
    UInt16,
    UInt32,
    UInt64,
    Float32,
    Float64
};
