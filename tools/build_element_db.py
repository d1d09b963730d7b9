#!/usr/bin/python3
"""Builds the SQLite element database from its SQL text (run by the build).

Usage: tools/build_element_db.py elements.sql elements.db
"""

import os
import sqlite3
import sys


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sql_path, db_path = sys.argv[1], sys.argv[2]
    with open(sql_path, encoding="utf-8") as f:
        script = f.read()
    partial = db_path + ".partial"
    if os.path.exists(partial):
        os.remove(partial)
    connection = sqlite3.connect(partial)
    try:
        connection.executescript(script)
        connection.commit()
    finally:
        connection.close()
    os.replace(partial, db_path)


if __name__ == "__main__":
    main()
