# A Python importer plug-in for Ostrel
#/ Type: Importer
#/ Name: [_name_]
#/ Description: [_description_]
#/ Authors: [_authors_]
#/ References:
#/ Version:
#/ Contact:

"""
The importer host adds these objects to this module before it calls a function:
    data     the session's data (channels, samples and selections; see the scripting reference)
    importer the running importer: importer.fileName (the file to read, an attribute, not a call),
             importer.message(text), importer.progress(percent), importer.finished() and
             importer.addImportedMassSpecFile(start, end, path, loaded, points, isotopes, machine)
    OvLog    the session log: OvLog.information(text), OvLog.warning(text), OvLog.error(text)

As shipped, the importer reads delimited text files like this one; change the three functions below
to read your instrument's files:

    # Started: 2024-05-02 14:30:00
    Time [s],Ca43,Sr88
    0.0,1200,340
    0.5,1250,352

The first line gives the local date and time the acquisition started, the column "Time [s]" the
seconds since then, and every other column the counts per second of one channel. Several files of a
folder or an archive add their points to the channels of the same name.

Each function has a time limit (the settings "PythonImporters/FormatTimeLimit_s", 5 s, for
accepted_files and correct_format, and "PythonImporters/ImportTimeLimit_s", 600 s, for
import_data): a function that runs over is stopped, and an importer whose accepted_files or
correct_format ran over, or that cannot be stopped, is left out until the program is started again.
"""

import csv
import datetime

import numpy as np

START_PREFIX = "# Started:"
TIME_COLUMN = "Time [s]"


def accepted_files():
    """The file endings this importer reads, as one text; several are joined by ";" (".csv;.txt")."""
    return ".csv"


def correct_format():
    """True when the file named by importer.fileName is one this importer reads. Keep it quick: every
    import asks every importer about every file."""
    name = importer.fileName
    if not name.lower().endswith(".csv"):
        return False
    try:
        with open(name, encoding="utf-8", errors="replace") as f:
            first = f.readline().strip()
            second = f.readline().strip()
    except OSError:
        return False
    # The csv module reads quoted fields (a name that holds a comma) as one field.
    fields = next(csv.reader([second]), [""])
    return first.startswith(START_PREFIX) and bool(fields) and fields[0].strip() == TIME_COLUMN


def add_points(channel, times, values):
    """Registers the points as the input channel, after the points it already holds from other files."""
    if channel in data.timeSeriesNames(data.Input):
        held = data.timeSeries(channel)
        times = np.concatenate([held.time(), times])
        values = np.concatenate([held.data(), values])
        order = np.argsort(times, kind="stable")
        times, values = times[order], values[order]
    data.createTimeSeries(channel, data.Input, times, values, {"Units": "CPS"})


def import_data():
    """Reads the file named by importer.fileName and hands its channels to the session."""
    name = importer.fileName
    importer.message("Reading " + name)
    importer.progress(0)
    with open(name, encoding="utf-8") as f:
        first = f.readline().strip()
        start = datetime.datetime.strptime(first[len(START_PREFIX):].strip(), "%Y-%m-%d %H:%M:%S")
        columns = [column.strip() for column in next(csv.reader([f.readline()]))]
        rows = np.loadtxt(f, delimiter=",", ndmin=2)
    channels = columns[1:]
    times = start.timestamp() + rows[:, 0]
    for i, channel in enumerate(channels):
        add_points(channel, times, rows[:, i + 1])
        importer.progress(100.0 * (i + 1) / len(channels))

    end = start + datetime.timedelta(seconds=float(rows[-1, 0]))
    importer.addImportedMassSpecFile(start, end, name, datetime.datetime.now(), len(rows), channels, "")
    importer.message("Finished")
    importer.progress(100)
    importer.finished()
