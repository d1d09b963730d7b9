{
    "Actions": [
        {
            "Name": "Check RMs",
            "Type": "QAQC",
            "Settings": {
                "ModuleString": "Module A",
                "TreatWarningAsError": true,
                "SaveToFile": true,
                "ExportPath": "/reports/qaqc.html"
            },
            "Module settings": {
                "Limit": 3
            }
        }
    ]
}