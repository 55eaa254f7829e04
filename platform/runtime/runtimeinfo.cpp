// Identification of the runtime library.
extern "C" const char* vqRuntimeVersion() { return "vqrt 1.0"; }
