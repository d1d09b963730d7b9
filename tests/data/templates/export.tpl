{
    "Actions": [
        {
            "Name": "Export results",
            "Type": "Export",
            "Settings": {
                "method": "File",
                "favorite": -1,
                "favoriteConfig": null,
                "exportpath": "/exports/run1.xlsx",
                "stats": true,
                "timeseries": false,
                "excel": true,
                "csv": true,
                "groups": "Samples;Zircon;",
                "channels": "Outputs;",
                "mean": false,
                "median": true,
                "points": true,
                "outliers": false,
                "sd": true,
                "se": false,
                "basic2SE": false,
                "prop2SE": true,
                "rmInc2SE": true,
                "longerich": true,
                "howell": false,
                "pettke": false,
                "maskLODs": true,
                "maskLODString": "<LOD",
                "groupstats": true,
                "rmvalues": false,
                "reportRMVals": true,
                "qaqc": false,
                "log": true,
                "startTime": true,
                "endTime": false,
                "duration": true,
                "comment": false,
                "spotxy": true,
                "sorting": "by group then time",
                "pythonSource": "Code",
                "pythonFile": "/scripts/export.py",
                "pythonCode": "print('export')"
            }
        }
    ]
}