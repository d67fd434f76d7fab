"""The synthetic recording that the stand-in serves, as facts that tests can import.

Everything follows from the constants and formulas of this package, so a test can predict
any answer without asking the server. The recording is one run, "Execution run", of
`TRANSITION_COUNT` transitions. A context id names the machine state before that
transition (0 to `TRANSITION_COUNT`); transition t is instruction `t % SEQUENCE_LENGTH` of
sequence `t // SEQUENCE_LENGTH`.

The guest: two processes, "demo" and "worker", take turns every `PROCESS_PERIOD`
transitions, both running the code of /usr/bin/demo: `BLOCK_COUNT` blocks of four
4-byte instructions that sequence s runs block `s % BLOCK_COUNT`. Every transition makes
one 8-byte memory access to a slot of the data page: even transitions write, odd ones read.
A few strings sit further in that page. Memory that nothing wrote holds `initial_byte`.

Each module holds one concern; every public name of each is a name of the package, so
callers say `recording.X` whatever module defines X.
"""

from standin.recording.debuggers import *
from standin.recording.filters import *
from standin.recording.frames import *
from standin.recording.history import *
from standin.recording.layout import *
from standin.recording.memory import *
from standin.recording.operating_system import *
from standin.recording.prototypes import *
from standin.recording.registers import *
from standin.recording.search import *
from standin.recording.server_info import *
from standin.recording.strings import *
from standin.recording.transitions import *
from standin.recording.type_info import *
