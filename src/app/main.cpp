/*
 * Program entry: runs the workstation with its default parts.
 */
#include "Startup.h"

int main(int argc, char **argv)
{
    return lyr::runWorkstation(argc, argv);
}
