#!/usr/bin/python3
# The benchmark invoice drawn with ReportLab (Debian's python3-reportlab):
# A4 pages with a title and the page number, a framed header box, 30 detail
# lines each under a ruled line with a number, a Japanese item text,
# quantity, price and amount in IPA Gothic embedded, a Code 128 and a QR
# Code. Prints "pages PAGES seconds SECONDS peak_kib KIB".
import resource
import sys
import time

from reportlab.graphics import renderPDF
from reportlab.graphics.barcode import code128, qr
from reportlab.graphics.shapes import Drawing
from reportlab.lib.pagesizes import A4
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.pdfgen import canvas

pages = int(sys.argv[1])
output = sys.argv[2]
font_file = sys.argv[3]

start = time.perf_counter()
pdfmetrics.registerFont(TTFont("IPAGothic", font_file))
c = canvas.Canvas(output, pagesize=A4)
width, height = A4
for page in range(1, pages + 1):
    c.setFont("IPAGothic", 16)
    c.drawString(250, height - 50, "請求書")
    c.setFont("IPAGothic", 10)
    c.drawString(500, height - 50, "Page %d" % page)
    c.setLineWidth(1)
    c.rect(30, height - 100, 535, 30)
    c.drawString(36, height - 90, "番号   品名   数量   単価   金額")
    for line in range(30):
        y = height - 120 - line * 20
        c.drawString(36, y, "%d" % (line + 1))
        c.drawString(70, y, "事務用品 ボールペン 黒")
        c.drawString(300, y, "%d" % (line + 3))
        c.drawString(380, y, "%d" % (120 + line))
        c.drawString(480, y, "%d" % ((line + 3) * (120 + line)))
        c.setLineWidth(0.5)
        c.line(30, y - 4, 565, y - 4)
    bar = code128.Code128("INV%06d" % page, barHeight=30, barWidth=1)
    bar.drawOn(c, 40, 40)
    code = qr.QrCodeWidget("INVOICE %06d" % page)
    drawing = Drawing(70, 70)
    drawing.add(code)
    renderPDF.draw(drawing, c, 480, 20)
    c.showPage()
c.save()
seconds = time.perf_counter() - start
print("pages %d seconds %.4f peak_kib %d" % (pages, seconds, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss))
