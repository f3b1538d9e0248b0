#!/usr/bin/env python3
"""Bit-exact reference model of the kinetics simulation run.

Reproduces, byte for byte, the screen text and the data file difdat.txt of
the stiff A <-> B -> C run, modelling every stored real as an IEEE 32-bit
float and every intermediate within one formula as a double.

Usage:
    python3 kinsim_reference.py OUTDIR            # stiff run (the program's run)
    python3 kinsim_reference.py --rkqs OUTDIR     # same run with the Cash-Karp stepper
    python3 kinsim_reference.py --selftest        # field, layout and routine checks

Writes OUTDIR/stdout.txt (every screen line, CR LF) and OUTDIR/difdat.txt.
Standard library only.
"""

import math
import os
import struct
import sys
from fractions import Fraction

# ---------------------------------------------------------------------------
# 32-bit float helpers
# ---------------------------------------------------------------------------

FLT_MAX = struct.unpack('>f', bytes.fromhex('7f7fffff'))[0]
INF = float('inf')
NAN = float('nan')


def f32(x):
    """Round a double to the nearest 32-bit float (ties to even), IEEE style:
    overflow gives a signed infinity, NaN stays NaN."""
    if x != x:
        return NAN
    try:
        return struct.unpack('<f', struct.pack('<f', x))[0]
    except OverflowError:
        # struct refuses magnitudes that round beyond FLT_MAX; the IEEE
        # conversion gives the signed infinity there.
        return math.copysign(INF, x)


def bits_to_f32(hexbits):
    return struct.unpack('>f', bytes.fromhex(hexbits))[0]


def f32_to_bits(x):
    return struct.pack('>f', x).hex()


def _f32_from_uint(u):
    return struct.unpack('>f', struct.pack('>I', u))[0]


def _uint_from_f32(x):
    return struct.unpack('>I', struct.pack('>f', x))[0]


def nearest_f32(value):
    """The 32-bit float nearest to an exact rational (or decimal string),
    ties to even, free of any double-rounding artefact."""
    fr = Fraction(value)
    cand = f32(float(fr))
    if math.isinf(cand):
        return cand
    u = _uint_from_f32(cand)
    best = cand
    best_d = abs(Fraction(cand) - fr)
    for du in (-1, 1):
        v = u + du
        if v < 0 or v > 0xffffffff:
            continue
        c = _f32_from_uint(v)
        if math.isinf(c) or c != c:
            continue
        d = abs(Fraction(c) - fr)
        if d < best_d or (d == best_d and (_uint_from_f32(c) & 1) == 0
                          and (_uint_from_f32(best) & 1) == 1):
            best, best_d = c, d
    return best


def fdiv(a, b):
    """Double division with IEEE results where Python would raise."""
    try:
        return a / b
    except ZeroDivisionError:
        if a != a or a == 0.0:
            return NAN
        neg = (math.copysign(1.0, a) < 0) != (math.copysign(1.0, b) < 0)
        return -INF if neg else INF


def fpow(base, expo):
    """Double power as the C library gives it for the values used here."""
    try:
        return math.pow(base, expo)
    except OverflowError:
        return INF
    except ValueError:
        return NAN


# ---------------------------------------------------------------------------
# Screen and pause service
# ---------------------------------------------------------------------------

class Screen:
    """Collects screen lines in program order (without the CR LF)."""

    def __init__(self):
        self.lines = []

    def put(self, line):
        self.lines.append(line)

    def text(self):
        return ''.join(l + '\r\n' for l in self.lines)


SCREEN = Screen()
PAUSES = []          # messages handed to runpause during the run


def runpause(message):
    """Shows the message on a line of its own; the model user answers with an
    empty line at once, so the caller simply goes on."""
    PAUSES.append(message)
    SCREEN.put(message)


# ---------------------------------------------------------------------------
# Number fields
# ---------------------------------------------------------------------------

def _round_half_up(frac, m):
    """Non-negative Fraction frac times 10**m, rounded to an integer, a
    remainder of one half or more going up."""
    if m >= 0:
        num = frac.numerator * 10 ** m
        den = frac.denominator
    else:
        num = frac.numerator
        den = frac.denominator * 10 ** (-m)
    return (2 * num + den) // (2 * den)


def _nonfinite(v, w):
    if v != v:
        t = 'NaN'
    elif v > 0:
        t = 'Infinity'
    else:
        t = '-Infinity'
    return t.rjust(w) if len(t) <= w else '*' * w


def _assemble(neg, int_digits, rest, w):
    """Puts together sign, optional zero before the point, and the rest.
    int_digits is '' when the integer part is zero."""
    sign = '-' if neg else ''
    body = int_digits + rest
    if len(sign) + len(body) > w:
        return '*' * w
    if int_digits == '' and len(sign) + len(body) + 1 <= w:
        body = '0' + body
    return (sign + body).rjust(w)


def fixed_field(v, w, d):
    if math.isinf(v) or v != v:
        return _nonfinite(v, w)
    neg = v < 0          # -0.0 is not below zero: zero is written positive
    q = _round_half_up(abs(Fraction(v)), d)
    ip, fp = divmod(q, 10 ** d)
    int_digits = str(ip) if ip != 0 else ''
    rest = '.' + (str(fp).zfill(d) if d > 0 else '')
    return _assemble(neg, int_digits, rest, w)


def _decimal_exponent(a):
    """k with 10**(k-1) <= a < 10**k for a positive Fraction a."""
    k = int(math.floor(math.log10(float(a)))) + 1
    while a >= Fraction(10) ** k:
        k += 1
    while a < Fraction(10) ** (k - 1):
        k -= 1
    return k


def exp_field(v, w, d, e):
    if math.isinf(v) or v != v:
        return _nonfinite(v, w)
    if v == 0:
        neg = False
        digits = '0' * d
        k = 0
    else:
        neg = v < 0
        a = abs(Fraction(v))
        k = _decimal_exponent(a)
        q = _round_half_up(a, d - k)
        if q >= 10 ** d:           # rounding carried into a new digit
            q //= 10
            k += 1
        digits = str(q).zfill(d)
    kd = str(abs(k))
    if len(kd) > e:
        return '*' * w
    rest = '.' + digits + 'E' + ('+' if k >= 0 else '-') + kd.zfill(e)
    return _assemble(neg, '', rest, w)


def int_field(n, w):
    t = str(n)
    return t.rjust(w) if len(t) <= w else '*' * w


def free_real(v):
    if math.isinf(v) or v != v:
        return _nonfinite(v, 15)
    if v != 0:
        a = abs(Fraction(v))
        k0 = _decimal_exponent(a)
        q = _round_half_up(a, 7 - k0)      # 7 significant digits
        s = Fraction(q) * Fraction(10) ** (k0 - 7)
        if Fraction(1, 10) <= s < 10 ** 7:
            k = 0 if s < 1 else len(str(int(s)))
            return fixed_field(v, 11, 7 - k) + '    '
    return exp_field(v, 15, 7, 2)


# ---------------------------------------------------------------------------
# Free-form lines
# ---------------------------------------------------------------------------

LINE_LIMIT = 80


class FreeLine:
    """Builds one free-form output statement into screen lines."""

    def __init__(self, sink):
        self.sink = sink
        self.buf = ''

    def _end(self):
        self.sink(self.buf)
        self.buf = ''

    def text(self, t):
        if self.buf and len(t) > LINE_LIMIT - len(self.buf):
            self._end()
        if self.buf:
            self.buf += t
            return self
        # A text that starts a line gets one blank; a text longer than the
        # rest of such a line goes on over further lines, each with a blank.
        while True:
            chunk, t = t[:LINE_LIMIT - 1], t[LINE_LIMIT - 1:]
            self.buf = ' ' + chunk
            if not t:
                break
            self._end()
        return self

    def real(self, v):
        if LINE_LIMIT - len(self.buf) < 15:
            self._end()
        self.buf += free_real(v)
        return self

    def integer(self, n):
        if LINE_LIMIT - len(self.buf) < 12:
            self._end()
        self.buf += int_field(n, 12)
        return self

    def done(self):
        self._end()


def free_line(sink, *items):
    """items: str for text, float for reals, int (not bool) for integers."""
    fl = FreeLine(sink)
    for it in items:
        if isinstance(it, str):
            fl.text(it)
        elif isinstance(it, int):
            fl.integer(it)
        else:
            fl.real(it)
    fl.done()


# ---------------------------------------------------------------------------
# Reaction model
# ---------------------------------------------------------------------------

K1 = nearest_f32('0.2')
K2 = nearest_f32('5.7e6')
K3 = nearest_f32('2.8e7')

RATECONST = [K1, K2, K3]


def kinrates(x, y, deriv):
    k1, k2, k3 = RATECONST
    deriv[0] = f32(-k1 * y[0] + k2 * y[1])
    deriv[1] = f32((k1 * y[0] - k2 * y[1]) - k3 * y[1])
    deriv[2] = f32(k3 * y[1])


def kinjac(x, y, xpartial, jac, n):
    """Writes xpartial and the leading 3x3 corner of jac (jac[i][j])."""
    k1, k2, k3 = RATECONST
    xpartial[0] = 0.0
    xpartial[1] = 0.0
    xpartial[2] = 0.0
    jac[0][0] = f32(-k1)
    jac[0][1] = k2
    jac[0][2] = 0.0
    jac[1][0] = k1
    jac[1][1] = f32(-(k2 + k3))
    jac[1][2] = 0.0
    jac[2][0] = 0.0
    jac[2][1] = k3
    jac[2][2] = 0.0


# The Jacobian routine the stiff stepper calls; tests may substitute their own.
JACOBIAN = [kinjac]


# ---------------------------------------------------------------------------
# Adaptive integration driver
# ---------------------------------------------------------------------------

TINY_SCALE = nearest_f32('1e-30')
MAXSTP = 10000
NMAX = 50
KMAXX = 200


class PathSave:
    def __init__(self):
        self.maxsave = 0
        self.nsaved = 0
        self.savestep = 0.0
        self.xsave = [0.0] * KMAXX
        self.ysave = [[0.0] * NMAX for _ in range(KMAXX)]


PATHSAVE = PathSave()


class DriverStatic:
    """Static variables of the driver that survive between calls."""
    step_done = 0.0
    step_next = 0.0
    last_saved = 0.0


DRIVER = DriverStatic()


class Counters:
    def __init__(self):
        self.nstepok = 0
        self.nstepbad = 0
        self.total_steps = 0      # bookkeeping of this model only


def odeint(y, n, x_from, x_to, tol, step_first, step_min, counters, rhs,
           stepper):
    ps = PATHSAVE
    st = DRIVER
    x = x_from
    span = f32(x_to - x_from)
    h = abs(step_first) if span >= 0 else -abs(step_first)
    counters.nstepok = 0
    counters.nstepbad = 0
    ps.nsaved = 0
    state = [f32(v) for v in y[:n]]
    deriv = [0.0] * n
    scale = [0.0] * n
    if ps.maxsave > 0:
        st.last_saved = f32(x_from - 2.0 * ps.savestep)
    for npass in range(1, MAXSTP + 1):
        rhs(x, state, deriv)
        for i in range(n):
            scale[i] = f32(abs(h * deriv[i]) + abs(state[i]) + TINY_SCALE)
        if (ps.maxsave > 0 and abs(x - st.last_saved) > abs(ps.savestep)
                and ps.nsaved < ps.maxsave - 1):
            ps.nsaved += 1
            ps.xsave[ps.nsaved - 1] = x
            for i in range(n):
                ps.ysave[ps.nsaved - 1][i] = state[i]
            st.last_saved = x
        s = x + h
        if (s - x_from) * (s - x_to) > 0:
            h = f32(x_to - x)
        x, st.step_done, st.step_next = stepper(
            state, deriv, n, x, h, tol, scale, st.step_done, st.step_next,
            rhs)
        if h == st.step_done:
            counters.nstepok += 1
        else:
            counters.nstepbad += 1
        counters.total_steps += 1
        if (x - x_to) * span >= 0:
            for i in range(n):
                y[i] = state[i]
            if ps.maxsave != 0:
                ps.nsaved += 1
                ps.xsave[ps.nsaved - 1] = x
                for i in range(n):
                    ps.ysave[ps.nsaved - 1][i] = state[i]
            return
        if abs(st.step_next) < step_min:
            runpause("stepsize smaller than minimum in odeint")
        h = st.step_next
    runpause("too many steps in odeint")


# ---------------------------------------------------------------------------
# LU decomposition and solve (a[i][j], 0-based here)
# ---------------------------------------------------------------------------

PIVOT_FLOOR = bits_to_f32('1e3ce508')


def ludcmp(a, n, perm):
    """Crout decomposition with scaled partial pivoting; returns parity."""
    parity = 1.0
    rowscale = [0.0] * n
    for i in range(n):
        big = 0.0
        for j in range(n):
            t = abs(a[i][j])
            if t > big:
                big = t
        if big == 0.0:
            runpause("singular matrix in ludcmp")
        rowscale[i] = f32(fdiv(1.0, big))
    for j in range(n):
        for i in range(j):
            s = a[i][j]
            for k in range(i):
                s -= a[i][k] * a[k][j]
            a[i][j] = f32(s)
        best = 0.0
        pivrow = j
        for i in range(j, n):
            s = a[i][j]
            for k in range(j):
                s -= a[i][k] * a[k][j]
            a[i][j] = f32(s)
            w = rowscale[i] * abs(s)
            if w >= best:
                best = w
                pivrow = i
        if pivrow != j:
            a[pivrow], a[j] = a[j], a[pivrow]
            parity = -parity
            rowscale[pivrow] = rowscale[j]
        perm[j] = pivrow
        if a[j][j] == 0.0:
            a[j][j] = PIVOT_FLOOR
        if j < n - 1:
            r = fdiv(1.0, a[j][j])
            for i in range(j + 1, n):
                a[i][j] = f32(a[i][j] * r)
    return parity


def lusolve(a, n, perm, b):
    first_nz = -1
    for i in range(n):
        p = perm[i]
        s = b[p]
        b[p] = b[i]
        if first_nz >= 0:
            for k in range(first_nz, i):
                s -= a[i][k] * b[k]
        elif s != 0.0:
            first_nz = i
        b[i] = f32(s)
    for i in range(n - 1, -1, -1):
        s = b[i]
        for k in range(i + 1, n):
            s -= a[i][k] * b[k]
        b[i] = f32(fdiv(s, a[i][i]))


# ---------------------------------------------------------------------------
# Rosenbrock stiff stepper
# ---------------------------------------------------------------------------

GAM = bits_to_f32('3f000000')
A2X = bits_to_f32('3f800000')
A21 = bits_to_f32('40000000')
C21 = bits_to_f32('c1000000')
C2X = bits_to_f32('bfc00000')
A3X = bits_to_f32('3f19999a')
A31 = bits_to_f32('3ff5c28f')
A32 = bits_to_f32('3e75c28f')
C31 = bits_to_f32('416e147b')
C32 = bits_to_f32('4019999a')
C3X = bits_to_f32('401ae148')
C41 = bits_to_f32('bf656042')
C42 = bits_to_f32('bedd2f1b')
C43 = bits_to_f32('becccccd')
C4X = bits_to_f32('3ded9168')
B1 = bits_to_f32('40071c72')
B2 = bits_to_f32('3f000000')
B3 = bits_to_f32('3e6d097b')
B4 = bits_to_f32('3f9425ed')
E1 = bits_to_f32('3ea12f68')
E2 = bits_to_f32('3e471c72')
E3 = bits_to_f32('00000000')
E4 = B4

SAFETY = bits_to_f32('3f666666')
GROW = bits_to_f32('3fc00000')
ERRCON = bits_to_f32('3e04b5dd')
PGROW = bits_to_f32('be800000')
PSHRNK = bits_to_f32('beaaaaab')
SHRNK = bits_to_f32('3f000000')
MAXTRY = 200


class StiffStats:
    attempts = 0
    jac_calls = 0


STIFF_STATS = StiffStats()


def stiff(y, deriv, n, x, step_try, tol, scale, step_done, step_next, rhs):
    """One Rosenbrock step; returns (x, step_done, step_next)."""
    x_entry = x
    h = step_try
    tol_w = tol
    y_entry = list(y[:n])
    deriv_entry = list(deriv[:n])
    xpartial = [0.0] * n
    jac = [[0.0] * n for _ in range(n)]
    JACOBIAN[0](x_entry, y_entry, xpartial, jac, n)
    STIFF_STATS.jac_calls += 1
    perm = [0] * n
    stage1 = [0.0] * n
    stage2 = [0.0] * n
    stage3 = [0.0] * n
    stage4 = [0.0] * n
    errvec = [0.0] * n
    tries_left = MAXTRY
    while True:
        STIFF_STATS.attempts += 1
        d = fdiv(1.0, h * GAM)
        itmat = [[-jac[i][k] for k in range(n)] for i in range(n)]
        for i in range(n):
            itmat[i][i] = f32(itmat[i][i] + d)
        ludcmp(itmat, n, perm)
        hh = f32(h * GAM)
        for i in range(n):
            stage1[i] = f32(deriv_entry[i] + hh * xpartial[i])
        lusolve(itmat, n, perm, stage1)
        for i in range(n):
            y[i] = f32(y_entry[i] + A21 * stage1[i])
        x = f32(x_entry + A2X * h)
        rhs(x, y, deriv)
        for i in range(n):
            stage2[i] = f32((deriv[i] + (C2X * h) * xpartial[i])
                            + fdiv(C21 * stage1[i], h))
        lusolve(itmat, n, perm, stage2)
        for i in range(n):
            y[i] = f32((y_entry[i] + A31 * stage1[i]) + A32 * stage2[i])
        x = f32(x_entry + A3X * h)
        rhs(x, y, deriv)
        for i in range(n):
            stage3[i] = f32((deriv[i] + (C3X * h) * xpartial[i])
                            + fdiv(C31 * stage1[i] + C32 * stage2[i], h))
        lusolve(itmat, n, perm, stage3)
        for i in range(n):
            stage4[i] = f32((deriv[i] + (C4X * h) * xpartial[i])
                            + fdiv((C41 * stage1[i] + C42 * stage2[i])
                                   + C43 * stage3[i], h))
        lusolve(itmat, n, perm, stage4)
        for i in range(n):
            t4 = B4 * stage4[i]
            y[i] = f32((((y_entry[i] + B1 * stage1[i]) + B2 * stage2[i])
                        + B3 * stage3[i]) + t4)
            errvec[i] = f32((E3 * stage3[i] + (E1 * stage1[i]
                                               + E2 * stage2[i])) + t4)
        s = x_entry + h
        x = f32(s)
        if s == x_entry:
            runpause("stepsize not significant in stiff")
        errnorm = 0.0
        for i in range(n):
            r = abs(fdiv(errvec[i], scale[i]))
            if r >= errnorm:
                errnorm = r
        errnorm = fdiv(errnorm, tol_w)
        if errnorm <= 1.0:
            step_done = h
            if errnorm > ERRCON:
                step_next = f32(f32(SAFETY * h) * fpow(errnorm, PGROW))
            else:
                step_next = f32(GROW * h)
            return x, step_done, step_next
        v = f32(SAFETY * h) * fpow(errnorm, PSHRNK)
        step_next = f32(v)
        m = abs(v) if SHRNK * abs(h) < abs(v) else SHRNK * abs(h)
        h = math.copysign(f32(m), h)
        tries_left -= 1
        if tries_left <= 0:
            break
    runpause("exceeded MAXTRY in stiff")
    return x, step_done, step_next


# ---------------------------------------------------------------------------
# Cash-Karp stepper
# ---------------------------------------------------------------------------

def _nf(num, den=1):
    return nearest_f32(Fraction(num, den))


CK_A2, CK_A3, CK_A4, CK_A5, CK_A6 = (_nf(1, 5), _nf(3, 10), _nf(3, 5),
                                     _nf(1), _nf(7, 8))
CK_B21 = _nf(1, 5)
CK_B31, CK_B32 = _nf(3, 40), _nf(9, 40)
CK_B41, CK_B42, CK_B43 = _nf(3, 10), _nf(-9, 10), _nf(6, 5)
CK_B51, CK_B52, CK_B53, CK_B54 = (_nf(-11, 54), _nf(5, 2), _nf(-70, 27),
                                  _nf(35, 27))
CK_B61, CK_B62, CK_B63, CK_B64, CK_B65 = (_nf(1631, 55296), _nf(175, 512),
                                          _nf(575, 13824),
                                          _nf(44275, 110592),
                                          _nf(253, 4096))
CK_C1, CK_C3, CK_C4, CK_C6 = (_nf(37, 378), _nf(250, 621), _nf(125, 594),
                              _nf(512, 1771))
CK_E1 = bits_to_f32('bb8cb2d0')
CK_E3 = bits_to_f32('3c98eed0')
CK_E4 = _nf(-6925, 202752)
CK_E5 = _nf(-277, 14336)
CK_E6 = bits_to_f32('3d2029a0')

RK_SAFETY = nearest_f32('0.9')
RK_PSHRNK = nearest_f32('-0.25')
RK_SHRINK_MIN = nearest_f32('0.1')
RK_PGROW = nearest_f32('-0.2')
RK_ERRCON = nearest_f32('1.89e-4')
RK_GROW_MAX = nearest_f32('5')


def ckstep(y, deriv, n, x, h, ynew, errest, rhs):
    st = [0.0] * n
    d2 = [0.0] * n
    d3 = [0.0] * n
    d4 = [0.0] * n
    d5 = [0.0] * n
    d6 = [0.0] * n
    d1 = deriv
    t = f32(CK_B21 * h)
    for i in range(n):
        st[i] = f32(y[i] + t * d1[i])
    rhs(f32(x + t), st, d2)
    for i in range(n):
        st[i] = f32(y[i] + h * (CK_B31 * d1[i] + CK_B32 * d2[i]))
    rhs(f32(x + CK_A3 * h), st, d3)
    for i in range(n):
        st[i] = f32(y[i] + h * (CK_B41 * d1[i] + CK_B42 * d2[i]
                                + CK_B43 * d3[i]))
    rhs(f32(x + CK_A4 * h), st, d4)
    for i in range(n):
        st[i] = f32(y[i] + h * (CK_B51 * d1[i] + CK_B52 * d2[i]
                                + CK_B53 * d3[i] + CK_B54 * d4[i]))
    rhs(f32(x + CK_A5 * h), st, d5)
    for i in range(n):
        st[i] = f32(y[i] + h * (CK_B61 * d1[i] + CK_B62 * d2[i]
                                + CK_B63 * d3[i] + CK_B64 * d4[i]
                                + CK_B65 * d5[i]))
    rhs(f32(x + CK_A6 * h), st, d6)
    for i in range(n):
        ynew[i] = f32(y[i] + h * (CK_C1 * d1[i] + CK_C3 * d3[i]
                                  + CK_C4 * d4[i] + CK_C6 * d6[i]))
    for i in range(n):
        errest[i] = f32(h * (CK_E1 * d1[i] + CK_E3 * d3[i] + CK_E4 * d4[i]
                             + CK_E5 * d5[i] + CK_E6 * d6[i]))


def rkqs(y, deriv, n, x, step_try, tol, scale, step_done, step_next, rhs):
    """One Cash-Karp step; returns (x, step_done, step_next)."""
    ytemp = [0.0] * n
    yerr = [0.0] * n
    h = step_try
    while True:
        ckstep(y, deriv, n, x, h, ytemp, yerr, rhs)
        err = 0.0
        for i in range(n):
            r = abs(fdiv(yerr[i], scale[i]))
            if r > err:
                err = r
        err = fdiv(err, tol)
        if err <= 1.0:
            break
        q = f32(RK_SAFETY * h) * fpow(err, RK_PSHRNK)
        lo = RK_SHRINK_MIN * abs(h)
        m = abs(q) if abs(q) > lo else lo
        h = f32(-m) if h < 0 else f32(m)
        if x + h == x:
            runpause("stepsize underflow in rkqs")
    if err > RK_ERRCON:
        step_next = f32(f32(RK_SAFETY * h) * fpow(err, RK_PGROW))
    else:
        step_next = f32(RK_GROW_MAX * h)
    step_done = h
    x = f32(x + h)
    for i in range(n):
        y[i] = ytemp[i]
    return x, step_done, step_next


# ---------------------------------------------------------------------------
# The run
# ---------------------------------------------------------------------------

DX = nearest_f32('0.1')
X_END = nearest_f32('4.99')
TOL = nearest_f32('1e-6')
STEP_FIRST = nearest_f32('0.001')
STEP_MIN = 0.0
NVAR = 3


def data_record(x, conc, total):
    parts = [fixed_field(x, 5, 2)]
    for v in (conc[0], conc[1], conc[2], total):
        parts.append(',  ' + exp_field(v, 9, 3, 2))
    return ''.join(parts)


def point_lines(sink, x, conc, total):
    free_line(sink, 'conc(', x, ')=', conc[0], conc[1], conc[2],
              ' total conc = ', total)


def step_count_lines(sink, nstepok, nstepbad):
    sink('')
    sink(' Successful steps:' + ' ' * 11 + int_field(nstepok, 3))
    sink(' Bad steps:' + ' ' * 18 + int_field(nstepbad, 3))


def kinmain(stepper=stiff):
    """Runs the simulation; returns (screen_lines, data_records, info)."""
    SCREEN.lines = []
    del PAUSES[:]
    RATECONST[:] = [K1, K2, K3]
    conc = [1.0, 0.0, 0.0]
    x = 0.0
    PATHSAVE.maxsave = 0
    records = []
    counters = Counters()
    records.append(data_record(x, conc, 1.0))
    intervals = 0
    while True:
        x_from = x
        x = f32(x + DX)
        odeint(conc, NVAR, x_from, x, TOL, STEP_FIRST, STEP_MIN, counters,
               kinrates, stepper)
        intervals += 1
        total = f32((conc[0] + conc[1]) + conc[2])
        point_lines(SCREEN.put, x, conc, total)
        records.append(data_record(x, conc, total))
        if x >= X_END:
            break
    step_count_lines(SCREEN.put, counters.nstepok, counters.nstepbad)
    free_line(SCREEN.put, 'conc(END)=', conc[0], conc[1], conc[2])
    free_line(SCREEN.put, 'NORMAL COMPLETION')
    info = {
        'intervals': intervals,
        'x': x,
        'conc': list(conc),
        'nstepok': counters.nstepok,
        'nstepbad': counters.nstepbad,
        'total_steps': counters.total_steps,
        'pauses': list(PAUSES),
    }
    return list(SCREEN.lines), records, info


def write_outputs(outdir, screen_lines, records):
    os.makedirs(outdir, exist_ok=True)
    with open(os.path.join(outdir, 'stdout.txt'), 'wb') as f:
        f.write(''.join(l + '\r\n' for l in screen_lines).encode('ascii'))
    with open(os.path.join(outdir, 'difdat.txt'), 'wb') as f:
        f.write(''.join(r + '\r\n' for r in records).encode('ascii'))


# ---------------------------------------------------------------------------
# Self-test
# ---------------------------------------------------------------------------

def _check(cond, what):
    if not cond:
        raise AssertionError(what)


def _eq(got, want, what):
    if got != want:
        raise AssertionError('%s: got %r, want %r' % (what, got, want))


def _selftest_f32():
    _eq(f32(1e300), INF, 'overflow to +inf')
    _eq(f32(-1e300), -INF, 'overflow to -inf')
    _eq(f32(FLT_MAX), FLT_MAX, 'FLT_MAX kept')
    # just below the rounding threshold 2**128 - 2**103 stays finite
    _eq(f32(2.0 ** 128 - 2.0 ** 103 - 2.0 ** 80), FLT_MAX, 'below threshold')
    _eq(f32(2.0 ** 128 - 2.0 ** 103), INF, 'tie at threshold goes to inf')
    _check(f32(NAN) != f32(NAN), 'NaN stays NaN')
    _eq(f32(INF), INF, 'inf stays inf')
    _eq(f32(1.0 + 2.0 ** -24), 1.0, 'tie to even (down)')
    _eq(f32(1.0 + 3 * 2.0 ** -24), 1.0 + 2 * 2.0 ** -23, 'tie to even (up)')
    _eq(f32(2.0 ** -150), 0.0, 'tie below smallest subnormal to zero')
    _eq(f32(2.0 ** -149), 2.0 ** -149, 'smallest subnormal')
    _eq(fdiv(1.0, 0.0), INF, '1/0')
    _eq(fdiv(-1.0, 0.0), -INF, '-1/0')
    _eq(fdiv(1.0, -0.0), -INF, '1/-0')
    _check(fdiv(0.0, 0.0) != fdiv(0.0, 0.0), '0/0 is NaN')


def _selftest_constants():
    # model constants shown to nine digits
    _eq('%.9g' % K1, '0.200000003', 'k1')
    _eq(K2, 5.7e6, 'k2 exact')
    _eq(K3, 2.8e7, 'k3 exact')
    _eq(f32(-(K2 + K3)), -3.37e7, '-(k2+k3) exact')
    _eq('%.9g' % DX, '0.100000001', 'spacing')
    _eq('%.9g' % X_END, '4.98999977', 'end threshold')
    _eq('%.9g' % TOL, '9.99999997e-07', 'tol')
    _eq('%.9g' % STEP_FIRST, '0.00100000005', 'first step')
    _eq(PIVOT_FLOOR, 9.999999682655225e-21, 'pivot floor')
    _eq(f32_to_bits(nearest_f32('1e-20')), '1e3ce508', 'pivot floor bits')
    _eq(PSHRNK, -0.3333333432674408, '-1/3')
    # stiff coefficient bit patterns agree with the nearest floats
    table = [
        (GAM, 1, 2), (A2X, 1, 1), (A21, 2, 1), (C21, -8, 1), (C2X, -3, 2),
        (A3X, 3, 5), (A31, 48, 25), (A32, 6, 25), (C31, 372, 25),
        (C32, 12, 5), (C3X, 121, 50), (C41, -112, 125), (C42, -54, 125),
        (C43, -2, 5), (C4X, 29, 250), (B1, 19, 9), (B2, 1, 2),
        (B3, 25, 108), (B4, 125, 108), (E1, 17, 54), (E2, 7, 36),
        (E3, 0, 1), (SAFETY, 9, 10), (GROW, 3, 2), (ERRCON, 81, 625),
        (PGROW, -1, 4), (PSHRNK, -1, 3), (SHRNK, 1, 2),
    ]
    for val, num, den in table:
        _eq(val, _nf(num, den), 'coefficient %d/%d' % (num, den))
    _eq(ERRCON, 0.12960000336170197, 'growth threshold')
    # Cash-Karp error weights: difference of the stored c and c*, rounded
    cstar = [_nf(2825, 27648), None, _nf(18575, 48384), _nf(13525, 55296),
             _nf(277, 14336), _nf(1, 4)]
    cs = [CK_C1, 0.0, CK_C3, CK_C4, 0.0, CK_C6]
    es = [CK_E1, None, CK_E3, CK_E4, CK_E5, CK_E6]
    for j in (0, 2, 3, 4, 5):
        _eq(es[j], f32(cs[j] - cstar[j]), 'error weight %d' % (j + 1))
    _eq('%.9g' % CK_E1, '-0.00429377705', 'e1')
    _eq('%.9g' % CK_E3, '0.0186685622', 'e3')
    _eq('%.9g' % CK_E4, '-0.0341550261', 'e4')
    _eq('%.9g' % CK_E5, '-0.0193219874', 'e5')
    _eq('%.9g' % CK_E6, '0.0391021967', 'e6')
    _check(CK_E1 != _nf(-277, 64512), 'e1 differs from nearest fraction')
    _check(CK_E3 != _nf(6925, 370944), 'e3 differs from nearest fraction')
    _check(CK_E6 != _nf(277, 7084), 'e6 differs from nearest fraction')
    _eq('%.9g' % CK_B63, '0.0415943302', 'b63')
    _eq('%.9g' % CK_B53, '-2.59259248', 'b53')
    _eq('%.9g' % RK_ERRCON, '0.000188999998', 'rk growth threshold')


def _selftest_fields():
    _eq(fixed_field(0.0, 5, 2), ' 0.00', 'fixed 0')
    x50 = 0.0
    xs = []
    for _ in range(50):
        x50 = f32(x50 + DX)
        xs.append(x50)
    _eq('%.8g' % xs[33], '3.3999989', 'x after 34 intervals')
    _eq('%.8g' % xs[49], '4.9999976', 'x after 50 intervals')
    _check(xs[48] < X_END <= xs[49], 'loop ends exactly at interval 50')
    _eq(fixed_field(xs[49], 5, 2), ' 5.00', 'fixed 4.9999976')
    _eq(fixed_field(-0.0, 5, 2), ' 0.00', 'negative zero written positive')
    _eq(fixed_field(-0.5, 5, 2), '-0.50', 'negative with zero')
    _eq(fixed_field(-0.5, 4, 2), '-.50', 'sign wins over zero')
    _eq(fixed_field(0.5, 3, 2), '.50', 'no room for zero')
    _eq(fixed_field(-0.5, 3, 2), '***', 'no room for sign')
    _eq(fixed_field(123.0, 5, 2), '*****', 'too wide')
    _eq(fixed_field(0.125, 5, 2), ' 0.13', 'exact half rounds up')
    _eq(fixed_field(-0.125, 5, 2), '-0.13', 'half up in magnitude')
    # the exact binary value decides, not the decimal it came from
    _eq(fixed_field(f32(0.005), 5, 2), ' 0.00', '0.005f is below the half')
    _eq(fixed_field(f32(0.025), 5, 2), ' 0.03', '0.025f is above the half')
    _eq(fixed_field(f32(0.015), 5, 2), ' 0.01', '0.015f is below the half')
    _eq(fixed_field(9.999, 5, 2), '10.00', 'carry into new digit')
    _eq(fixed_field(99.999, 5, 2), '*****', 'carry overflows field')
    _eq(exp_field(1.0, 9, 3, 2), '0.100E+01', 'exp 1')
    _eq(exp_field(0.0, 9, 3, 2), '0.000E+00', 'exp 0')
    _eq(exp_field(-0.0, 9, 3, 2), '0.000E+00', 'exp -0')
    _eq(exp_field(f32(5.9e-9), 9, 3, 2), '0.590E-08', 'exp 5.9e-9')
    _eq(exp_field(f32(-5.9e-9), 9, 3, 2), '-.590E-08', 'exp -5.9e-9')
    _eq(exp_field(f32(0.9996), 9, 3, 2), '0.100E+01', 'exp carry')
    _eq(exp_field(0.5, 9, 3, 2), '0.500E+00', 'exp 0.5')
    _eq(exp_field(f32(0.0999), 9, 3, 2), '0.999E-01', 'exp below 0.1')
    _eq(exp_field(f32(1e38), 9, 3, 2), '0.100E+39', 'exp large')
    _eq(exp_field(2.0 ** -149, 9, 3, 2), '0.140E-44', 'exp subnormal')
    _eq(exp_field(1.0, 4, 3, 2), '****', 'exp too narrow')
    _eq(int_field(12, 3), ' 12', 'int 12')
    _eq(int_field(1000, 3), '***', 'int 1000')
    _eq(int_field(-12, 3), '-12', 'int -12')
    _eq(int_field(0, 3), '  0', 'int 0')
    _eq(free_real(DX), '  0.1000000    ', 'free 0.1')
    _eq(free_real(1.0), '   1.000000    ', 'free 1')
    _eq(free_real(xs[33]), '   3.399999    ', 'free 3.3999989')
    _eq(free_real(0.0), '  0.0000000E+00', 'free 0')
    _eq(free_real(f32(5.9e-9)), '  0.5900000E-08', 'free 5.9e-9')
    _eq(free_real(f32(-5.9e-9)), ' -0.5900000E-08', 'free -5.9e-9')
    below = _f32_from_uint(_uint_from_f32(DX) - 1)
    _eq('%.8g' % below, '0.099999994', 'largest float below 0.1')
    _eq(free_real(below), '  0.9999999E-01', 'free below 0.1')
    _eq(free_real(9999999.0), '   9999999.    ', 'free 9999999')
    _eq(free_real(1e7), '  0.1000000E+08', 'free 1e7')
    _eq(free_real(-1.0), '  -1.000000    ', 'free -1')
    _eq(free_real(f32(-0.25)), ' -0.2500000    ', 'free -0.25')
    _eq(free_real(f32(9.9999999)), '   10.00000    ', 'free rounds to 10')
    _eq(free_real(f32(0.09999999)), '  0.9999999E-01', 'free 0.09999999f')
    _eq(free_real(xs[7]), '  0.8000001    ', 'time after 8 intervals')
    _eq(free_real(xs[27]), '   2.799999    ', 'time after 28 intervals')
    _eq(free_real(xs[49]), '   4.999998    ', 'time after 50 intervals')
    _eq(fixed_field(xs[7], 5, 2), ' 0.80', 'data time after 8')
    _eq(fixed_field(xs[27], 5, 2), ' 2.80', 'data time after 28')
    _eq(fixed_field(xs[33], 5, 2), ' 3.40', 'data time after 34')
    for k in range(50):
        _eq(fixed_field(xs[k], 5, 2), '%5.2f' % ((k + 1) / 10.0),
            'data time column %d' % (k + 1))
    for v in (INF, -INF, NAN):
        _eq(len(free_real(v)), 15, 'non-finite free width')
        _eq(len(exp_field(v, 9, 3, 2)), 9, 'non-finite exp width')
    _eq(exp_field(-INF, 9, 3, 2), '-Infinity', 'non-finite text')
    _eq(fixed_field(NAN, 5, 2), '  NaN', 'NaN text')


def _selftest_lines():
    lines = []
    point_lines(lines.append, DX, [1.0, 0.0, 0.0], 1.0)
    _eq(lines, [' conc(  0.1000000    )=   1.000000      0.0000000E+00'
                '  0.0000000E+00',
                '  total conc =    1.000000    '], 'point lines')
    _eq([len(l) for l in lines], [68, 30], 'point line lengths')
    lines = []
    step_count_lines(lines.append, 12, 3)
    _eq(lines, ['', ' Successful steps:' '            12',
                ' Bad steps:' '                    3'], 'step-count lines')
    _eq(lines[1][29:], ' 12', 'columns 30-32 of the nstepok line')
    _eq(lines[2][29:], '  3', 'columns 30-32 of the nstepbad line')
    _eq([len(l) for l in lines], [0, 32, 32], 'step-count lengths')
    lines = []
    step_count_lines(lines.append, 1000, 10)
    _eq(lines[1][-3:], '***', 'count 1000 as asterisks')
    _eq(lines[2][-3:], ' 10', 'count 10')
    lines = []
    free_line(lines.append, 'NORMAL COMPLETION')
    _eq(lines, [' NORMAL COMPLETION'], 'completion line')
    lines = []
    free_line(lines.append, 'conc(END)=', 1.0, 0.0, f32(-5.9e-9))
    _eq(lines, [' conc(END)=   1.000000      0.0000000E+00 -0.5900000E-08'],
        'final-state line')
    _eq(len(lines[0]), 56, 'final-state length')
    _eq(data_record(0.0, [1.0, 0.0, 0.0], 1.0),
        ' 0.00,  0.100E+01,  0.000E+00,  0.000E+00,  0.100E+01',
        'initial record')
    _eq(len(data_record(DX, [f32(-5.9e-9), 1.0, 2.0], 3.0)), 53,
        'record length')
    _eq(data_record(DX, [f32(-5.9e-9), 0.0, 0.0], 1.0)[6:17],
        '  -.590E-08', 'negative concentration in record')
    # a text item that would cross column 80 opens a new line with a blank
    lines = []
    free_line(lines.append, 'a' * 70, 'bcdefghijkl')
    _eq(lines, [' ' + 'a' * 70, ' bcdefghijkl'], 'text wrap at column 80')
    lines = []
    free_line(lines.append, 'a' * 70, 'bcdefghij')
    _eq(lines, [' ' + 'a' * 70 + 'bcdefghij'], 'text filling column 80')
    # text longer than 79 columns continues with a blank on each line
    lines = []
    free_line(lines.append, 'x' * 170)
    _eq(lines, [' ' + 'x' * 79, ' ' + 'x' * 79, ' ' + 'x' * 12],
        'long text continuation')
    # a real needs 15 columns: after 65 used it fits, after 66 it moves on
    lines = []
    free_line(lines.append, 'y' * 64, 1.0)
    _eq(lines, [' ' + 'y' * 64 + '   1.000000    '], 'real just fits')
    _eq(len(lines[0]), 80, 'real ends on column 80')
    lines = []
    free_line(lines.append, 'y' * 65, 1.0)
    _eq(lines, [' ' + 'y' * 65, '   1.000000    '], 'real moves on')
    lines = []
    free_line(lines.append, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0)
    _eq([len(l) for l in lines], [75, 15], 'five reals per line')
    lines = []
    free_line(lines.append, 'q' * 68, 7)
    _eq(lines, [' ' + 'q' * 68, '           7'], 'integer item, 12 columns')


def _selftest_lu():
    # tie of weights: the later row becomes the pivot row
    a = [[1.0, 2.0], [1.0, -2.0]]
    perm = [0, 0]
    par = ludcmp(a, 2, perm)
    _eq(perm, [1, 1], 'tie picks later row')
    _eq(par, -1.0, 'parity after one exchange')
    _eq(a, [[1.0, -2.0], [1.0, 4.0]], 'factors after tie')
    b = [3.0, -1.0]         # A v = b with A = [[1,2],[1,-2]]: v = (1, 1)
    lusolve(a, 2, perm, b)
    _eq(b, [1.0, 1.0], 'solve after exchange')
    # unequal weights: the scaled test, not the raw size, decides
    a = [[1.0, 2.0], [1.0, 3.0]]
    perm = [0, 0]
    par = ludcmp(a, 2, perm)
    _eq((perm, par), ([0, 1], 1.0), 'row 1 has the larger scaled weight')
    # no exchange needed: identity permutation, parity +1
    a = [[4.0, 1.0, 0.0], [1.0, 4.0, 1.0], [0.0, 1.0, 4.0]]
    perm = [0, 0, 0]
    par = ludcmp(a, 3, perm)
    _eq(perm, [0, 1, 2], 'no exchange')
    _eq(par, 1.0, 'parity +1')
    a0 = [r[:] for r in a]
    sols = []
    for rhs in ([5.0, 6.0, 5.0], [1.0, 0.0, 0.0], [0.0, 0.0, 2.0]):
        b = rhs[:]
        lusolve(a, 3, perm, b)
        sols.append(b)
    _eq(a, a0, 'lusolve leaves the factors unchanged')
    _eq(sols[0], [1.0, 1.0, 1.0], 'tridiagonal solve')
    _check(all(abs(v - w) < 1e-6 for v, w in
               zip(sols[1], [15 / 56.0, -4 / 56.0, 1 / 56.0])),
           'second right-hand side %r' % (sols[1],))
    # leading zeros after the exchanges: same result as full substitution
    b = [0.0, 0.0, 2.0]
    full = _full_substitution(a, 3, perm, b[:])
    _eq(sols[2], full, 'first_nz skipping gives full-substitution result')
    # a column with all candidates zero picks row n and gets the floor
    a = [[0.0, 1.0, 0.0], [0.0, 0.0, 1.0], [0.0, 1.0, 1.0]]
    # rows have non-zero elements, column 1 all zero
    perm = [0, 0, 0]
    par = ludcmp(a, 3, perm)
    _eq(perm[0], 2, 'zero column takes row n')
    _eq(a[0][0], PIVOT_FLOOR, 'pivot floor')
    _eq((perm, par), ([2, 2, 2], 1.0), 'exchanges after the zero column')
    _eq(a, [[PIVOT_FLOOR, 1.0, 1.0], [0.0, 1.0, 0.0], [0.0, 0.0, 1.0]],
        'factors after the zero column')
    # a general matrix: the row-exchanged A equals L times U
    a0 = [[2.0, -1.0, 0.5, 3.0], [-4.0, 0.25, 1.0, 1.0],
          [1.0, 8.0, -2.0, 0.0], [0.5, 1.0, 6.0, -1.0]]
    a = [r[:] for r in a0]
    perm = [0] * 4
    par = ludcmp(a, 4, perm)
    pa = [r[:] for r in a0]
    swaps = 0
    for j in range(4):
        if perm[j] != j:
            pa[j], pa[perm[j]] = pa[perm[j]], pa[j]
            swaps += 1
    _eq(par, -1.0 if swaps % 2 else 1.0, 'parity matches the exchanges')
    _check(perm != [0, 1, 2, 3], 'this matrix needs exchanges')
    for i in range(4):
        for k in range(4):
            lu = sum((a[i][m] if m < i else 1.0) * a[m][k]
                     for m in range(min(i, k) + 1))
            _check(abs(lu - pa[i][k]) < 1e-5, 'L U = P A at %d,%d' % (i, k))
    b = [1.0, 2.0, 3.0, 4.0]
    lusolve(a, 4, perm, b)
    for i in range(4):
        _check(abs(sum(a0[i][k] * b[k] for k in range(4)) - (i + 1.0))
               < 1e-5, 'A v = b, row %d' % i)
    _eq(PAUSES, [], 'no message for zero pivot')
    # a zero row: message, infinite scale, decomposition goes on
    a = [[0.0, 0.0], [1.0, 1.0]]
    perm = [0, 0]
    ludcmp(a, 2, perm)
    _eq(PAUSES, ['singular matrix in ludcmp'], 'singular row message')
    del PAUSES[:]
    del SCREEN.lines[:]
    # n = 1 keeps row 1, parity +1
    a = [[-3.0]]
    perm = [7]
    par = ludcmp(a, 1, perm)
    _eq((perm, par, a), ([0], 1.0, [[-3.0]]), 'n = 1')
    b = [6.0]
    lusolve(a, 1, perm, b)
    _eq(b, [-2.0], 'n = 1 solve')


def _full_substitution(a, n, perm, b):
    for i in range(n):
        p = perm[i]
        s = b[p]
        b[p] = b[i]
        for k in range(i):
            s -= a[i][k] * b[k]
        b[i] = f32(s)
    for i in range(n - 1, -1, -1):
        s = b[i]
        for k in range(i + 1, n):
            s -= a[i][k] * b[k]
        b[i] = f32(s / a[i][i])
    return b


def _decay_rhs(rate):
    r = f32(rate)

    def rhs(x, y, d):
        d[0] = f32(-r * y[0])
    return rhs, r


def _decay_jac(r):
    def jac(x, y, xp, j, n):
        xp[0] = 0.0
        j[0][0] = f32(-r)
    return jac


def _selftest_stiff():
    calls = []
    rhs0, r = _decay_rhs(1.0)

    def rhs(x, y, d):
        calls.append(x)
        rhs0(x, y, d)
    JACOBIAN[0] = _decay_jac(r)
    try:
        STIFF_STATS.jac_calls = 0
        # tiny step, error far below 0.1296: accepted, next = 1.5 h
        y = [1.0]
        d = [-1.0]
        h = nearest_f32('1e-3')
        x, hd, hn = stiff(y, d, 1, 0.0, h, TOL, [1.0], 0.0, 0.0, rhs)
        _eq(hd, h, 'accepted first attempt gives step_done = step_try')
        _eq(hn, f32(1.5 * h), 'growth by exactly 1.5')
        _eq(x, h, 'x advanced')
        _eq(calls, [f32(h), f32(A3X * h)], 'two rhs calls per attempt')
        _check(abs(y[0] - math.exp(-h)) < 1e-6, 'decay solution')
        _eq(STIFF_STATS.jac_calls, 1, 'one Jacobian call')
        # negative step mirrors the positive one
        y = [1.0]
        d = [-1.0]
        x, hd2, hn2 = stiff(y, d, 1, 0.0, -h, TOL, [1.0], 0.0, 0.0, rhs)
        _eq((hd2, hn2, x), (-h, f32(-1.5 * h), -h), 'negative step')
        # stiff problem with a huge step: rejections shrink the step,
        # Jacobian still evaluated only once per call
        STIFF_STATS.jac_calls = 0

        def rhs_sin(x, y, d):
            d[0] = f32(math.cos(x))

        def jac_sin(x, y, xp, j, n):
            xp[0] = f32(-math.sin(x))
            j[0][0] = 0.0
        JACOBIAN[0] = jac_sin
        y = [0.0]
        d = [1.0]
        x, hd, hn = stiff(y, d, 1, 0.0, 8.0, TOL, [1.0], 0.0, 0.0, rhs_sin)
        _check(0 < hd < 8.0, 'shrunk step %r' % hd)
        _check(hd >= 8.0 * 0.5 ** 200, 'not below the half floor')
        _eq(STIFF_STATS.jac_calls, 1, 'one Jacobian call over retries')
        _check(abs(y[0] - math.sin(hd)) < 1e-5, 'sin solution')
        _check(0.9 * hd * 0.999999 <= hn <= 1.5 * hd * 1.000001,
               'proposal between 0.9 and 1.5 of the step')
        _eq(PAUSES, [], 'no pause for ordinary rejections')
    finally:
        JACOBIAN[0] = kinjac


def _selftest_odeint():
    rhs, r = _decay_rhs(1.0)
    JACOBIAN[0] = _decay_jac(r)
    try:
        cnt = Counters()
        # backwards integration with recording
        PATHSAVE.maxsave = 5
        PATHSAVE.savestep = 0.0
        y = [1.0]
        odeint(y, 1, 1.0, 0.0, TOL, STEP_FIRST, 0.0, cnt, rhs, stiff)
        _check(abs(y[0] - math.e) < 1e-5, 'backward decay %r' % y[0])
        _check(cnt.nstepok + cnt.nstepbad > 0, 'steps counted')
        _eq(PATHSAVE.nsaved, 5, 'savestep 0: maxsave-1 in-loop + end')
        _check(PATHSAVE.xsave[0] != 1.0, 'start point not recorded')
        _eq(PATHSAVE.xsave[4], 0.0, 'end point recorded last')
        # maxsave 1: only the end point
        PATHSAVE.maxsave = 1
        y = [1.0]
        odeint(y, 1, 0.0, 1.0, TOL, STEP_FIRST, 0.0, cnt, rhs, stiff)
        _eq(PATHSAVE.nsaved, 1, 'maxsave 1')
        _eq(PATHSAVE.xsave[0], 1.0, 'maxsave 1 end point')
        # maxsave 2 with savestep: start point and end point
        PATHSAVE.maxsave = 2
        PATHSAVE.savestep = nearest_f32('0.1')
        y = [1.0]
        odeint(y, 1, 0.0, 1.0, TOL, STEP_FIRST, 0.0, cnt, rhs, stiff)
        _eq((PATHSAVE.nsaved, PATHSAVE.xsave[0], PATHSAVE.xsave[1]),
            (2, 0.0, 1.0), 'maxsave 2')
        # maxsave 0: nothing recorded; counters reset per call
        PATHSAVE.maxsave = 0
        y = [1.0]
        odeint(y, 1, 0.0, 1.0, TOL, STEP_FIRST, 0.0, cnt, rhs, stiff)
        first = (cnt.nstepok, cnt.nstepbad)
        odeint(y, 1, 1.0, 1.0 + 2.0 ** -10, TOL, STEP_FIRST, 0.0, cnt, rhs,
               stiff)
        _eq(PATHSAVE.nsaved, 0, 'maxsave 0')
        _eq((cnt.nstepok, cnt.nstepbad), (1, 0),
            'second call counts its own steps only (was %r)' % (first,))
        # clipped final step taken as tried counts as ok; minimum-step warning
        y = [1.0]
        odeint(y, 1, 0.0, nearest_f32('0.0015'), TOL, STEP_FIRST,
               nearest_f32('1.0'), cnt, rhs, stiff)
        _eq((cnt.nstepok, cnt.nstepbad), (2, 0), 'clipped step is ok')
        _eq(PAUSES, ['stepsize smaller than minimum in odeint'],
            'minimum-step warning before the last step')
        del PAUSES[:]
        # step limit: caller's y untouched
        def rhs_cos(x, y, d):
            d[0] = f32(math.cos(x))
        y = [1.0]
        odeint(y, 1, 0.0, 1e6, TOL, nearest_f32('1e-3'), 0.0, cnt, rhs_cos,
               rkqs)
        _eq(PAUSES, ['too many steps in odeint'], 'step limit message')
        _eq(y, [1.0], 'y unchanged after step limit')
        _eq(cnt.nstepok + cnt.nstepbad, 10000, '10000 steps')
        del PAUSES[:]
    finally:
        JACOBIAN[0] = kinjac
        PATHSAVE.maxsave = 0
        PATHSAVE.savestep = 0.0
        del SCREEN.lines[:]


def _selftest_rkqs():
    rhs, r = _decay_rhs(1.0)
    y = [1.0]
    x, hd, hn = rkqs(y, [-1.0], 1, 0.5, 0.0, TOL, [1.0], 3.0, 3.0, rhs)
    _eq((x, hd, hn, y), (0.5, 0.0, 0.0, [1.0]), 'zero step accepted')
    y = [1.0]
    h = nearest_f32('1e-3')
    x, hd, hn = rkqs(y, [-1.0], 1, 0.0, h, TOL, [1.0], 0.0, 0.0, rhs)
    _eq(hd, h, 'first trial accepted bit for bit')
    _eq(hn, f32(5.0 * h), 'tiny error: growth 5')
    _check(abs(y[0] - math.exp(-h)) < 1e-7, 'rk decay')
    rhs8, _ = _decay_rhs(8.0)
    y = [1.0]
    x, hd, hn = rkqs(y, [-8.0], 1, 0.0, -1.0, TOL, [1.0], 0.0, 0.0, rhs8)
    _check(hd < 0 and hn < 0, 'negative steps stay negative')
    _check(abs(y[0] - math.exp(8.0 * -hd)) < 1e-4 * y[0], 'backward rk')
    # a very large error cuts the step to one tenth exactly
    rhs_big, _ = _decay_rhs(1e3)
    y = [1.0]
    seen = []

    def rhs_rec(x, y, d):
        seen.append(x)
        rhs_big(x, y, d)
    rkqs(y, [f32(-1e3)], 1, 0.0, 1.0, TOL, [1.0], 0.0, 0.0, rhs_rec)
    _eq(seen[5], f32(CK_B21 * f32(RK_SHRINK_MIN * 1.0)),
        'second trial uses a tenth of the step')
    _eq(PAUSES, [], 'no rkqs pause')


def _selftest_run():
    screen, records, info = kinmain()
    _eq(info['intervals'], 50, 'fifty intervals')
    _eq('%.8g' % info['x'], '4.9999976', 'last x')
    _eq(len(records), 51, '51 records')
    _check(all(len(r) == 53 for r in records), 'records are 53 columns')
    _eq(len(''.join(r + '\r\n' for r in records)), 2805, 'file size')
    _eq(len(screen), 105, 'screen line count')
    _eq([len(l) for l in screen[:100:2]], [68] * 50, 'line 1 lengths')
    _eq([len(l) for l in screen[1:100:2]], [30] * 50, 'line 2 lengths')
    _eq(screen[100], '', 'empty line before the counts')
    _eq(len(screen[103]), 56, 'final-state line length')
    _eq(screen[104], ' NORMAL COMPLETION', 'completion')
    _eq(info['pauses'], [], 'no pauses in the normal run')
    _check(abs(sum(info['conc']) - 1.0) < 1e-5, 'mass balance')
    # closed-form solution of the linear scheme at the last x
    k1, k2, k3 = K1, K2, K3
    tr = -(k1 + k2 + k3)
    det = k1 * k3
    disc = math.sqrt(tr * tr - 4.0 * det)
    l1, l2 = (tr + disc) / 2.0, (tr - disc) / 2.0
    c1 = (-k1 - l2) / (l1 - l2)
    t = info['x']
    a_t = c1 * math.exp(l1 * t) + (1.0 - c1) * math.exp(l2 * t)
    b_t = (c1 * l1 * math.exp(l1 * t) + k1 * a_t) / k2
    a, b, c = info['conc']
    _check(abs(a - a_t) < 2e-6, 'A against the closed form: %r %r' % (a, a_t))
    _check(abs(b - b_t) < 1e-5 * b_t, 'B against the closed form')
    _check(abs(c - (1.0 - a_t - b_t)) < 2e-6, 'C against the closed form')
    for k in range(50):
        _eq(records[k + 1][:5], '%5.2f' % ((k + 1) / 10.0), 'record time')


def selftest():
    _selftest_f32()
    _selftest_constants()
    _selftest_fields()
    _selftest_lines()
    _selftest_lu()
    _selftest_stiff()
    _selftest_odeint()
    _selftest_rkqs()
    _selftest_run()
    print('selftest passed')


def main(argv):
    args = argv[1:]
    if args == ['--selftest']:
        selftest()
        return 0
    stepper = stiff
    if args and args[0] == '--rkqs':
        stepper = rkqs
        args = args[1:]
    if len(args) != 1:
        sys.stderr.write(__doc__)
        return 2
    screen, records, info = kinmain(stepper)
    write_outputs(args[0], screen, records)
    sys.stderr.write('intervals %d, steps over the run %d, last interval '
                     'ok %d bad %d, pauses %d\n'
                     % (info['intervals'], info['total_steps'],
                        info['nstepok'], info['nstepbad'],
                        len(info['pauses'])))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
