#!/usr/bin/env python3
"""Copies a PDF of gridleaf's page, asking the print dialog for actual size.

  print_at_actual_size.py IN.pdf OUT.pdf

Sets /ViewerPreferences << /PrintScaling /None >> in the document's
catalogue, which PDF readers and browsers honour by starting their print
dialog at 100 % instead of fitting the page to the printable area.

The file's /ID, which img2pdf makes from the time, is made from the page's
image instead, so that the same page makes the same file, and another page
another ID.
"""
import hashlib
import sys

import pikepdf

with pikepdf.open(sys.argv[1]) as pdf:
    pdf.Root.ViewerPreferences = pikepdf.Dictionary(PrintScaling=pikepdf.Name("/None"))
    image = hashlib.md5()
    for page in pdf.pages:
        for name in sorted(page.images.keys()):
            image.update(page.images[name].read_raw_bytes())
    pdf.trailer.ID = pikepdf.Array([pikepdf.String(image.digest())] * 2)
    # qpdf keeps the first element of the ID given and, with static_id, sets
    # the second to a fixed value rather than one made from the time.
    pdf.save(sys.argv[2], static_id=True)
