"""Mechanism.species with each species' composition, as #DEFVAR and #DEFFIX
declare it: the atoms the mass balance (#CHECK) reads, so that a balance
worked out from them here finds the reactions the reader warns of."""

import pickle

import pytest

import kinsim

ATOMS = """
#ATOMS N; O; H;
#CHECK N; O;
#DEFFIX
O2 = 2O ; M = IGNORE ;
#DEFVAR
NO2 = N + 2O ; NO = N + O ; O3 = 3O ; O = O ; HO2 = H + 2O ; X = IGNORE ;
#EQUATIONS
<R1> NO2 + hv = NO + O : 8.0D-3 ;
<R2> O + O2 + M = O3 : 6.0D-34 ;
<R3> O3 + NO = NO2 + 2 O : 1.8D-14 ;
<R4> NO2 + O3 = NO + HO2 : 1.0D-17 ;
<R5> X + NO = NO2 : 1.0D-12 ;
#INITVALUES
M = 2.46e19 ; O2 = 5.17e18 ; NO2 = 1e11 ; O3 = 1e12 ;
"""


@pytest.fixture(scope="module")
def atoms():
    return kinsim.Mechanism(ATOMS, name="atoms.eqn")


def test_each_species_says_its_atoms(atoms):
    by_name = {s: s for s in atoms.species}
    assert atoms.species == ["NO2", "NO", "O", "O3", "HO2", "X"]  # still the names, in equation order
    assert by_name["NO2"].composition == {"N": 1.0, "O": 2.0} and not by_name["NO2"].fixed
    assert by_name["O3"].composition == {"O": 3.0} and by_name["X"].composition == {}
    fixed = {s: s for s in atoms.fixed_species}
    assert fixed == {"O2": "O2", "M": "M"} and fixed["O2"].composition == {"O": 2.0} and fixed["O2"].fixed
    assert fixed["M"].composition == {}
    again = pickle.loads(pickle.dumps(atoms.species))
    assert again == atoms.species and [s.composition for s in again] == [s.composition for s in atoms.species]


def test_a_balance_from_the_compositions_finds_what_the_reader_warns_of(atoms):
    comp = {s: s.composition for s in atoms.species + atoms.fixed_species}

    def side(terms):
        total = {}
        for name, coefficient in terms:
            for atom, count in comp[name].items():
                total[atom] = total.get(atom, 0.0) + coefficient * count
        return total

    unbalanced = []
    for r in atoms.reactions:
        # IGNORE species take no part, as in the reader's balance (and no
        # reaction here makes a fixed species, which products leave out)
        made, used = side(r.products), side(r.reactants + r.fixed_reactants)
        if any(abs(made.get(a, 0.0) - used.get(a, 0.0)) > 1e-9 for a in ("N", "O")):
            unbalanced.append(r.line)
    warned = sorted(w.line for w in atoms.warnings if "does not balance" in w.message)
    assert unbalanced == warned and warned  # R4 loses an O and gains H; R5's X is IGNORE
