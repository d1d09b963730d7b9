{
    "Actions": [
        {
            "Name": "Database",
            "Type": "Database",
            "Settings": {
                "dbpath": "/data/ostrel.db"
            }
        }
    ]
}