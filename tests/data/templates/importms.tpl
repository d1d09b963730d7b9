{
    "Actions": [
        {
            "Name": "Import zircon run",
            "Type": "ImportMS",
            "Settings": {
                "Import Type": "Folder",
                "Path": "/data/zircons;/data/glass",
                "Machine": "Element XR",
                "AlreadyLoaded": "Warn",
                "LIBS": true,
                "LIBSPreset": "Glass"
            }
        }
    ]
}