"""The progress of one run in model time: a tqdm bar from t0 to the last
output time, or the caller's own callable of the time reached."""


class _TimeBar:
    def __init__(self, t0, t_end, desc):
        from tqdm import tqdm

        self.t0 = t0
        self.bar = tqdm(total=t_end - t0, desc=desc, unit="s model")
        self.shown = 0.0

    def __call__(self, t):
        reached = min(t, self.t0 + self.bar.total) - self.t0
        if reached > self.shown:
            self.bar.update(reached - self.shown)
            self.shown = reached

    def close(self):
        self.bar.close()


def model_time_progress(progress, t0, times, desc):
    """(callable or None, closer) for Mechanism.run's progress."""
    if progress is None or progress is False:
        return None, lambda: None
    if callable(progress):
        return progress, lambda: None
    if times.size == 0:
        return None, lambda: None
    try:
        bar = _TimeBar(t0, float(times[-1]), desc)
    except ImportError:
        return None, lambda: None
    return bar, bar.close
