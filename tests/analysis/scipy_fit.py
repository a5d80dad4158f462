#!/usr/bin/env python3
"""Fits light-curve points with SciPy's curve_fit: an independent check of the light-curve fits.

Usage: scipy_fit.py MODEL POINTS   (POINTS: one "PAR ETR" pair a line; MODEL: platt0, ep, jp or webb,
platt0 being the Platt model with beta held at 0). Prints the parameters and their standard
errors, one "value stderr" pair a line, in the order of the model's formula.
"""
import sys

import numpy as np
from scipy.optimize import curve_fit

MODELS = {
    "platt0": (lambda i, ps, alpha: ps * (1 - np.exp(-alpha * i / ps)), 2),
    "ep": (lambda i, a, b, c: i / (a * i * i + b * i + c), 3),
    "jp": (lambda i, etrmax, alpha: etrmax * np.tanh(alpha * i / etrmax), 2),
    "webb": (lambda i, etrmax, alpha: etrmax * (1 - np.exp(-alpha * i / etrmax)), 2),
}


def main():
    model, path = sys.argv[1], sys.argv[2]
    data = np.loadtxt(path, ndmin=2)
    par, etr = data[:, 0], data[:, 1]
    f, nparams = MODELS[model]
    alpha0 = max(e / p for p, e in zip(par, etr) if p > 0)
    if model == "ep":
        usable = (par > 0) & (etr > 0)
        design = np.vstack([par[usable] ** 2, par[usable], np.ones(usable.sum())]).T
        start = np.linalg.lstsq(design, par[usable] / etr[usable], rcond=None)[0]
    else:
        start = [etr.max(), alpha0]
    popt, pcov = curve_fit(f, par, etr, p0=start, maxfev=20000, xtol=1e-14, ftol=1e-14)
    for value, var in zip(popt, np.diag(pcov)):
        print(f"{value:.12g} {np.sqrt(var):.12g}")
    assert len(popt) == nparams


if __name__ == "__main__":
    main()
