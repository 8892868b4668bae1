#!/usr/bin/python3
"""The lines that the ledger's pages must show below their heads, in order,
as pdftotext -layout gives their words: the customer heading, a line a
record and the customer's total, summed by Python's decimal module.

Usage: ledger_figures.py CSV"""
import decimal
import sys

records = [line.rstrip('\n').split(',') for line in open(sys.argv[1], encoding='utf-8') if line.strip()]
for i, (cust, item, qty, price, amount) in enumerate(records):
    if i == 0 or records[i - 1][0] != cust:
        print(cust)
    print(cust, item, f'{int(qty):04d}', f'{int(price):06d}', f'{int(amount):09d}')
    if i + 1 == len(records) or records[i + 1][0] != cust:
        total = sum(decimal.Decimal(r[4]) for r in records if r[0] == cust)
        print(f'{int(total):012d}')
