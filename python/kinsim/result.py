"""The result of one run."""

import numpy as np

from .budget import Budget

# The statuses of a run that reached every output time it was asked for.
OK_STATUSES = ("success", "event_stop", "observer_stop")


class Result:
    """One integration: the output times t, the states y (one row per time,
    one column per species), the species names, the solver's status and
    message, the time it reached and its statistics.

    A failed run keeps the rows it reached; ok (and success, as solve_ivp
    names it) tells whether it reached them all. nfev, njev and nlu count
    the derivatives, Jacobians and LU factorisations. Results pickle
    (plain attributes and NumPy arrays).

    A mechanism's run also carries what made it: settings (every setting,
    as RunSettings.as_dict() gives them), temperature, environment
    (pressure, rh, lat, lon, date), units ("molecules cm-3", "ppb" or
    "ppm") and air (the air density the mixing ratios divide by, or None),
    method, linear (the Jacobian's storage that ran), wall_seconds (the
    integration alone), mechanism_name and mechanism_hash (SHA-256 of every
    file read); and its rates, budgets and derivatives.
    """

    def __init__(self, t, y, species, status, message, t_reached, stats):
        self.t = np.asarray(t, dtype=float)
        self.y = np.asarray(y, dtype=float)
        self.species = list(species)
        self.status = status
        self.message = message
        self.t_reached = t_reached
        self.stats = dict(stats)
        self.units = "molecules cm-3"
        self.air = None
        self.mechanism = None

    @classmethod
    def of_run(cls, mechanism, record, raw, columns, units, air):
        index = [mechanism.species.index(s) for s in columns]
        state = np.asarray(raw["y"], dtype=float)
        y = state[:, index]
        if units is not None:
            from ._units import mixing_ratio

            y = mixing_ratio(y, air, units)
        self = cls(raw["t"], y, columns, raw["status"], raw["message"], raw["t_reached"], raw["stats"])
        self.mechanism = mechanism
        self.run_settings = record
        self.settings = record.as_dict()
        self.temperature = self.settings["temperature"] if self.settings["temperature"] is not None \
            else mechanism.temperature
        self.environment = {k: self.settings[k] for k in ("pressure", "rh", "lat", "lon", "date")}
        self.method = self.settings["method"]
        self.linear = raw["linear"]
        self.wall_seconds = raw["wall_seconds"]
        self.mechanism_name = mechanism.name
        self.mechanism_hash = mechanism.hash
        self.units = units if units is not None else "molecules cm-3"
        self.air = air
        self.state = state  # every species, in the file's units
        return self

    @property
    def ok(self):
        return self.status in OK_STATUSES

    success = ok

    @property
    def nfev(self):
        return self.stats.get("rhs_evals", 0)

    @property
    def njev(self):
        return self.stats.get("jac_evals", 0) + self.stats.get("fd_jac_evals", 0)

    @property
    def nlu(self):
        return self.stats.get("lu_decompositions", 0)

    def __getitem__(self, name):
        """The column of one species."""
        return self.y[:, self.species.index(name)]

    # ---- rates and budgets: through the compiled mechanism ----------------

    def _of_mechanism(self):
        if self.mechanism is None:
            raise TypeError("rates and budgets need a mechanism's run (Mechanism.run)")
        return self.mechanism

    def _in_units(self, values):
        """Rates in the result's units per second, as y is divided."""
        if self.air is None:
            return values
        from ._units import mixing_ratio

        return mixing_ratio(values, self.air, self.units)

    def rates(self):
        """Every reaction's rate (its flux) at every output row: rows x
        reactions (Mechanism.reactions' order), in the result's units per
        second, from the compiled mechanism at the row's time and state."""
        m = self._of_mechanism()
        return self._in_units(m._handle.reaction_rates(self.t, self.state, self.run_settings))

    def derivatives(self):
        """dy/dt of every species (the file's order, Mechanism.species) at
        every output row, as the solver has it, in the result's units per
        second."""
        m = self._of_mechanism()
        return self._in_units(m._handle.derivatives(self.t, self.state, self.run_settings))

    def budget(self, species):
        """species' production and loss by reaction at every row: a
        kinsim.Budget ranked by contribution."""
        m = self._of_mechanism()
        if species not in m.species:
            raise ValueError(f"budget: {species!r} is not a variable species of {m.name}")
        rates = self.rates()
        reactions = [r for r in m.reactions if r.change(species) != 0]
        terms = np.empty((len(self.t), len(reactions)))
        for j, r in enumerate(reactions):
            terms[:, j] = r.change(species) * rates[:, r.index]
        return Budget(species, self.t, reactions, terms, f"{self.units} s-1")

    # ---- tables and files ---------------------------------------------------

    def _provenance(self):
        """Attributes a table or a file carries: what made the result."""
        import json

        from . import _kinsim

        attrs = {"status": self.status, "message": self.message, "units": self.units}
        if self.mechanism is not None:
            attrs.update(mechanism_name=self.mechanism_name, mechanism_sha256=self.mechanism_hash,
                         settings=json.dumps(self.settings, sort_keys=True), kinsim_version=_kinsim.__version__,
                         method=self.method, linear=self.linear, temperature=self.temperature,
                         wall_seconds=self.wall_seconds, **{k: v for k, v in self.environment.items()})
        if self.air is not None:
            attrs["air"] = self.air
        attrs.update({k: v for k, v in self.stats.items()})
        return attrs

    def to_pandas(self):
        """A pandas DataFrame with the species as columns, indexed by time;
        its attrs say what made it (units, settings, environment, method,
        counts, wall time, the mechanism's name and hash)."""
        import pandas as pd

        frame = pd.DataFrame(self.y, index=pd.Index(self.t, name="time"), columns=self.species)
        frame.attrs.update(self._provenance())
        return frame

    def to_xarray(self):
        """An xarray Dataset laid out as a run's netCDF file (--out x.nc):
        concentration(time, species) with its CF units ("cm-3", or "1e-9"
        and "1e-6" for ppb and ppm), time in s, and as attributes the
        file's (Conventions, title, source, mechanism_name,
        mechanism_sha256, settings as JSON, kinsim_version, units) and what
        else made the result (status, message, method, linear,
        temperature, environment, counts, wall time)."""
        import xarray as xr

        from . import _kinsim

        if self.units == "molecules cm-3":
            units, long_name = "cm-3", "number concentration of molecules"
        else:
            units = "1e-9" if self.units == "ppb" else "1e-6"
            long_name = f"mole fraction in air ({self.units})"
        attrs = {"Conventions": "CF-1.8", "source": f"kinsim {_kinsim.__version__}"}
        if self.mechanism is not None:
            attrs["title"] = f"kinsim run of {self.mechanism_name}"
        attrs.update(self._provenance())
        attrs["units"] = (f"{self.units} (air {self.air!r} molecules cm-3)" if self.air is not None
                          else "molecules cm-3 (as the file gives them)")
        return xr.Dataset(
            {"concentration": (("time", "species"), self.y, {"units": units, "long_name": long_name})},
            coords={"time": ("time", self.t, {"units": "s", "long_name": "time", "axis": "T"}),
                    "species": ("species", self.species, {"long_name": "species"})},
            attrs=attrs)

    def save(self, path):
        """Writes the result by the command line's writers, as `kinsim run
        --out` does: the suffix chooses CSV (.csv), HDF5 (.h5, .hdf5) or
        netCDF-4 CF (.nc); each holds the mechanism's name and hash, the
        settings (JSON) and the version, and the species of y in its units
        (the same bits as y). Never over a file the mechanism was read
        from (ValueError), nor beside another writer of the same file
        (OSError)."""
        import json
        import os

        from . import _kinsim

        m = self._of_mechanism()
        fields = {"t": self.t[:len(self.state)], "state": self.state, "species": self.species,
                  "columns": [m.species.index(s) for s in self.species],
                  "units": "" if self.air is None else self.units, "air": self.air or 0.0,
                  "mechanism_name": self.mechanism_name, "mechanism_hash": self.mechanism_hash,
                  "settings": json.dumps(self.settings, sort_keys=True), "version": _kinsim.__version__}
        _kinsim.save_run(os.fspath(path), list(m.files), fields)

    def __repr__(self):
        return (f"Result(status={self.status!r}, rows={len(self.t)}, species={len(self.species)}, "
                f"steps={self.stats.get('steps')})")
