"""Ensemble results to files, by the same writers as `kinsim sweep`.

The name's suffix chooses the format: .csv, .h5 or .hdf5 (HDF5), .nc
(netCDF-4 with the CF conventions); each holds the mechanism's name and
SHA-256 (of every file read), the settings (JSON) and the version, HDF5
and netCDF the main file's text and every file read (mechanism_files, JSON)
too (docs/outputs.md lays them out). As on the
command line, a file the mechanism was read from is never written
(ValueError), nor one another kinsim is still writing (OSError).
"""

import csv
import json
import os

from . import _kinsim
from ._columns import case_columns


def settings_json(result):
    return json.dumps(result.settings, sort_keys=True)


def save(result, path):
    fields = {name: getattr(result, name) for name in ("mechanism_name", "mechanism_hash", "mechanism_text", "version",
                                                        "species", "t", "y", "status", "message", "t_reached",
                                                        "rows", "stats")}
    fields["settings"] = settings_json(result)
    fields["columns"] = case_columns(result.cases)
    sources = getattr(result, "mechanism_sources", None) or [{"name": result.mechanism_name,
                                                               "text": result.mechanism_text}]
    fields["mechanism_files"] = json.dumps(sources, ensure_ascii=False)
    # a result pickled before it kept its files has none to compare with
    _kinsim.save_ensemble(os.fspath(path), list(getattr(result, "mechanism_files", ())), fields)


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
