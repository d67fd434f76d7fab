"""Runs pytest; a run that collects no test is not a failure."""
import sys

import pytest

NO_TESTS_COLLECTED = 5

if __name__ == "__main__":
    code = pytest.main(sys.argv[1:])
    sys.exit(0 if code == NO_TESTS_COLLECTED else code)
