"""The Python scripts of the README: every ```python block, in order."""

import re
from pathlib import Path

_PYTHON_BLOCK = re.compile(r"^```python\n(.*?)^```$", re.DOTALL | re.MULTILINE)


def python_blocks(readme_path) -> list[str]:
    return _PYTHON_BLOCK.findall(Path(readme_path).read_text())
