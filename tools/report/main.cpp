// main.cpp - vora-report, `vora report` as a program of its own, for the
// tests and for machines without the front door.
#include "report_main.h"

int main(int argc, char **argv) {
  char name[] = "report";
  if (argc > 0)
    argv[0] = name;
  return report_main(argc, argv);
}
