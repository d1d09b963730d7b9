{
    "Actions": [
        {
            "Name": "Session",
            "Type": "SaveSession",
            "Settings": {
                "Mode": "From imported files",
                "Path": "/sessions"
            }
        }
    ]
}