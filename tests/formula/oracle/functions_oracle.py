#!/usr/bin/python3
"""Reference values of the formula functions, computed independently with pandas.

Input (argument 1): one series per line, "name,v0,v1,...", the invalid value written as is.
Output: one line per series and function, "name,function,begin,v0,v1,...", items from begin to
the series' end ("I" for the invalid value, "?" where two sums of the same numbers in another
order may fall either side of a tie, so either answer is right).
"""
import sys

import numpy as np
import pandas as pd

INVALID = 9999999999999.7
AMBIGUOUS = None


def near(a, b):
    return abs(a - b) <= 1e-9 * max(abs(a), abs(b), 1.0)


def first_valid(x, start=0):
    for i in range(start, len(x)):
        if x[i] != INVALID:
            return i
    return None


def ma(x, n):
    """The mean of the last N valid items, once N have been seen; none where the item is missing."""
    out = [INVALID] * len(x)
    s = pd.Series([v if v != INVALID else np.nan for v in x], dtype="float64")
    means = s.dropna().rolling(n).mean().dropna()
    if means.empty:
        return None, out
    for i, v in means.items():
        out[i] = v
    return int(means.index[0]), out


def as_nan(x):
    return pd.Series([v if v != INVALID else np.nan for v in x], dtype="float64")


def recursive(x, alpha, shift):
    """Y = alpha*X + (1-alpha)*Y' over the valid items, seeded with the first; a missing item has
    none and leaves Y' for the next."""
    f = first_valid(x)
    out = [INVALID] * len(x)
    if f is None:
        return None, out
    s = as_nan(x[f:])
    y = s.ewm(alpha=alpha, adjust=False, ignore_na=True).mean()
    out[f:] = [INVALID if np.isnan(v) else w for v, w in zip(s, y)]
    return f + shift, out


def wma(x, n):
    """Weights 1 to N over the last N valid items, from N bars after the first valid item; none
    where the item is missing."""
    f = first_valid(x)
    out = [INVALID] * len(x)
    if f is None or f + n >= len(x):
        return None, out
    weights = np.arange(1, n + 1, dtype="float64")
    s = as_nan(x).dropna().rolling(n).apply(lambda w: float(np.dot(w, weights)) / weights.sum(), raw=True)
    for i, v in s.dropna().items():
        if i >= f + n:
            out[i] = v
    return f + n, out


def window_sum(x, n):
    """The total of the valid items among the last N bars (running with N < 1), from N - 1 bars after
    the first valid item; none where the window holds no valid item."""
    f = first_valid(x)
    out = [INVALID] * len(x)
    if f is None:
        return None, out
    valid = pd.Series([v if v != INVALID else np.nan for v in x], dtype="float64")
    window = valid.expanding(1) if n < 1 else valid.rolling(n, min_periods=1)
    sums = window.sum()
    begin = f if n < 1 else min(f + n, len(x)) - 1
    out[begin:] = [INVALID if np.isnan(v) else v for v in sums[begin:]]
    return begin, out


def count(x, n):
    """The true valid items among the last N bars, from N bars after the first valid item; none for a
    window without a valid item."""
    f = first_valid(x)
    out = [INVALID] * len(x)
    if f is None or f + n >= len(x):
        return None, out
    s = as_nan(x)
    true = (s.notna() & (s != 0)).astype("float64").rolling(n).sum()
    valid = s.notna().astype("float64").rolling(n).sum()
    out[f + n:] = [t if v > 0 else INVALID for t, v in zip(true[f + n:], valid[f + n:])]
    return f + n, out


def extreme(x, n, highest):
    f = first_valid(x)
    out = [INVALID] * len(x)
    if f is None:
        return None, out
    s = pd.Series([v if v != INVALID else np.nan for v in x[f:]], dtype="float64")
    r = s.expanding(1) if n < 1 else s.rolling(n, min_periods=1)
    r = r.max() if highest else r.min()
    out[f:] = [INVALID if np.isnan(v) else v for v in r]
    return f, out


def ref(x, n):
    f = first_valid(x)
    s = pd.Series(x, dtype="float64").shift(n, fill_value=0.0)
    return (f if f is not None else 0) + n, list(s)


def cross(a, b):
    """1 where A passes above B; the first common valid position starts it."""
    f = next((i for i in range(len(a)) if a[i] != INVALID and b[i] != INVALID), None)
    out = [INVALID] * len(a)
    if f is None:
        return None, out
    for i in range(f + 1, len(a)):
        if a[i] == INVALID or b[i] == INVALID:
            continue
        if near(a[i], b[i]) or (a[i] > b[i] and a[i - 1] != INVALID and b[i - 1] != INVALID and near(a[i - 1], b[i - 1])):
            out[i] = AMBIGUOUS
        elif a[i] > b[i] and a[i - 1] < b[i - 1]:
            out[i] = 1.0
    return f + 1, out


def std(x, n):
    """Sample deviation of the last N items; a window holding an invalid item has none."""
    f = first_valid(x)
    if f is None or f + n - 1 >= len(x):
        return None, []
    s = pd.Series([v if v != INVALID else np.nan for v in x], dtype="float64").rolling(n).std(ddof=1)
    return f + n - 1, [INVALID if np.isnan(v) else v for v in s]


def functions(x):
    yield "MA(X,5)", ma(x, 5)
    yield "MA(X,20)", ma(x, 20)
    yield "EMA(X,12)", recursive(x, 2.0 / 13, 12)
    yield "SMA(X,6,1)", recursive(x, 1.0 / 6, 1)
    yield "DMA(X,0.2)", recursive(x, 0.2, 0)
    yield "WMA(X,5)", wma(x, 5)
    yield "SUM(X,10)", window_sum(x, 10)
    yield "SUM(X,0)", window_sum(x, 0)
    yield "COUNT(X,5)", count(x, 5)
    yield "HHV(X,20)", extreme(x, 20, True)
    yield "LLV(X,20)", extreme(x, 20, False)
    yield "HHV(X,0)", extreme(x, 0, True)
    yield "REF(X,3)", ref(x, 3)
    yield "STD(X,20)", std(x, 20)
    yield "STD(X,5)", std(x, 5)
    _, fast = ma(x, 5)
    _, slow = ma(x, 10)
    yield "CROSS(MA(X,5),MA(X,10))", cross(fast, slow)


def main():
    with open(sys.argv[1]) as f:
        for line in f:
            name, *values = line.strip().split(",")
            x = [float(v) for v in values]
            for function, (begin, out) in functions(x):
                if begin is None:
                    continue
                items = ["?" if v is AMBIGUOUS else "I" if v == INVALID else repr(float(v)) for v in out[begin:]]
                print(",".join([name, function, str(begin)] + items))


main()
