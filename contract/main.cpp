// main.cpp - program 81047: validates a return of contract records.
#include "contract.h"
#include "vora/engine.h"

int main(int argc, char **argv) {
  vora::run_validation(argc, argv, contract_record());
}
