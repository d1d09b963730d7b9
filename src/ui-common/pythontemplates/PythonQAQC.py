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
    data   the session's data (channels, selection groups, selections and their results)
    qaqc   the running module: qaqc.settings(), qaqc.setSetting(name, value),
           qaqc.setDefaultSetting(name, value), qaqc.setSettingsWidget(widget), the report's
           qaqc.clearReport(), qaqc.pushHtml(html), qaqc.pushText(text), qaqc.pushImage(image), and
           the outcome qaqc.finished.emit(status) with a status such as qaqc.Success,
           qaqc.SuccessWithWarnings, qaqc.SuccessWithAlerts or qaqc.Error
    OvLog  the session log: OvLog.information(text), OvLog.warning(text), OvLog.error(text)

A run of the module calls run() and then update(); the report is redrawn with update() alone.
"""


def run():
    """Checks the session's results: keep what update() reports in module-level names."""
    pass


def update():
    """Writes the report and says how the check went."""
    qaqc.clearReport()

    # Compare results with expected values here and report what you find.
    qaqc.pushHtml("<p>No checks yet.</p>")

    qaqc.finished.emit(qaqc.Success)


def settingsWidget():
    """Builds the settings editor shown on the QA/QC page (optional)."""
    pass
