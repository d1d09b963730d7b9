{
    "Actions": [
        {
            "Name": "Reduce",
            "Type": "RunDRS",
            "Settings": {
                "DRSString": "Scheme A",
                "DRS settings": {
                    "Factor": 2
                }
            }
        }
    ]
}