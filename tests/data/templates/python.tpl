{
    "Actions": [
        {
            "Name": "Script",
            "Type": "Python",
            "Settings": {
                "Code Source": "Code",
                "File Path": "/scripts/a.py",
                "Code": "print(1)"
            }
        }
    ]
}