"""The settings of a run as one record (kinsim.RunSettings, made in C++
with the library's own defaults): from keywords, or as given."""

from . import _kinsim


def settings_record(settings, keywords, mechanism=None):
    """A RunSettings from a RunSettings or from keywords, not both. From
    keywords without atol, the mechanism's default, which follows its units
    as on the command line (Mechanism.default_atol); a RunSettings made by
    hand keeps its own."""
    if settings is None:
        if mechanism is not None and "atol" not in keywords:
            keywords = dict(keywords, atol=mechanism.default_atol)
        return _kinsim.RunSettings(**keywords)
    if not isinstance(settings, _kinsim.RunSettings):
        raise TypeError(f"settings must be a kinsim.RunSettings, found {type(settings).__name__}")
    if keywords:
        raise TypeError(f"give the settings as a RunSettings or as keywords, not both: {', '.join(sorted(keywords))}")
    return settings
