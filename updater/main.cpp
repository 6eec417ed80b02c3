#include "tolbrinentry.h"

int main(int argc, char *argv[])
{
    return runTolbrin(argc, argv);
}
