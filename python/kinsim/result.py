"""The result of one run."""

import numpy as np

# The statuses of a run that reached every output time it was asked for.
OK_STATUSES = ("success", "event_stop", "observer_stop")


class Result:
    """One integration: the output times t, the states y (one row per time,
    one column per species), the species names, the solver's status and
    message, the time it reached and its statistics.

    A failed run keeps the rows it reached; ok tells whether it reached them all.
    Results pickle (plain attributes and NumPy arrays).
    """

    def __init__(self, t, y, species, status, message, t_reached, stats):
        self.t = np.asarray(t, dtype=float)
        self.y = np.asarray(y, dtype=float)
        self.species = list(species)
        self.status = status
        self.message = message
        self.t_reached = t_reached
        self.stats = dict(stats)

    @property
    def ok(self):
        return self.status in OK_STATUSES

    def __getitem__(self, name):
        """The column of one species."""
        return self.y[:, self.species.index(name)]

    def to_pandas(self):
        """A pandas DataFrame with the species as columns, indexed by time."""
        import pandas as pd

        return pd.DataFrame(self.y, index=pd.Index(self.t, name="time"), columns=self.species)

    def to_xarray(self):
        """An xarray Dataset: concentration(time, species), laid out
        as a run's netCDF file (--out x.nc), with status and message as
        attributes."""
        import xarray as xr

        return xr.Dataset({"concentration": (("time", "species"), self.y)},
                          coords={"time": ("time", self.t, {"units": "s"}), "species": self.species},
                          attrs={"status": self.status, "message": self.message})

    def __repr__(self):
        return (f"Result(status={self.status!r}, rows={len(self.t)}, species={len(self.species)}, "
                f"steps={self.stats.get('steps')})")
