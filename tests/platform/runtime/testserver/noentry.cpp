// A module that loads but has none of the server entry points, for the activation tests.
extern "C" int NotAServer() { return 42; }
