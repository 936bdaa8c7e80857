// Compiles nothing: the target exists to make the precompiled header other targets reuse.
