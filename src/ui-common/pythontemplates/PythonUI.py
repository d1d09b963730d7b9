# A Python user-interface plug-in for Ostrel
#/ Type: UI
#/ Name: [_name_]
#/ Description: [_description_]
#/ Authors: [_authors_]
#/ References:
#/ Version: 1.0
#/ Contact:

"""
The UI host adds these objects to this module before it calls a function:
    data    the session's data (channels, selection groups and selections)
    widget  the plug-in's host: widget.setAction(action) adds a menu entry
    OvLog   the session log: OvLog.information(text), OvLog.warning(text), OvLog.error(text)
"""

from PySide2.QtWidgets import QAction, QMessageBox


def createUIElements():
    """Makes the menu entries of this plug-in."""
    action = QAction("Say hello")
    action.setProperty("ostrel_menu", "Tools")
    action.triggered.connect(say_hello)
    widget.setAction(action)


def say_hello():
    """An example menu action."""
    QMessageBox.information(None, "Hello", "Hello from a Python plug-in.")
