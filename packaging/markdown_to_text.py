#!/usr/bin/env python3
"""Writes a Markdown document of gridleaf's as plain text, for the zips.

  markdown_to_text.py [--section] IN.md OUT.txt

The zips' readers open it in Notepad or TextEdit: no Markdown marks, no
links, lines of at most 100 characters (prose wrapped at 76), headings
underlined (=, - and ~ by level), tables laid out in columns.  With
--section the document is a section of another text (a README.txt): its
title is underlined with -, its own sections with ~.  What the document
has for readers of the source alone (the lp commands, links to other
documents) sits between the lines

  <!-- not in the zips -->  and  <!-- end -->

and is left out; what the zips' readers get instead sits beside it as
Markdown in a comment, between the lines

  <!-- in the zips  and  -->

Only what gridleaf's documents use is known: headings, paragraphs, lists
(nested by indentation), indented commands, pipe tables (with <br> in a
cell), **bold**, `code` and [links](target).  Anything else fails, so that
a new kind of mark is seen here rather than shown to a reader.
"""
import re
import sys
import textwrap

PROSE = 76
MOST = 100


def select(lines):
    """The lines the plain text is made of, with the markers resolved."""
    out, leaving, adding = [], False, False
    for n, line in enumerate(lines, 1):
        mark = line.strip()
        if mark == "<!-- not in the zips -->":
            leaving = True
        elif mark == "<!-- end -->" and leaving:
            leaving = False
        elif mark == "<!-- in the zips":
            adding = True
        elif mark == "-->" and adding:
            adding = False
        elif "<!--" in line or "-->" in line:
            sys.exit(f"line {n}: a comment this converter does not know: {line}")
        elif not leaving:
            out.append(line)
    if leaving or adding:
        sys.exit("a marked block is not closed")
    return out


# A list item interrupts a paragraph where it starts with a bullet, or with
# a number 1, as in CommonMark: a line that a paragraph wraps to "0. So"
# goes on with it.
INTERRUPTS = r"^ *([-*]|1\.) "
# Where prose is wrapped, a percent sign stays with its number and a minus
# with what it takes from, so that no line starts with one: "99.98 %" and
# "107.95 - 0.99631" would otherwise look like a bullet or a stray sign.
KEEP = "\u00a0"


def wrap(text, **options):
    text = re.sub(r" (%|- )", lambda m: KEEP + m.group(1), text)
    return [line.replace(KEEP, " ") for line in textwrap.wrap(
        text, PROSE, break_on_hyphens=False, break_long_words=False, **options)]


def inline(text):
    """Text without its inline marks."""
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", text)
    text = text.replace("**", "")
    text = text.replace("`", "")
    if re.search(r"[*_]{2}|<[a-z/]|\]\(", text):
        sys.exit(f"a mark this converter does not know: {text}")
    return text


def table(rows):
    """A pipe table in columns; a cell's <br> starts a line of its own."""
    cells = [[[inline(part.strip()) for part in cell.split("<br>")]
              for cell in row.strip().strip("|").split("|")] for row in rows]
    header, body = cells[0], cells[2:]
    widths = [max(len(part) for row in cells if i < len(row) for part in row[i])
              for i in range(len(header))]
    out = []

    def lay(row):
        height = max(len(cell) for cell in row)
        for k in range(height):
            parts = [(row[i][k] if k < len(row[i]) else "").ljust(widths[i]) for i in range(len(row))]
            out.append("  ".join(parts).rstrip())

    lay(header)
    out.append("  ".join("-" * w for w in widths))
    tall = any(len(cell) > 1 for row in body for cell in row)
    for row in body:
        lay(row)
        if tall:
            out.append("")
    if tall:
        out.pop()
    return out


def convert(lines, deeper=0):
    """The text; DEEPER levels more for each heading."""
    out = []
    i = 0
    while i < len(lines):
        line = lines[i].rstrip()
        if not line:
            i += 1
            continue
        heading = re.match(r"^(#+) (.*)", line)
        if heading:
            title = inline(heading.group(2))
            level = min(len(heading.group(1)) + deeper, 3)
            out += ["", title, "=-~"[level - 1] * len(title), ""]
            i += 1
            continue
        if line.startswith("|"):
            rows = []
            while i < len(lines) and lines[i].startswith("|"):
                rows.append(lines[i])
                i += 1
            out += table(rows) + [""]
            continue
        if line.startswith("    "):
            # A command, as it is.
            while i < len(lines) and lines[i].startswith("    "):
                out.append(lines[i].rstrip())
                i += 1
            out.append("")
            continue
        item = re.match(r"^( *)([-*]|[0-9]+\.) (.*)", line)
        if item:
            # A list item: its lines up to the next item, blank line or
            # heading, with a hanging indent by its depth.
            depth = len(item.group(1)) // 2
            text = [item.group(3)]
            i += 1
            while i < len(lines) and lines[i].strip() and not re.match(INTERRUPTS, lines[i]) \
                    and not lines[i].startswith("#"):
                text.append(lines[i].strip())
                i += 1
            bullet = item.group(2) if item.group(2)[0].isdigit() else "-"
            indent = "  " * depth
            out += wrap(inline(" ".join(text)), initial_indent=indent + bullet + " ",
                        subsequent_indent=indent + " " * (len(bullet) + 1))
            if i < len(lines) and not lines[i].strip():
                out.append("")
            continue
        # A paragraph.
        text = []
        while i < len(lines) and lines[i].strip() and not lines[i].startswith(("#", "|", "    ")) \
                and not re.match(INTERRUPTS, lines[i]):
            text.append(lines[i].strip())
            i += 1
        out += wrap(inline(" ".join(text))) + [""]
    # One blank line between blocks, none at the ends.
    text = "\n".join(out)
    text = re.sub(r"\n{3,}", "\n\n", text).strip("\n") + "\n"
    for n, line in enumerate(text.splitlines(), 1):
        if len(line) > MOST:
            sys.exit(f"output line {n} has {len(line)} characters, more than {MOST}: {line}")
    return text


def main():
    args = sys.argv[1:]
    deeper = 0
    if args[:1] == ["--section"]:
        args, deeper = args[1:], 1
    if len(args) != 2:
        sys.exit("usage: markdown_to_text.py [--section] IN.md OUT.txt")
    with open(args[0], encoding="utf-8") as f:
        lines = f.read().splitlines()
    text = convert(select(lines), deeper)
    with open(args[1], "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


main()
