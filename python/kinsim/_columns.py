"""The cases of an ensemble as table columns, shared by the results
(EnsembleResult.to_pandas) and the files they are saved to (output)."""


def case_columns(cases):
    """The cases as table columns: TEMP, init:NAME, rate:TAG, scale:TAG
    (a multiplier, by tag or glob, as `kinsim sweep --vary` names it), rtol, atol,
    atol:NAME (atol also of an atol dict's "*"), each a list with None where a case does not set it."""
    names = []
    flat = []
    for case in cases:
        row = {}
        for key, value in case.items():
            if key == "temperature":
                row["TEMP"] = value
            elif key in ("initial", "rates", "multipliers") or (key == "atol" and isinstance(value, dict)):
                prefix = {"initial": "init", "rates": "rate", "multipliers": "scale", "atol": "atol"}[key]
                for name, v in value.items():
                    # atol's "*" is every species not named: the column atol.
                    row[prefix if (key, name) == ("atol", "*") else f"{prefix}:{name}"] = v
            else:
                row[key] = value
        for name in row:
            if name not in names:
                names.append(name)
        flat.append(row)
    return {name: [row.get(name) for row in flat] for name in names}
