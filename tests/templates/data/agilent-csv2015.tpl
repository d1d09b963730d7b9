{
    "Actions": [
        {
            "Name": "Import",
            "Type": "ImportMS",
            "Settings": {
                "Import Type": "Folder",
                "Path": "../shared/testdata/outside/agilent/csv-2015",
                "Machine": "",
                "AlreadyLoaded": "Warn",
                "LIBSPreset": "",
                "LIBS": false
            }
        },
        {
            "Name": "Spots",
            "Type": "CreateSelections",
            "Settings": {
                "Method": "From Channel Data",
                "Group": "Spots",
                "BaselineGroup": false,
                "Start crop": 0,
                "Duration": 0,
                "End crop": 0,
                "Spline type": "MeanMean",
                "Existing": "Replace",
                "Match": "",
                "Use Regex": false,
                "Match paths": false,
                "Min duration": 5,
                "Max duration": 100,
                "Criteria": {
                    "Criteria 1": {
                        "channel": "TotalBeam",
                        "comparator": "GreaterThan",
                        "first value": 100000,
                        "second value": 0,
                        "enabled": true
                    }
                },
                "NoMatches": "Error",
                "IgnoreBeforeAfterMassSpec": false
            }
        },
        {
            "Name": "Baselines",
            "Type": "CreateSelections",
            "Settings": {
                "Method": "From Channel Data",
                "Group": "Baseline",
                "BaselineGroup": true,
                "Start crop": 2,
                "Duration": 0,
                "End crop": 2,
                "Spline type": "MeanMean",
                "Existing": "Replace",
                "Match": "",
                "Use Regex": false,
                "Match paths": false,
                "Min duration": 1,
                "Max duration": 100,
                "Criteria": {
                    "Criteria 1": {
                        "channel": "TotalBeam",
                        "comparator": "LessThan",
                        "first value": 100000,
                        "second value": 0,
                        "enabled": true
                    }
                },
                "NoMatches": "Error",
                "IgnoreBeforeAfterMassSpec": false
            }
        },
        {
            "Name": "Label NIST610",
            "Type": "AddSelectionProperties",
            "Settings": {
                "Method": "Set property for selections",
                "GroupName": "Spots",
                "GroupRegex": false,
                "SelMatchText": "^Spots_(1|16)$",
                "SelRegex": true,
                "ExludeBaselines": true,
                "PropertyName": "Material",
                "PropertyValue": "NIST610"
            }
        },
        {
            "Name": "Label NIST612",
            "Type": "AddSelectionProperties",
            "Settings": {
                "Method": "Set property for selections",
                "GroupName": "Spots",
                "GroupRegex": false,
                "SelMatchText": "^Spots_(2|17)$",
                "SelRegex": true,
                "ExludeBaselines": true,
                "PropertyName": "Material",
                "PropertyValue": "NIST612"
            }
        },
        {
            "Name": "Label NIST614",
            "Type": "AddSelectionProperties",
            "Settings": {
                "Method": "Set property for selections",
                "GroupName": "Spots",
                "GroupRegex": false,
                "SelMatchText": "^Spots_(3|18)$",
                "SelRegex": true,
                "ExludeBaselines": true,
                "PropertyName": "Material",
                "PropertyValue": "NIST614"
            }
        },
        {
            "Name": "Move NIST610",
            "Type": "MoveSelections",
            "Settings": {
                "Method": "Property Value",
                "ToGroup": "NIST610",
                "FromGroup": "Spots",
                "Channel": "",
                "Logic": "is greater than",
                "PropertyLogic": "contains",
                "Property": "Material",
                "MoveValue": "0",
                "Preserve": false,
                "PropertyValue": "NIST610"
            }
        },
        {
            "Name": "Move NIST612",
            "Type": "MoveSelections",
            "Settings": {
                "Method": "Property Value",
                "ToGroup": "NIST612",
                "FromGroup": "Spots",
                "Channel": "",
                "Logic": "is greater than",
                "PropertyLogic": "contains",
                "Property": "Material",
                "MoveValue": "0",
                "Preserve": false,
                "PropertyValue": "NIST612"
            }
        },
        {
            "Name": "Move NIST614",
            "Type": "MoveSelections",
            "Settings": {
                "Method": "Property Value",
                "ToGroup": "NIST614",
                "FromGroup": "Spots",
                "Channel": "",
                "Logic": "is greater than",
                "PropertyLogic": "contains",
                "Property": "Material",
                "MoveValue": "0",
                "Preserve": false,
                "PropertyValue": "NIST614"
            }
        },
        {
            "Name": "Internal standard",
            "Type": "LoadISValues",
            "Settings": {
                "Method": "Single value, selection group",
                "File": "",
                "Group": "Spots",
                "Channel": "Ca43",
                "Value": "40.04",
                "Units": "wt %",
                "RMs": true,
                "UseImportedRMValues": false
            }
        },
        {
            "Name": "Reduce",
            "Type": "RunDRS",
            "Settings": {
                "DRSString": "Trace Elements Next",
                "DRS settings": {
                    "IndexChannel": "Ca43",
                    "DefaultRefMat": "NIST610"
                }
            }
        },
        {
            "Name": "Secondary Check",
            "Type": "QAQC",
            "Settings": {
                "ModuleString": "Secondary Check",
                "TreatWarningAsError": false,
                "SaveToFile": true,
                "ExportPath": "realfiles-out/qaqc.html"
            },
            "Module settings": {
                "RefMat": "NIST612",
                "Default Accuracy Alarm Value": 20,
                "Default Accuracy Warning Value": 15,
                "Default Variation Alarm Value": 30,
                "Default Variation Warning Value": 25,
                "exceptions": {},
                "MaskBelowLOD": true
            }
        },
        {
            "Name": "Export",
            "Type": "Export",
            "Settings": {
                "method": "File",
                "favorite": 0,
                "exportpath": "realfiles-out/results.xlsx",
                "stats": true,
                "timeseries": false,
                "excel": true,
                "csv": false,
                "groups": "",
                "channels": "",
                "mean": true,
                "median": false,
                "points": false,
                "outliers": false,
                "sd": false,
                "se": false,
                "basic2SE": true,
                "prop2SE": false,
                "rmInc2SE": false,
                "longerich": false,
                "howell": false,
                "pettke": false,
                "maskLODs": false,
                "maskLODString": "",
                "groupstats": false,
                "rmvalues": false,
                "reportRMVals": false,
                "qaqc": false,
                "log": false,
                "startTime": true,
                "endTime": true,
                "duration": true,
                "comment": false,
                "spotxy": false,
                "sorting": "by group then time",
                "pythonSource": "Code",
                "pythonFile": "",
                "pythonCode": ""
            }
        },
        {
            "Name": "Export csv",
            "Type": "Export",
            "Settings": {
                "method": "File",
                "favorite": 0,
                "exportpath": "realfiles-out/results.csv",
                "stats": true,
                "timeseries": false,
                "excel": false,
                "csv": true,
                "groups": "",
                "channels": "",
                "mean": true,
                "median": false,
                "points": false,
                "outliers": false,
                "sd": false,
                "se": false,
                "basic2SE": true,
                "prop2SE": false,
                "rmInc2SE": false,
                "longerich": false,
                "howell": false,
                "pettke": false,
                "maskLODs": false,
                "maskLODString": "",
                "groupstats": false,
                "rmvalues": false,
                "reportRMVals": false,
                "qaqc": false,
                "log": false,
                "startTime": true,
                "endTime": true,
                "duration": true,
                "comment": false,
                "spotxy": false,
                "sorting": "by group then time",
                "pythonSource": "Code",
                "pythonFile": "",
                "pythonCode": ""
            }
        },
        {
            "Name": "Log",
            "Type": "SaveLog",
            "Settings": {
                "SaveFilePath": "realfiles-out/log",
                "saveExcelFile": false,
                "saveCSVFile": true,
                "saveJSONFile": false
            }
        },
        {
            "Name": "Session",
            "Type": "SaveSession",
            "Settings": {
                "Mode": "Specific",
                "Path": "realfiles-out/session.ov4"
            }
        },
        {
            "Name": "Database",
            "Type": "Database",
            "Settings": {
                "dbpath": "realfiles-out/results.sqlite"
            }
        }
    ]
}
