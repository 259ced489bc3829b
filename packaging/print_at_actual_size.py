#!/usr/bin/env python3
"""Copies a PDF of gridleaf's page, asking the print dialog for actual size.

  print_at_actual_size.py IN.pdf OUT.pdf

Sets /ViewerPreferences << /PrintScaling /None >> in the document's
catalogue, which PDF readers and browsers honour by starting their print
dialog at 100 % instead of fitting the page to the printable area.  A PDF
of two pages, the page on both sides of a sheet, asks for two-sided
printing turned over on the long edge too (/Duplex /DuplexFlipLongEdge).
Those keys are PDF 1.6's and 1.7's, so the file says it is 1.7.

The file's /ID, which img2pdf makes from the time, is made from the page's
image instead, so that the same page makes the same file, and another page
another ID.
"""
import hashlib
import sys

import pikepdf

with pikepdf.open(sys.argv[1]) as pdf:
    preferences = pikepdf.Dictionary(PrintScaling=pikepdf.Name("/None"))
    if len(pdf.pages) == 2:
        preferences.Duplex = pikepdf.Name("/DuplexFlipLongEdge")
    pdf.Root.ViewerPreferences = preferences
    image = hashlib.md5()
    for page in pdf.pages:
        for name in sorted(page.images.keys()):
            image.update(page.images[name].read_raw_bytes())
    pdf.trailer.ID = pikepdf.Array([pikepdf.String(image.digest())] * 2)
    # qpdf keeps the first element of the ID given and, with static_id, sets
    # the second to a fixed value rather than one made from the time.
    pdf.save(sys.argv[2], static_id=True, min_version="1.7")
