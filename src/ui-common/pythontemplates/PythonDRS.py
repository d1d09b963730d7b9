# A Python data reduction scheme for Ostrel
#/ Type: DRS
#/ Name: [_name_]
#/ Authors: [_authors_]
#/ Description: [_description_]
#/ References:
#/ Version:
#/ Contact:

"""
The scheme host adds these objects to this module before it calls a function:
    data   the session's data (channels, selection groups and selections)
    drs    the running scheme: drs.message(text), drs.progress(percent), drs.finished(),
           drs.settings(), drs.setSetting(name, value) and the shared reduction steps
    OvLog  the session log: OvLog.information(text), OvLog.warning(text), OvLog.error(text)
"""

import numpy as np


def runDRS():
    """The scheme's run: reads its settings, reduces the channels and registers the outputs."""
    drs.message("Starting...")
    drs.progress(0)

    settings = drs.settings()

    # Subtract baselines, build splines and register the output channels here.

    drs.message("Finished.")
    drs.progress(100)
    drs.finished()


def settingsWidget():
    """Builds the settings editor shown on the scheme page (optional)."""
    pass
