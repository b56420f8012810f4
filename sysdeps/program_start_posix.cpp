#include "sysdeps/program_start.h"

int main(int argc, char **argv) { return programMain(argc, argv); }
