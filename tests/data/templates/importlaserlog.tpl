{
    "Actions": [
        {
            "Name": "Laser log",
            "Type": "ImportLaserLog",
            "Settings": {
                "Path": "/data/run1_log.csv",
                "PathMethod": "Use specified file",
                "SyncMethod": "Specified offset",
                "Offset": 12.5,
                "AlreadyLoaded": "Fail"
            }
        }
    ]
}