#!/usr/bin/python3
# The sample list report drawn with ReportLab (Debian's python3-reportlab):
# pages of the list's title and page number, its heading line and 20 body
# lines of code, name, quantity, price and amount from the same CSV, in
# IPA Mincho embedded. Prints "pages PAGES seconds SECONDS".
import sys
import time

from reportlab.lib.pagesizes import A4
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.pdfgen import canvas

csv_path, output, font_file = sys.argv[1:4]
start = time.perf_counter()
records = [line.rstrip('\n').split(',') for line in open(csv_path, encoding='cp932') if line.strip()]
pdfmetrics.registerFont(TTFont('IPAMincho', font_file))
c = canvas.Canvas(output, pagesize=A4)
width, height = A4
pages = 0
for first in range(0, len(records), 20):
    pages += 1
    c.setFont('IPAMincho', 10)
    c.drawString(180, height - 60, '商品一覧表')
    c.drawString(500, height - 60, f'{pages:04d}')
    c.drawString(40, height - 100, 'コード　　品名　　　　　　　　　　　　数量　単価　　金額')
    y = height - 130
    for code, name, qty, price in records[first:first + 20]:
        c.drawString(40, y, code)
        c.drawString(90, y, name)
        c.drawString(260, y, f'{int(qty):05d}')
        c.drawString(320, y, f'{int(price):07d}')
        c.drawString(390, y, f'{int(qty) * int(price):09d}')
        y -= 16
    c.showPage()
c.save()
print(f'pages {pages} seconds {time.perf_counter() - start:.6f}')
