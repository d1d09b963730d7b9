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
    importer the running importer: importer.message(text), importer.progress(percent),
             importer.finished() and importer.setFileName() / importer.fileName()
    OvLog    the session log: OvLog.information(text), OvLog.warning(text), OvLog.error(text)
"""

import numpy as np


def accepted_files():
    """The file patterns this importer offers to read, for example ".csv"."""
    return [".csv"]


def correct_format():
    """True when the file named by importer.fileName() is one this importer reads."""
    return False


def import_data():
    """Reads the file and hands its channels to the session."""
    importer.message("Starting...")
    importer.progress(0)

    # Read the file here, then register each channel, for example:
    # data.createTimeSeries("Ca43", data.Input, time_values, intensity_values)

    importer.message("Finished.")
    importer.progress(100)
    importer.finished()
