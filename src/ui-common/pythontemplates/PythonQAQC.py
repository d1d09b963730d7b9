# A Python QA/QC module for Ostrel
#/ Type: QAQC
#/ Name: [_name_]
#/ Authors: [_authors_]
#/ Description: [_description_]
#/ References: None
#/ Version: 1.0
#/ Contact:

"""
The QA/QC host adds these objects to this module before it calls a function:
    data   the session's data (channels, selection groups and selections)
    qaqc   the running module: qaqc.message(text), qaqc.progress(percent), qaqc.finished(),
           qaqc.settings() and qaqc.pushHtml(text) for its report
    OvLog  the session log: OvLog.information(text), OvLog.warning(text), OvLog.error(text)
"""

import numpy as np


def update():
    """Checks the session's results and writes the report."""
    qaqc.message("Starting...")
    qaqc.progress(0)

    # Compare results with expected values here.

    qaqc.message("Finished.")
    qaqc.progress(100)
    qaqc.finished()


def settingsWidget():
    """Builds the settings editor shown on the QA/QC page (optional)."""
    pass
