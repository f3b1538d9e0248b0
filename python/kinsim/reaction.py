"""One reaction of a mechanism, and one species, as its file writes them."""


class Species(str):
    """A species: its name (it is that str, so it stands wherever a name
    does), fixed (declared in #DEFFIX or moved there by #SETFIX) and
    composition, {atom: count} as #DEFVAR / #DEFFIX declare it (NO2 = N +
    2O: {"N": 1.0, "O": 2.0}), the atoms the mass balance (#CHECK) reads;
    empty when the file declares none or IGNORE. It prints as its name."""

    __slots__ = ("composition", "fixed")

    def __new__(cls, name, composition=(), fixed=False):
        self = super().__new__(cls, name)
        atoms = {}
        for atom, count in (composition.items() if isinstance(composition, dict) else composition):
            atoms[atom] = atoms.get(atom, 0.0) + float(count)
        self.composition = atoms
        self.fixed = bool(fixed)
        return self

    def __reduce__(self):
        return (Species, (str(self), dict(self.composition), self.fixed))


class Reaction:
    """A reaction: tag ("" when untagged), equation (as written, comments
    left out), reactants and products as (species, coefficient) pairs
    (fixed species among the reactants in fixed_reactants, hv in none:
    photolysis says it was there), rate (the coefficient's expression as
    written), and the file and line of the statement. index is its place
    in Mechanism.reactions, the column of Result.rates()."""

    __slots__ = ("index", "tag", "equation", "reactants", "fixed_reactants", "products", "photolysis", "rate", "file",
                 "line")

    def __init__(self, index, tag, equation, reactants, fixed_reactants, products, photolysis, rate, file, line):
        self.index, self.tag, self.equation = index, tag, equation
        self.reactants = [tuple(t) for t in reactants]
        self.fixed_reactants = [tuple(t) for t in fixed_reactants]
        self.products = [tuple(t) for t in products]
        self.photolysis, self.rate, self.file, self.line = photolysis, rate, file, line

    @property
    def label(self):
        """"<R1> O3 + hv = O + O2", or the equation alone when untagged:
        how tables and figures name the reaction."""
        return f"<{self.tag}> {self.equation}" if self.tag else self.equation

    def change(self, species):
        """The net change of species per reaction: products minus reactants."""
        made = sum(c for s, c in self.products if s == species)
        used = sum(c for s, c in self.reactants if s == species)
        return made - used

    def __repr__(self):
        return f"Reaction({self.label} : {self.rate}; {self.file}:{self.line})"

    def __reduce__(self):
        return (Reaction, tuple(getattr(self, name) for name in self.__slots__))
