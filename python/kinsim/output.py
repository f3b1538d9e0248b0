"""Ensemble results to files: CSV, and HDF5 through h5py.

CSV: one line per case and output time,
    case,<case settings...>,status,message,time,<species...>
each number the shortest decimal that reads back as the same double, an
empty field where a case does not set a value or did not reach the row.
Lines starting with '#' before the header carry the mechanism's name and
SHA-256, the settings (JSON) and the version.

HDF5: datasets t, y (cases x times x species), species, status, message,
t_reached, rows, stats/<name>, cases/<column>; attributes on the root:
mechanism (its whole text), mechanism_name, mechanism_sha256, mechanism_files (every file read, JSON), settings
(JSON), kinsim_version.
"""

import csv
import json
import math

import numpy as np

from ._columns import case_columns

STATS = ("steps", "accepted", "rejected", "rhs_evals", "jac_evals", "fd_jac_evals", "lu_decompositions")


def number(value):
    if value is None:
        return ""
    value = float(value)
    return "" if math.isnan(value) else repr(value)


def settings_json(result):
    return json.dumps(result.settings, sort_keys=True)


def save(result, path):
    path = str(path)
    if path.endswith(".csv"):
        save_csv(result, path)
    elif path.endswith((".h5", ".hdf5")):
        save_hdf5(result, path)
    else:
        raise ValueError(f"{path}: the name must end in .csv, .h5 or .hdf5")


def save_csv(result, path):
    columns = case_columns(result.cases)
    with open(path, "w", newline="", encoding="utf-8") as f:
        f.write(f"# mechanism {result.mechanism_name} sha256 {result.mechanism_hash}\n")
        f.write(f"# settings {settings_json(result)}\n")
        f.write(f"# kinsim {result.version}\n")
        out = csv.writer(f, lineterminator="\n")
        out.writerow(["case", *columns, "status", "message", "time", *result.species])
        for c in range(len(result.cases)):
            settings = [number(values[c]) for values in columns.values()]
            for k, t in enumerate(result.t):
                out.writerow([c, *settings, result.status[c], result.message[c], number(t),
                              *(number(v) for v in result.y[c, k])])


def read_csv(path):
    """The header comments (a dict) and the table (a list of dicts of strings)."""
    meta = {}
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    body = 0
    while body < len(lines) and lines[body].startswith("#"):
        key, _, value = lines[body][2:].partition(" ")
        meta[key] = value
        body += 1
    return meta, list(csv.DictReader(lines[body:]))


def save_hdf5(result, path):
    import h5py

    text = h5py.string_dtype()
    with h5py.File(path, "w") as f:
        f.attrs["mechanism"] = result.mechanism_text
        f.attrs["mechanism_name"] = result.mechanism_name
        f.attrs["mechanism_sha256"] = result.mechanism_hash
        f.attrs["mechanism_files"] = json.dumps(result.mechanism_sources, ensure_ascii=False)
        f.attrs["settings"] = settings_json(result)
        f.attrs["kinsim_version"] = result.version
        f["t"] = result.t
        f["y"] = result.y
        f.create_dataset("species", data=np.array(result.species, dtype=object), dtype=text)
        f.create_dataset("status", data=np.array(result.status, dtype=object), dtype=text)
        f.create_dataset("message", data=np.array(result.message, dtype=object), dtype=text)
        f["t_reached"] = result.t_reached
        f["rows"] = result.rows
        stats = f.create_group("stats")
        for name in STATS:
            stats[name] = np.array([s[name] for s in result.stats], dtype=np.int64)
        cases = f.create_group("cases")
        for name, values in case_columns(result.cases).items():
            cases[name] = np.array([np.nan if v is None else float(v) for v in values])
