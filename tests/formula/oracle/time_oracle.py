#!/usr/bin/python3
"""Reference values of the time functions, computed with Python's datetime.

Input as functions_oracle.py, four lines: "times" (engine time values: milliseconds in the low 48
bits, marks above, -1 without a time), "dates" and "dates2" (yyyymmdd), "days" (days since
1970-01-01), "seconds" (seconds since midnight, with fractions) and "clock" (hhmmss).
Output: "series,function,0,v0,v1,..." ("I" for an item without a value).
"""
import datetime
import sys

EPOCH = datetime.datetime(1970, 1, 1)
MASK = (1 << 48) - 1


def bar(t):
    return EPOCH + datetime.timedelta(milliseconds=int(t) & MASK)


def date_of(v):
    v = int(v)
    return datetime.date(v // 10000, v // 100 % 100, v % 100)


def yyyymmdd(d):
    return d.year * 10000 + d.month * 100 + d.day


BARS = {
    "DATE": lambda t: yyyymmdd(t),
    "TIME": lambda t: t.hour * 10000 + t.minute * 100 + t.second,
    "YEAR": lambda t: t.year,
    "SEASON": lambda t: (t.month - 1) // 3 + 1,
    "MONTH": lambda t: t.month,
    "WEEKDAY": lambda t: t.isoweekday() % 7,
    "DAY": lambda t: t.day,
    "HOUR": lambda t: t.hour,
    "MINUTE": lambda t: t.minute,
    "TIME0": lambda t: t.hour * 3600 + t.minute * 60 + t.second,
    "DAYS1970": lambda t: (t.date() - EPOCH.date()).days,
}


def t0_to_time(x):
    t = datetime.datetime.min + datetime.timedelta(seconds=x)
    return t.hour * 10000 + t.minute * 100 + t.second + t.microsecond / 1e6


def time_to_t0(v):
    t = datetime.datetime.strptime("%06d" % int(v), "%H%M%S")
    return datetime.timedelta(hours=t.hour, minutes=t.minute, seconds=t.second).total_seconds()


def emit(series, function, values):
    print(",".join([series, function, "0"] + ["I" if v is None else repr(float(v)) for v in values]))


def main():
    lines = {}
    with open(sys.argv[1]) as f:
        for line in f:
            name, *values = line.strip().split(",")
            lines[name] = [float(v) for v in values]
    times = lines["times"]
    for function, field in BARS.items():
        emit("times", function, [None if t == -1 else field(bar(t)) for t in times])
    opening = [1 if t == -1 else max(1, bar(t).hour * 60 + bar(t).minute - 570) for t in times]
    emit("times", "OPENMINUTES", opening)
    emit("dates", "DATETOD1970", [(date_of(d) - EPOCH.date()).days for d in lines["dates"]])
    emit("days", "D1970TODATE", [yyyymmdd(EPOCH.date() + datetime.timedelta(days=int(n))) for n in lines["days"]])
    emit("dates", "DATEDIFF(X,dates2)",
         [(date_of(b) - date_of(a)).days for a, b in zip(lines["dates"], lines["dates2"])])
    emit("seconds", "T0TOTIME", [t0_to_time(x) for x in lines["seconds"]])
    emit("clock", "TIMETOT0", [time_to_t0(v) for v in lines["clock"]])


main()
