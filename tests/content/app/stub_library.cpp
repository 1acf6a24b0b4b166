// A stand-in for a system library opened at first use: it opens, but has
// none of the entries the program binds.
extern "C" {
int qel_stub_library_marker = 0;
}
