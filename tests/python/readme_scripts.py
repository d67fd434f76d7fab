"""The scripts of README.md as a reader copies them, and what the README shows them print.

A script is a ```python block; what it prints, when the README shows it, is the ```text
block after it, before the next script."""

import re
from pathlib import Path

_FENCED = re.compile(r"^```(\w*)\n(.*?)^```$", re.MULTILINE | re.DOTALL)


def fenced_blocks(readme_path) -> list[tuple[str, str]]:
    """Every fenced block of the README, in order: (language, text between the fences)."""
    return _FENCED.findall(Path(readme_path).read_text(encoding="utf-8"))


def python_blocks(readme_path) -> list[str]:
    """Every ```python block of the README, in order, as the text between its fences."""
    return [text for language, text in fenced_blocks(readme_path) if language == "python"]


def printed_outputs(readme_path) -> list[str | None]:
    """For each ```python block, in order: what the README shows it print, or None."""
    shown: list[str | None] = []
    for language, text in fenced_blocks(readme_path):
        if language == "python":
            shown.append(None)
        elif language == "text" and shown and shown[-1] is None:
            shown[-1] = text
    return shown
