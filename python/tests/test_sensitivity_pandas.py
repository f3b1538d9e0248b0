"""Mechanism.sensitivity's DataFrames: the ranked table at the last time
and the series, against A -> B's closed form d ln A / d ln k = -k t."""

import pytest

import kinsim

pd = pytest.importorskip("pandas")


def test_the_ranked_table_and_the_series():
    m = kinsim.Mechanism(text="#EQUATIONS\n<D> A = B : 0.3 ;\n<U> B = C : 0.01 ;\n#INITVALUES\nA = 2 ;\n")
    ranked = m.sensitivity("A", times=[0.0, 1.0, 5.0], wrt="rates", rtol=1e-10, atol=1e-14)
    assert list(ranked.index) == ["D", "U"]
    assert ranked.loc["D", "sensitivity"] == pytest.approx(-1.5, rel=1e-8)
    assert ranked.loc["U", "sensitivity"] == 0
    assert ranked.loc["D", "equation"] == "A = B"
    assert ranked.attrs["of"] == "A" and list(ranked.attrs["t"]) == [0.0, 1.0, 5.0]
    series = m.sensitivity("A", times=[0.0, 1.0, 5.0], wrt="D", series=True, rtol=1e-10, atol=1e-14)
    assert list(series.columns) == ["D"]
    assert list(series["D"]) == pytest.approx([0.0, -0.3, -1.5], rel=1e-8)
