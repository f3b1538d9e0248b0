"""What names a mechanism read through #INCLUDEs in the output: the hash of
every file it read, in Python and in kinsim sweep alike, and those files
themselves in the HDF5 file, read back into the same Mechanism. A cluster's
workers read it from the files the task carries, not from the disk."""

import hashlib
import json
import os
import subprocess

import pytest

import kinsim
import kinsim.distributed

import conftest

PROGRAM = conftest.program("kinsim", "sweep")
START_TIMEOUT = 90  # seconds for a cluster to come up on a loaded 2-core machine


def write_def(folder, k):
    """A .def whose species and equations are included files; the rate k
    is in the included .eqn alone."""
    folder.mkdir()
    (folder / "x.spc").write_text("#DEFVAR\nA = IGNORE ;\nB = IGNORE ;\n")
    (folder / "x.eqn").write_text(f"#EQUATIONS\n<R1> A = B : {k} ;\n")
    (folder / "x.def").write_text("#INCLUDE x.spc\n#INCLUDE x.eqn\n#INITVALUES\nA = 1 ;\n")
    return folder / "x.def"


def framed_sha256(texts):
    """The hash's definition written out: a count, then each text after its length."""
    data = f"kinsim sources {len(texts)}\n".encode()
    for t in texts:
        data += f"{len(t.encode())}\n".encode() + t.encode()
    return hashlib.sha256(data).hexdigest()


def sweep(*args):
    return subprocess.run([str(PROGRAM), "sweep", *map(str, args)], capture_output=True, text=True, timeout=120)


def test_included_files_are_part_of_the_hash(tmp_path):
    one, five = (kinsim.Mechanism.from_file(write_def(tmp_path / f"k{k}", k)) for k in (1, 5))
    assert one.text == five.text, "the top files are the same"
    assert one.hash != five.hash
    assert one.hash == framed_sha256([s["text"] for s in one.sources])
    # the same files in another folder are the same mechanism
    again = kinsim.Mechanism.from_file(write_def(tmp_path / "again", 1))
    assert again.files != one.files and again.hash == one.hash
    # one file alone still hashes as its text
    single = kinsim.Mechanism("#EQUATIONS\nA = B : 1 ;\n#INITVALUES\nA = 1 ;\n", name="s.eqn")
    assert single.hash == hashlib.sha256(single.text.encode()).hexdigest()


def test_include_dirs_may_be_one_folder_as_a_string(tmp_path, monkeypatch):
    write_def(tmp_path / "inc", 2)
    (tmp_path / "top.def").write_text("#INCLUDE x.spc\n#INCLUDE x.eqn\n#INITVALUES\nA = 1 ;\n")
    monkeypatch.chdir(tmp_path)
    for dirs in ("inc", tmp_path / "inc", b"inc"):
        m = kinsim.Mechanism.from_file(tmp_path / "top.def", include_dirs=dirs)
        assert m.species == ["A", "B"], dirs


@pytest.mark.skipif(PROGRAM is None, reason="the kinsim program has no sweep command")
def test_the_sweep_names_and_stores_every_file(tmp_path):
    h5py = pytest.importorskip("h5py")
    hashes = {}
    for k in (1, 5):
        path = write_def(tmp_path / f"k{k}", k)
        m = kinsim.Mechanism.from_file(path)
        csv, h5 = tmp_path / f"k{k}.csv", tmp_path / f"k{k}.h5"
        for out in (csv, h5):
            done = sweep(path, "--vary", "A=1:2:2", "--to", "1", "--out", out)
            if out == h5 and "built without HDF5" in done.stderr:
                pytest.skip("this kinsim was built without HDF5")
            assert done.returncode == 0, done.stderr
        meta, _ = kinsim.output.read_csv(csv)
        assert meta["mechanism"] == f"{path} sha256 {m.hash}"
        hashes[k] = m.hash
        with h5py.File(h5, "r") as f:
            assert f.attrs["mechanism_sha256"] == m.hash
            sources = json.loads(f.attrs["mechanism_files"])
        for name in os.listdir(tmp_path / f"k{k}"):
            os.unlink(tmp_path / f"k{k}" / name)  # read back from the file alone
        back = kinsim.Mechanism.from_sources(sources)
        assert back.files == m.files and back.hash == m.hash and back.species == m.species
        assert back.run([1.0], rtol=1e-10).y.tobytes() == m.run([1.0], rtol=1e-10).y.tobytes()
    assert hashes[1] != hashes[5]


def test_workers_read_a_mechanism_with_includes_from_the_task(tmp_path):
    distributed = pytest.importorskip("distributed")
    m = kinsim.Mechanism.from_file(write_def(tmp_path / "k3", 3))
    cases = [{"initial": {"A": 1.0 + i}} for i in range(6)]
    here = kinsim.ensemble(m, cases, [0.5, 1.0], rtol=1e-9, progress=False)
    for name in os.listdir(tmp_path / "k3"):
        os.unlink(tmp_path / "k3" / name)  # nothing on disk for a worker to find
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None,
                                  host="127.0.0.1", scheduler_port=0) as cluster, \
            distributed.Client(cluster, timeout=START_TIMEOUT) as client:
        client.wait_for_workers(2, timeout=START_TIMEOUT)
        there = kinsim.distributed.ensemble(client, m, cases, [0.5, 1.0], chunk=2, rtol=1e-9, progress=False)
    assert there.y.tobytes() == here.y.tobytes() and there.mechanism_hash == m.hash
