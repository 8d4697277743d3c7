// main.cpp - program 81046: validates a return of person records.
#include "person.h"
#include "vora/engine.h"

int main(int argc, char **argv) {
  vora::run_validation(argc, argv, person_record());
}
