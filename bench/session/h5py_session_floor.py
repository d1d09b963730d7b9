"""h5py doing the reading and writing part of a session save and open, for the session benchmarks.

Usage: h5py_session_floor.py <session.ov4> <scratch.h5>

Reads every object of the session file into memory (every attribute, every dataset whole, texts
decoded), then writes the same objects into the scratch file in the same layout (the same groups,
dataset names, shapes, types, chunks and filters, the same attributes) and syncs it to the disk, as
the program's save does. Prints "read <s> write <s> objects <n>"."""
import os
import sys
import time

import h5py
import numpy as np

source, scratch = sys.argv[1], sys.argv[2]
TEXT = h5py.string_dtype("utf-8")


def read_attrs(obj):
    return [(name, obj.attrs[name], obj.attrs.get_id(name).dtype) for name in obj.attrs]


t0 = time.perf_counter()
items = []  # (path, kind, payload, attributes), parents before their members


def visit(group):
    for name in group:
        link = group.get(name, getlink=True)
        if not isinstance(link, h5py.HardLink):
            continue
        obj = group[name]
        if isinstance(obj, h5py.Group):
            items.append((obj.name, "group", None, read_attrs(obj)))
            visit(obj)
        else:
            if h5py.check_string_dtype(obj.dtype):
                data = obj.asstr()[()]
            else:
                data = obj[()]
            layout = (obj.dtype, obj.shape, obj.chunks, obj.compression, obj.compression_opts)
            items.append((obj.name, "dataset", (data, layout), read_attrs(obj)))


with h5py.File(source, "r") as f:
    root_attrs = read_attrs(f)
    visit(f)
t1 = time.perf_counter()


def write_attrs(obj, attrs):
    for name, value, dtype in attrs:
        if h5py.check_string_dtype(dtype):
            obj.attrs.create(name, value, dtype=TEXT)
        else:
            obj.attrs.create(name, value, dtype=dtype)


with h5py.File(scratch, "w") as f:
    write_attrs(f, root_attrs)
    for path, kind, payload, attrs in items:
        if kind == "group":
            obj = f.create_group(path)
        else:
            data, (dtype, shape, chunks, compression, level) = payload
            if h5py.check_string_dtype(dtype):
                obj = f.create_dataset(path, shape=shape, dtype=TEXT, data=data)
            else:
                obj = f.create_dataset(path, shape=shape, dtype=dtype, data=np.asarray(data), chunks=chunks,
                                       compression=compression, compression_opts=level)
        write_attrs(obj, attrs)
    f.flush()
fd = os.open(scratch, os.O_RDONLY)
os.fsync(fd)
os.close(fd)
t2 = time.perf_counter()
print("read %.4f write %.4f objects %d" % (t1 - t0, t2 - t1, len(items)))
