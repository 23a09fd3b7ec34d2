// The owner of the unit tests' compiled header set: a target needs a source of its own.
