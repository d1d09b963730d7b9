{
    "Actions": [
        {
            "Name": "Import",
            "Type": "ImportMS",
            "Settings": {"Import Type": "File", "Path": "@DATA@", "Machine": "", "AlreadyLoaded": "Warn",
                         "LIBS": false, "LIBSPreset": ""}
        },
        {
            "Name": "Spots",
            "Type": "CreateSelections",
            "Settings": {"Method": "From Channel Data", "Group": "Spots", "BaselineGroup": false, "Start crop": 0,
                         "Duration": 0, "End crop": 0, "Spline type": "MeanMean", "Existing": "Replace", "Match": "",
                         "Use Regex": false, "Match paths": false, "Min duration": 0.001, "Max duration": 100,
                         "Criteria": {"Criteria 1": {"channel": "TotalBeam", "comparator": "GreaterThan",
                                                     "first value": 0, "second value": 0, "enabled": true}},
                         "NoMatches": "Error", "IgnoreBeforeAfterMassSpec": false}
        },
        {
            "Name": "Reduce",
            "Type": "RunDRS",
            "Settings": {"DRSString": "Scheme A", "DRS settings": {"Factor": 1}}
        },
        {
            "Name": "Export",
            "Type": "Export",
            "Settings": {"method": "File", "exportpath": "@EXPORT@", "stats": true, "timeseries": false,
                         "excel": false, "csv": true, "groups": "", "channels": "", "mean": true,
                         "sorting": "by time", "pythonSource": "File", "pythonFile": "", "pythonCode": ""}
        }
    ]
}
