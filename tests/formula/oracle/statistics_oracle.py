#!/usr/bin/python3
"""Reference values of the statistics functions, computed with Python's statistics module.

Input and output as functions_oracle.py: a window that holds an invalid item has no value.
COVAR and RELATE pair each series with itself read backwards.
"""
import statistics
import sys

INVALID = 9999999999999.7


def windows(x, n, compute):
    first = next((i for i, v in enumerate(x) if v != INVALID), None)
    if first is None or first + n - 1 >= len(x):
        return None, []
    out = []
    for i in range(first + n - 1, len(x)):
        w = x[i - n + 1:i + 1]
        out.append(INVALID if INVALID in w else compute(w))
    return first + n - 1, out


def avedev(w):
    m = statistics.fmean(w)
    return statistics.fmean(abs(v - m) for v in w)


def slope(w):
    return statistics.linear_regression(range(1, len(w) + 1), w).slope


def forcast(w):
    fit = statistics.linear_regression(range(1, len(w) + 1), w)
    return fit.intercept + fit.slope * len(w)


FUNCTIONS = [
    ("AVEDEV(X,10)", 10, avedev),
    ("DEVSQ(X,10)", 10, lambda w: statistics.pvariance(w) * len(w)),
    ("STD(X,10)", 10, statistics.stdev),
    ("STDP(X,10)", 10, statistics.pstdev),
    ("VAR(X,10)", 10, statistics.variance),
    ("VARP(X,10)", 10, statistics.pvariance),
    ("SLOPE(X,10)", 10, slope),
    ("FORCAST(X,10)", 10, forcast),
    ("STD(X,2)", 2, statistics.stdev),
    ("MEDIAN4(X,10)", 10, statistics.median),
    ("MEDIAN4(X,5)", 5, statistics.median),
]


def pairs(x, y, n, compute):
    first = next((i for i in range(len(x)) if x[i] != INVALID and y[i] != INVALID), None)
    if first is None or first + n - 1 >= len(x):
        return None, []
    out = []
    for i in range(first + n - 1, len(x)):
        a, b = x[i - n + 1:i + 1], y[i - n + 1:i + 1]
        out.append(INVALID if INVALID in a or INVALID in b else compute(a, b))
    return first + n - 1, out


def relate(a, b):
    try:
        return statistics.correlation(a, b)
    except statistics.StatisticsError:  # a flat window
        return INVALID


# Against the series read backwards.
PAIRS = [
    ("COVAR(X,REVERSED,10)", 10, lambda a, b: statistics.covariance(a, b) * (len(a) - 1) / len(a)),
    ("RELATE(X,REVERSED,10)", 10, relate),
]


def main():
    with open(sys.argv[1]) as f:
        for line in f:
            name, *values = line.strip().split(",")
            x = [float(v) for v in values]
            for function, n, compute in FUNCTIONS:
                begin, out = windows(x, n, compute)
                if begin is None:
                    continue
                items = ["I" if v == INVALID else repr(float(v)) for v in out]
                print(",".join([name, function, str(begin)] + items))
            for function, n, compute in PAIRS:
                begin, out = pairs(x, x[::-1], n, compute)
                if begin is None:
                    continue
                items = ["I" if v == INVALID else repr(float(v)) for v in out]
                print(",".join([name, function, str(begin)] + items))


main()
