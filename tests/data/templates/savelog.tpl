{
    "Actions": [
        {
            "Name": "Log",
            "Type": "SaveLog",
            "Settings": {
                "SaveFilePath": "/logs/run",
                "saveExcelFile": true,
                "saveCSVFile": false,
                "saveJSONFile": true
            }
        }
    ]
}