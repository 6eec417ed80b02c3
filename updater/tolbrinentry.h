#pragma once

// The updater program: the window and its three modes, chosen by the first argument
// ("Tolbrin": finish a self-replacement; "noshow": update without a window; anything
// else: the window). Returns the program's exit code.
int runTolbrin(int argc, char *argv[]);
