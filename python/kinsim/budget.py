"""A species' production and loss by reaction along a run."""

import numpy as np


class Budget:
    """What each reaction that changes `species` contributes to its rate of
    change at every output row: terms (rows x reactions, in the result's
    units per second; positive produces, negative destroys), one column per
    reaction of reactions, ranked by the mean of each term's magnitude over
    the rows, largest first. production and loss (positive) are the sums of
    the positive and the negative terms, net = production - loss, which is
    the model's derivative at each row to rounding."""

    def __init__(self, species, t, reactions, terms, units):
        self.species = species
        self.t = t
        order = np.argsort(-np.mean(np.abs(terms), axis=0), kind="stable") if terms.size else np.arange(0)
        self.reactions = [reactions[i] for i in order]
        self.terms = terms[:, order]
        self.units = units

    @property
    def production(self):
        return np.where(self.terms > 0, self.terms, 0.0).sum(axis=1)

    @property
    def loss(self):
        return -np.where(self.terms < 0, self.terms, 0.0).sum(axis=1)

    @property
    def net(self):
        return self.terms.sum(axis=1)

    def to_pandas(self):
        """The terms as a DataFrame indexed by time, one column per reaction
        (its label), in rank order; attrs say the species and the units."""
        import pandas as pd

        frame = pd.DataFrame(self.terms, index=pd.Index(self.t, name="time"),
                             columns=[r.label for r in self.reactions])
        frame.attrs.update(species=self.species, units=self.units)
        return frame

    def __repr__(self):
        return f"Budget({self.species!r}: {len(self.reactions)} reactions, {len(self.t)} rows)"
