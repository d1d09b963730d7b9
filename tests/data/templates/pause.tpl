{
    "Actions": [
        {
            "Name": "Check",
            "Type": "Pause",
            "Settings": {
                "ShowMessage": true,
                "Message": "Check the zircons"
            }
        }
    ]
}