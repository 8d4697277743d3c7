// errors.cpp - internal_error and structure_error: the two ways a run ends
// early, and what each leaves in the information file.
#include "errors.h"

#include <cstdio>
#include <cstdlib>

#include "completion.h"
#include "dump.h"
#include "report.h"
#include "vora/engine.h"
#include "vora/settings.h"
#include "worker.h"

namespace vora {

const char *internal_error_name(int code) {
  switch (code) {
  case IERR_USAGE:
    return "IERR_USAGE";
  case IERR_MINPUT:
    return "IERR_MINPUT";
  case IERR_SWITCH:
    return "IERR_SWITCH";
  case IERR_FINPUT:
    return "IERR_FINPUT";
  case IERR_FOUTPUT:
    return "IERR_FOUTPUT";
  case IERR_MEMORY:
    return "IERR_MEMORY";
  default:
    return "";
  }
}

void internal_error(int code) {
  const RunSettings &s = run_settings();
  RunCounters &c = run_counters();
  if (s.field_dump) {
    std::fprintf(stderr, "%08lu #############    ### ######## %u      ####   #\n", c.line_no,
                 static_cast<unsigned>(code));
    std::fflush(stderr);
    // While the command line is being parsed the file has no name yet.
    if (run_facts().inf_file[0] != '\0') {
      info_set("Flags", "InternalError", internal_error_name(code));
      write_info_file();
    }
    std::exit(code);
  }
  // What the structure errors that -y let through left in memory.
  if (run_facts().inf_file[0] != '\0')
    write_info_file();
  if (code != IERR_USAGE)
    std::fprintf(stderr, "%s- Internal Error: #%u\n", s.program_name, static_cast<unsigned>(code));
  std::fclose(stderr);
  if (s.wait_for_key)
    wait_for_keypress();
  std::exit(-1);
}

void check_console_streams() {
  const bool out_failed = std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
  const bool err_failed = std::fflush(stderr) != 0 || std::ferror(stderr) != 0;
  if (!out_failed && !err_failed)
    return;
  if (out_failed) {
    std::fprintf(stderr, "Can't write: standard output\n");
  } else {
    std::fprintf(stdout, "Can't write: standard error\n");
    std::fflush(stdout);
  }
  internal_error(IERR_FOUTPUT);
}

void structure_error(const char *message) {
  // A pipeline worker keeps the error for the writer, who makes this call
  // again in the line's turn; the worker's step goes on.
  if (LineSink *sink = line_sink) {
    sink->structure(message);
    return;
  }
  const RunSettings &s = run_settings();
  RunCounters &c = run_counters();
  OutputFiles &out = output_files();
  if (s.field_dump) {
    std::fprintf(stderr, "%08lu #############    ### ######## %u     ####   #\n", c.line_no, 0u);
    if (out.errors != nullptr)
      std::fprintf(out.errors, "\n%s\n", message);
    if (out.summary != nullptr)
      std::fprintf(out.summary, "\n%s\n", message);
    // As at the normal end: files that could not be written end the run.
    close_dump_files();
    info_set("Flags", "DataStructureError", message);
    info_set("Main", "ExitCode", "0");
    write_info_file();
    check_console_streams();
    std::exit(0);
  }
  if (out.report != nullptr)
    std::fprintf(out.report, "\n%-16s Line %08lu: Data Structure Error %s\n", s.data_file_name,
                 c.line_no, message);
  // The run ends here: a report that could not be written ends it as at the
  // normal end, before the console points to it.
  if (!s.allow_structure_errors)
    close_output(out.report, record().profile->error_file);
  std::fprintf(stderr, "\n%-16s Line %08lu: Data Structure Error, please see error file. \n",
               s.data_file_name, c.line_no);
  info_set("Flags", "DataStructureError", message);
  if (!s.allow_structure_errors)
    write_info_file();
  if (s.wait_for_key)
    wait_for_keypress();
  if (s.allow_structure_errors)
    return;
  check_console_streams();
  std::exit(0);
}

} // namespace vora
