# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
"""The commands that README.md and RELEASING.md give, read out of the
documents as a reader finds them: a fenced block by the heading it is under
and the sentence just before it, and the command of a channel from the
README's table. The checks run what this returns, with only the
placeholders (URL, KEY, ...) replaced, so that a command changed in a
document is the command that the checks run."""
import dataclasses
import re

from markdown_it import MarkdownIt

from helpers import ROOT

README = ROOT / "README.md"
RELEASING = ROOT / "RELEASING.md"
HACKING = ROOT / "HACKING.md"


@dataclasses.dataclass(frozen=True)
class Block:
    heading: str    # the heading that the block is under
    intro: str      # the paragraph just before it, as written
    info: str       # the fence's language (sh, bat, ...)
    text: str       # what it holds, with its last line feed


def _tokens(path):
    return MarkdownIt("commonmark").enable("table").parse(path.read_text(encoding="utf-8"))


def blocks(path):
    """Every fenced block of the document, in order."""
    found, heading, intro = [], "", ""
    tokens = _tokens(path)
    for index, token in enumerate(tokens):
        if token.type == "heading_open":
            heading, intro = tokens[index + 1].content, ""
        elif token.type == "paragraph_open":
            intro = tokens[index + 1].content
        elif token.type == "fence":
            found.append(Block(heading, " ".join(intro.split()), token.info.strip(), token.content))
            intro = ""
    return found


def block(path, heading, intro):
    """The one fenced block under HEADING whose paragraph before it holds the words INTRO."""
    chosen = [found for found in blocks(path) if found.heading == heading and intro in found.intro]
    assert len(chosen) == 1, \
        f"{path.name} has {len(chosen)} fenced blocks under the heading {heading!r} after a paragraph " \
        f"that says {intro!r}, not one"
    return chosen[0].text


def code_spans_under(path, heading):
    """The code spans of the paragraphs under HEADING (up to the next heading), in order."""
    found, under = [], False
    tokens = _tokens(path)
    for index, token in enumerate(tokens):
        if token.type == "heading_open":
            under = tokens[index + 1].content == heading
        elif under and token.type == "inline" and tokens[index - 1].type == "paragraph_open":
            found += code_spans(token)
    return found


def table(path, first_header):
    """The rows of the table whose first column is headed FIRST_HEADER: each a list of its cells, as inline
    tokens."""
    rows, inside, row = [], False, None
    for token in _tokens(path):
        if token.type == "table_open":
            inside, rows = True, []
        elif token.type == "table_close":
            if rows and rows[0][0].content == first_header:
                return rows[1:]
            inside = False
        elif inside and token.type == "tr_open":
            row = []
        elif inside and token.type == "tr_close":
            rows.append(row)
        elif inside and token.type == "inline":
            row.append(token)
    raise AssertionError(f"{path.name} has no table whose first column is headed {first_header!r}")


def code_spans(cell):
    """The code spans of a table's cell, in order."""
    return [child.content for child in cell.children if child.type == "code_inline"]


def channel_commands(channel):
    """The code spans of the README's cell that gives the channel's command."""
    rows = {row[0].content: row for row in table(README, "channel")}
    assert channel in rows, f"README.md's table of channels has no row {channel!r}"
    return code_spans(rows[channel][1])


def replaced(text, **values):
    """TEXT with each placeholder named (URL=..., KEY=...) replaced where it stands as a word."""
    for name, value in values.items():
        text = re.sub(rf"\b{name}\b", lambda _: value, text)
    return text
