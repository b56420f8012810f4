// The program's start: the system's entry point (sysdeps/program_start_*.cpp)
// sets the process up and calls programMain, which the program defines, with
// the command line's words in UTF-8. On Windows the words are those of the
// command line as the system gives it, in UTF-16, each turned into UTF-8
// (sysdeps/names.h); standard input, output and error carry bytes as they
// are; text written to std::cerr reaches a console whole (sysdeps/console.h);
// the console's Ctrl-C and Ctrl-Break are handled as the Linux program's
// SIGINT and SIGTERM (sysdeps/console_control.h); and a fault shows no
// dialog.
#pragma once

int programMain(int argc, char **argv);
