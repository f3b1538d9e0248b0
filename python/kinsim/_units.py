"""Mixing ratios from concentrations, as the command line's --units and
--air make them (cli/src/table.cpp): each value divided by the air density,
then times 1e9 (ppb) or 1e6 (ppm), in that order, so that both give the
same bits."""

PER = {"ppb": 1e9, "ppm": 1e6}


def units_factor(units):
    if units is None:
        return None
    if units not in PER:
        raise ValueError(f"units must be 'ppb' or 'ppm' (or None for molecules cm-3), found {units!r}")
    return PER[units]


def mixing_ratio(values, air, units):
    return values / air * PER[units]


def air_for(mechanism, settings, air):
    """The air density for units: air as given, else the fixed species M or
    AIR (with initial's value for it), else the environment's M at the
    run's pressure and temperature."""
    given = settings.as_dict()
    if air is None:
        initial = given["initial"] or {}
        fixed = mechanism.fixed
        found = [float(initial.get(name, fixed[name])) for name in ("M", "AIR") if name in fixed]
        air = found[0] if found else mechanism.environment(given["t0"], settings=settings)["M"]
    air = float(air)
    if not (air > 0 and air < float("inf")):
        raise ValueError(f"air: the air density must be positive and finite, found {air!r}")
    return air
