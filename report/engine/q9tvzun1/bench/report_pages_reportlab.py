#!/usr/bin/python3
# The sample invoice drawn with ReportLab (Debian's python3-reportlab) from
# the same CSV: each page with the title and "n / N", 34 lines of details
# and customer totals (a total after each customer's last record, with a
# blank line after it), in IPA Mincho embedded. Prints "pages PAGES seconds
# SECONDS".
import sys
import time

from reportlab.lib.pagesizes import A4
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.pdfgen import canvas

csv_path, output, font_file = sys.argv[1:4]
start = time.perf_counter()
records = [line.rstrip('\n').split(',') for line in open(csv_path, encoding='cp932') if line.strip()]
lines = []
for i, (cust, item, qty, price, amount) in enumerate(records):
    lines.append((cust, item, f'{int(qty):04d}', f'{int(price):06d}', f'{int(amount):08d}'))
    if i + 1 == len(records) or records[i + 1][0] != cust:
        lines.append(('', '', '', '', f'{sum(int(r[4]) for r in records if r[0] == cust):09d}'))
        lines.append(None)
per_page = 34
pages = (len(lines) + per_page - 1) // per_page
pdfmetrics.registerFont(TTFont('IPAMincho', font_file))
c = canvas.Canvas(output, pagesize=A4)
width, height = A4
for page in range(pages):
    c.setFont('IPAMincho', 10)
    c.drawString(218, height - 45, '請求明細書')
    c.drawString(446, height - 45, f'{page + 1:04d} / {pages:04d}')
    y = height - 105
    for line in lines[page * per_page:(page + 1) * per_page]:
        if line:
            for x, text in zip((14, 72, 245, 288, 345), line):
                if text:
                    c.drawString(x, y, text)
        y -= 12
    c.showPage()
c.save()
print(f'pages {pages} seconds {time.perf_counter() - start:.6f}')
