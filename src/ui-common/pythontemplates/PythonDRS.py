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
           drs.settings(), drs.setting(name), drs.setSetting(name, value) and the shared
           reduction steps
    OvLog  the session log: OvLog.information(text), OvLog.warning(text), OvLog.error(text)

Settings: declare each one here, at module level, by giving it its default with
drs.setDefaultSetting(name, default). The default's kind is the setting's: True or False a yes/no
setting, a number a number, a text a text. The program reads this module before the scheme's first
run, so a template's "DRS settings" and a script's setSettings are read by these declarations: "no"
for a yes/no setting arrives as False, a word that is no number is refused naming the setting, and
a misspelt name is named. A setting declared only inside runDRS or settingsWidget is unknown until
that function has run.
"""

import numpy as np

# drs.setDefaultSetting("Factor", 1.0)
# drs.setDefaultSetting("Double", False)


def runDRS():
    """The scheme's run: reads its settings, reduces the channels and registers the outputs."""
    drs.message("Starting...")
    drs.progress(0)

    settings = drs.settings()  # every declared setting, read as declared

    # Subtract baselines, build splines and register the output channels here.

    drs.message("Finished.")
    drs.progress(100)
    drs.finished()


def settingsWidget():
    """Builds the settings editor shown on the scheme page (optional)."""
    pass
