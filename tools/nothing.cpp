// Stands in for a program library that has no parts of its own yet.
