"""The stand-in Tormo server: a trace or live-VM server for tests and demos, serving a
small synthetic recording over the project's own schema (see README.md)."""
