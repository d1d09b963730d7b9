{
    "Actions": [
        {
            "Name": "Ratios",
            "Type": "Calculator",
            "Settings": {
                "Config": {
                    "calculations": [
                        {
                            "name": "Ratio",
                            "expression": "Ca43_CPS / Sr88_CPS",
                            "type": 3
                        }
                    ]
                }
            }
        }
    ]
}