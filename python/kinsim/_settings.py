"""The settings of a run as one record (kinsim.RunSettings, made in C++
with the library's own defaults): from keywords, or as given."""

from . import _kinsim


def settings_record(settings, keywords, mechanism=None):
    """A RunSettings from a RunSettings or from keywords, not both. From
    keywords without atol, the mechanism's default, which follows its units
    as on the command line (Mechanism.default_atol), also for the species an
    atol dict does not name (unless its key "*" gives theirs); a RunSettings
    made by hand keeps its own."""
    if settings is None:
        if mechanism is not None:
            atol = keywords.get("atol")
            if atol is None:
                keywords = dict(keywords, atol=mechanism.default_atol)
            elif isinstance(atol, dict) and "*" not in atol:
                keywords = dict(keywords, atol={"*": mechanism.default_atol, **atol})
        return _kinsim.RunSettings(**keywords)
    if not isinstance(settings, _kinsim.RunSettings):
        raise TypeError(f"settings must be a kinsim.RunSettings, found {type(settings).__name__}")
    if keywords:
        raise TypeError(f"give the settings as a RunSettings or as keywords, not both: {', '.join(sorted(keywords))}")
    return settings
